// The records the daemon reads and writes: SuperSource boxes and layouts, motion plans, preset records.
#pragma once

#include "json_input.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitcast {

inline constexpr int kBoxCount = 4;

/// One SuperSource box in switcher units. Values read from requests may be fractional; values on the
/// switcher are whole numbers.
struct Box {
    int id = 0;
    bool enabled = false;
    std::int64_t source = 0;
    double x = 0;
    double y = 0;
    double size = 400;
    double cropTop = 0;
    double cropRight = 0;
    double cropBottom = 0;
    double cropLeft = 0;

    friend bool operator==(const Box&, const Box&) = default;
};

using BoxesById = std::array<std::optional<Box>, kBoxCount>;

/// The flat wire form: id, enabled, source, x, y, size, cropTop, cropRight, cropBottom, cropLeft.
Json boxToJson(const Box& box);
Result<Box> readBox(const Json& value, std::string_view path);

struct Layout {
    std::int64_t id = 0;
    std::vector<Box> boxes; // one to four boxes with distinct ids 0 to 3, in the order given
};

Result<Layout> readLayout(const Json& value, std::string_view path);
Json layoutToJson(const Layout& layout);
BoxesById boxesById(const Layout& layout);

/// Checks the members of a motion plan that have a meaning (types, finite non-negative times, a `live`
/// box in every entry); other members pass through untouched.
Result<void> checkMotionPlan(const Json& value, std::string_view path);

/// Lowercase canonical UUID, version 4.
bool isPresetId(std::string_view text);
std::string newPresetId();

/// ISO 8601 UTC with milliseconds and the suffix Z.
std::string isoTimestamp(std::chrono::system_clock::time_point time);

struct GridSettings {
    std::optional<std::int64_t> widescreenGridSubdivisions;
    std::optional<std::int64_t> squareGridSubdivisions;
    std::optional<bool> squareGrid;
};

Result<GridSettings> readGridSettings(const Json& body);

/// What a create or update request gives: everything of a record that the caller decides.
struct PresetContent {
    std::string name;
    Layout superSource;
    /// The motion plan as compact JSON text, members the daemon does not know included: it is stored as
    /// it came, and only recalls read a few of its members.
    std::optional<std::string> motion;
    GridSettings grid;
};

/// Reads the body of a create or update request.
Result<PresetContent> readPresetContent(std::string_view body);

/// A full record in its member order, without the motion plan (presetRecordText adds it last).
Json makePresetRecord(std::string_view id, std::string_view createdAt, std::string_view updatedAt,
                      const Json& source, const PresetContent& content);

/// The compact text of a record from makePresetRecord with the content's motion plan.
std::string presetRecordText(const Json& record, const PresetContent& content);

/// What readers use of a layout and of a motion plan; other members are checked as JSON but not read.
const JsonShape& layoutShape();
const JsonShape& motionPlanShape();
/// What listings read of a stored record (readStoredRecord), and that with the motion plan for recalls.
const JsonShape& storedSummaryShape();
const JsonShape& storedRecordShape();

/// The `source` of presets the daemon creates.
Json daemonPresetSource();

/// What a listing needs of a stored record, after checking that the record is whole.
struct StoredSummary {
    std::string createdAt;
    Json summary; // id, name, createdAt, source, boxes
    BoxesById boxes;
};

Result<StoredSummary> readStoredRecord(const Json& record, std::string_view expectedId);

} // namespace orbitcast
