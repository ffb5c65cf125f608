// The boxes the daemon's tests build: as the daemon holds them, and in the API's flat form for request
// bodies.
#pragma once

#include "records/boxes.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace orbitcast::testing {

using Json = nlohmann::ordered_json;

/// A box in switcher units, uncropped and without a border of its own.
inline Box box(int id, bool enabled, std::int64_t source, double x, double y = 0, double size = 400) {
    return Box{.id = id, .enabled = enabled, .source = source, .x = x, .y = y, .size = size};
}

/// A box in the API's flat form, uncropped.
inline Json boxJson(int id, bool enabled, int source, int x, int y, int size) {
    return Json{{"id", id},     {"enabled", enabled}, {"source", source}, {"x", x},          {"y", y},
                {"size", size}, {"cropTop", 0},       {"cropRight", 0},   {"cropBottom", 0}, {"cropLeft", 0}};
}

/// The simulated switcher's quad, all four enabled: inputs 1 to 4 at x ±800, y ±450, size 500.
inline Json quadBoxes() {
    return Json::array({boxJson(0, true, 1, -800, 450, 500), boxJson(1, true, 2, 800, 450, 500),
                        boxJson(2, true, 3, -800, -450, 500), boxJson(3, true, 4, 800, -450, 500)});
}

/// SuperSource 0 with these boxes, for request bodies.
inline Json layoutJson(const Json& boxes) {
    return Json{{"id", 0}, {"boxes", boxes}};
}

} // namespace orbitcast::testing
