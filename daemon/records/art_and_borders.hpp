// The SuperSource's art, and the border the switchers without per-box borders draw around every box.
#pragma once

#include "json/json_input.hpp"

#include <cstdint>
#include <string_view>

namespace orbitcast {

enum class ArtPlacement { Background, Foreground };

/// The SuperSource's art: a fill and key layer behind or in front of the boxes. Clip and gain in tenths of
/// a percent (0 to 1000).
struct Art {
    std::int64_t fillSource = 0;
    std::int64_t cutSource = 0;
    ArtPlacement placement = ArtPlacement::Background;
    bool preMultiplied = true;
    int clip = 0;
    int gain = 0;
    bool invertKey = false;

    friend bool operator==(const Art&, const Art&) = default;
};

enum class Bevel { None, InOut, In, Out };

/// The border the switchers without per-box borders draw around every box of a SuperSource. Widths in
/// hundredths (0 to 1600), softnesses and bevel position 0 to 100, hue and light direction in tenths of a
/// degree (0 to 3599), saturation and luma in tenths of a percent, light altitude 10 to 100.
struct Border {
    bool enabled = false;
    Bevel bevel = Bevel::None;
    int outerWidth = 0;
    int innerWidth = 0;
    int outerSoftness = 0;
    int innerSoftness = 0;
    int bevelSoftness = 0;
    int bevelPosition = 0;
    int hue = 0;
    int saturation = 0;
    int luma = 0;
    int lightSourceDirection = 0;
    int lightSourceAltitude = 10;

    friend bool operator==(const Border&, const Border&) = default;
};

/// {fillSource, cutSource, placement, preMultiplied, clip, gain, invertKey}
Json artToJson(const Art& art);
Result<Art> readArt(const Json& value, std::string_view path);
/// {enabled, bevel, outerWidth, innerWidth, outerSoftness, innerSoftness, bevelSoftness, bevelPosition, hue,
/// saturation, luma, lightSourceDirection, lightSourceAltitude}
Json borderToJson(const Border& border);
Result<Border> readBorder(const Json& value, std::string_view path);

} // namespace orbitcast
