// Request bodies and answers the API tests share: a preset of given boxes, the simulated switcher's art and
// border as it starts, a box's border.
#pragma once

#include "testing/boxes.hpp"

#include <string>

namespace orbitcast::testing {

/// A preset named `name` with these boxes on SuperSource 0.
inline Json presetBody(const std::string& name, const Json& boxes) {
    return Json{{"name", name}, {"superSource", layoutJson(boxes)}};
}

/// The simulated switcher's art until something changes it.
inline const Json kPlainArt = Json::parse(R"({"fillSource": 1, "cutSource": 1, "placement": "background",
    "preMultiplied": true, "clip": 500, "gain": 700, "invertKey": false})");
/// The simulated switcher's SuperSource-wide border until something changes it.
inline const Json kPlainBorder = Json::parse(R"({"enabled": false, "bevel": "none", "outerWidth": 50,
    "innerWidth": 0, "outerSoftness": 0, "innerSoftness": 0, "bevelSoftness": 0, "bevelPosition": 50,
    "hue": 0, "saturation": 0, "luma": 1000, "lightSourceDirection": 360, "lightSourceAltitude": 25})");

/// A box's border of this width and hue.
inline Json boxBorderJson(bool enabled, int width, int hue) {
    return Json{{"enabled", enabled},       {"outerVertical", width},
                {"outerHorizontal", width}, {"innerLeft", 0},
                {"innerRight", 0},          {"innerTop", 0},
                {"innerBottom", 0},         {"hue", hue},
                {"saturation", 500},        {"luma", 800}};
}

} // namespace orbitcast::testing
