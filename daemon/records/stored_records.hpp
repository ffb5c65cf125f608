// Preset records as stored: what a listing reads of one, and what a record given to be stored must hold.
#pragma once

#include "json/json_input.hpp"
#include "records/layouts.hpp"

#include <string>
#include <string_view>

namespace orbitcast {

/// What listings read of a stored record (readStoredRecord), and that with the motion plan for recalls.
const JsonShape& storedSummaryShape();
const JsonShape& storedRecordShape();

/// What a listing needs of a stored record, after checking that the record is whole.
struct StoredSummary {
    std::string createdAt;
    Json summary; // id, name, createdAt, source, boxes, and superSourceId when it is not 0
    Layout superSource;
};

Result<StoredSummary> readStoredRecord(const Json& record, std::string_view expectedId);

/// What readStoredRecord passes over because files of earlier versions may lack it, but a record given to be
/// stored must have, as the daemon itself writes it: the API then answers it as any other.
Result<void> checkWrittenForm(const Json& record);

} // namespace orbitcast
