// The editor's grid settings that a preset keeps.
#pragma once

#include "json/json_input.hpp"

#include <cstdint>
#include <optional>

namespace orbitcast {

struct GridSettings {
    std::optional<std::int64_t> widescreenGridSubdivisions;
    std::optional<std::int64_t> squareGridSubdivisions;
    std::optional<bool> squareGrid;
};

Result<GridSettings> readGridSettings(const Json& body);

} // namespace orbitcast
