// The switcher's limits, and the bounds of what drives the daemon's and the editor's work (transition times,
// the editor's grid): the one table that record checks, recalls, frames, the emulator and the API description
// keep to. The page keeps the same table in frontend/model/limits.ts; a test compares the two and the API
// description.
#pragma once

#include <cstdint>
#include <string_view>

namespace orbitcast::limits {

/// Whole-number ends of a value's range, both included.
struct Range {
    std::int64_t low;
    std::int64_t high;

    constexpr bool holds(double value) const {
        return value >= static_cast<double>(low) && value <= static_cast<double>(high);
    }
};

// Boxes: hundredths of a frame unit (the frame is 32 by 18 units), size in thousandths, crops in units of
// the box's own width (left, right) and height (top, bottom).
inline constexpr Range kBoxX{-4800, 4800};
inline constexpr Range kBoxY{-3400, 3400};
inline constexpr Range kBoxSize{70, 1000};
inline constexpr Range kCropTopBottom{0, 18000};
inline constexpr Range kCropLeftRight{0, 32000};
/// Input ids: a switcher holds them in 16 bits.
inline constexpr Range kSourceId{0, 65535};

// Art and borders.
inline constexpr Range kBorderWidth{0, 1600};     // hundredths: 0.00 to 16.00
inline constexpr Range kTenthsOfPercent{0, 1000}; // clip, gain, saturation, luma
inline constexpr Range kTenthsOfDegree{0, 3599};  // hue, light direction
inline constexpr Range kSoftness{0, 100};         // softnesses and the bevel position
inline constexpr Range kLightAltitude{10, 100};

/// The longest transition, and the longest delay or duration of a box, in milliseconds.
inline constexpr Range kDurationMs{0, 60000};
/// The editor's grid: its slider offers at most 64 subdivisions, and each one is a line to draw.
inline constexpr Range kGridSubdivisions{1, 64};

/// One value of the table: the record part it belongs to, its member name there, and its range.
struct Limit {
    std::string_view part;
    std::string_view member;
    Range range;
};

inline constexpr Limit kTable[] = {
    {"box", "source", kSourceId},
    {"box", "x", kBoxX},
    {"box", "y", kBoxY},
    {"box", "size", kBoxSize},
    {"box", "cropTop", kCropTopBottom},
    {"box", "cropRight", kCropLeftRight},
    {"box", "cropBottom", kCropTopBottom},
    {"box", "cropLeft", kCropLeftRight},
    {"art", "fillSource", kSourceId},
    {"art", "cutSource", kSourceId},
    {"art", "clip", kTenthsOfPercent},
    {"art", "gain", kTenthsOfPercent},
    {"border", "outerWidth", kBorderWidth},
    {"border", "innerWidth", kBorderWidth},
    {"border", "outerSoftness", kSoftness},
    {"border", "innerSoftness", kSoftness},
    {"border", "bevelSoftness", kSoftness},
    {"border", "bevelPosition", kSoftness},
    {"border", "hue", kTenthsOfDegree},
    {"border", "saturation", kTenthsOfPercent},
    {"border", "luma", kTenthsOfPercent},
    {"border", "lightSourceDirection", kTenthsOfDegree},
    {"border", "lightSourceAltitude", kLightAltitude},
    {"boxBorder", "outerVertical", kBorderWidth},
    {"boxBorder", "outerHorizontal", kBorderWidth},
    {"boxBorder", "innerLeft", kBorderWidth},
    {"boxBorder", "innerRight", kBorderWidth},
    {"boxBorder", "innerTop", kBorderWidth},
    {"boxBorder", "innerBottom", kBorderWidth},
    {"boxBorder", "hue", kTenthsOfDegree},
    {"boxBorder", "saturation", kTenthsOfPercent},
    {"boxBorder", "luma", kTenthsOfPercent},
    {"motion", "masterDurationMs", kDurationMs},
    {"motion", "delayMs", kDurationMs},
    {"motion", "durationMs", kDurationMs},
    {"grid", "widescreenGridSubdivisions", kGridSubdivisions},
    {"grid", "squareGridSubdivisions", kGridSubdivisions},
};

} // namespace orbitcast::limits
