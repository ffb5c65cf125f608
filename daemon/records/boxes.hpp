// SuperSource boxes, and the borders of their own on the switchers that draw one per box.
#pragma once

#include "json/json_input.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orbitcast {

inline constexpr int kBoxCount = 4;

/// A box's own border, on the switchers that draw one per box: widths in hundredths (0 to 1600), hue in
/// tenths of a degree (0 to 3599), saturation and luma in tenths of a percent (0 to 1000).
struct BoxBorder {
    bool enabled = false;
    int outerVertical = 0;
    int outerHorizontal = 0;
    int innerLeft = 0;
    int innerRight = 0;
    int innerTop = 0;
    int innerBottom = 0;
    int hue = 0;
    int saturation = 0;
    int luma = 0;

    friend bool operator==(const BoxBorder&, const BoxBorder&) = default;
};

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
    /// Only on switchers with a border per box.
    std::optional<BoxBorder> border{};

    friend bool operator==(const Box&, const Box&) = default;
};

/// {enabled, outerVertical, outerHorizontal, innerLeft, innerRight, innerTop, innerBottom, hue, saturation,
/// luma}
Json boxBorderToJson(const BoxBorder& border);
Result<BoxBorder> readBoxBorder(const Json& value, std::string_view path);

using BoxesById = std::array<std::optional<Box>, kBoxCount>;

/// The flat wire form: id, enabled, source, x, y, size, cropTop, cropRight, cropBottom, cropLeft, and the
/// box's border when it has one.
Json boxToJson(const Box& box);
Result<Box> readBox(const Json& value, std::string_view path);

/// What readers use of a box: its members, its border whole.
const JsonShape& boxShape();

} // namespace orbitcast
