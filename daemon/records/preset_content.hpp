// What a create or update request gives of a preset, and the record the daemon makes of it.
#pragma once

#include "json/json_input.hpp"
#include "records/grid_settings.hpp"
#include "records/layouts.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orbitcast {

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

/// The `source` of presets the daemon creates.
Json daemonPresetSource();

} // namespace orbitcast
