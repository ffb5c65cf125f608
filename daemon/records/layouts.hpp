// A SuperSource's layout: its boxes, and its art and border when it names them.
#pragma once

#include "json/json_input.hpp"
#include "records/art_and_borders.hpp"
#include "records/boxes.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orbitcast {

struct Layout {
    std::int64_t id = 0;
    std::vector<Box> boxes; // one to four boxes with distinct ids 0 to 3, in the order given
    std::optional<Art> art{};
    std::optional<Border> border{};
};

/// Reads a layout as stored or given: boxes with any numbers, art and borders within the switcher's ranges.
Result<Layout> readLayout(const Json& value, std::string_view path);
/// Whether every box of the layout is within the switcher's limits (protocol/limits.hpp); where values enter,
/// the first beyond them is refused, naming its path and range. Stored layouts are not held to it.
Result<void> checkSwitcherLimits(const Layout& layout, std::string_view path);
Json layoutToJson(const Layout& layout);
BoxesById boxesById(const Layout& layout);

/// What readers use of a layout; other members are checked as JSON but not read.
const JsonShape& layoutShape();

} // namespace orbitcast
