// The SuperSource's boxes: the switcher's box state (`SSBP`) and a change of some of a box's fields (`CSBP`).
// Each decoder fails when the body's size is not that of its layout in `version`.
#pragma once

#include "protocol/wire.hpp"

#include <cstdint>

namespace orbitcast::switcher {

/// A box as the switcher holds it, in its units.
struct BoxState {
    std::uint8_t superSource = 0; // 0 before 2.28
    std::uint8_t box = 0;
    bool enabled = false;
    std::uint16_t source = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t size = 500;
    bool cropped = false;
    std::uint16_t cropTop = 0;
    std::uint16_t cropBottom = 0;
    std::uint16_t cropLeft = 0;
    std::uint16_t cropRight = 0;

    friend bool operator==(const BoxState&, const BoxState&) = default;
};

/// `SSBP`, the switcher's box state.
Decoded<BoxState> decodeBoxState(ByteView body, ProtocolVersion version);
Bytes encodeBoxState(const BoxState& box, ProtocolVersion version);

// Mask bits of a box change.
namespace boxfield {
inline constexpr std::uint16_t kEnabled = 1 << 0;
inline constexpr std::uint16_t kSource = 1 << 1;
inline constexpr std::uint16_t kX = 1 << 2;
inline constexpr std::uint16_t kY = 1 << 3;
inline constexpr std::uint16_t kSize = 1 << 4;
inline constexpr std::uint16_t kCropped = 1 << 5;
inline constexpr std::uint16_t kCropTop = 1 << 6;
inline constexpr std::uint16_t kCropBottom = 1 << 7;
inline constexpr std::uint16_t kCropLeft = 1 << 8;
inline constexpr std::uint16_t kCropRight = 1 << 9;
inline constexpr std::uint16_t kAll = 0x03ff;
} // namespace boxfield

/// `CSBP`, a change of the fields in `mask`; fields outside the mask are written as zeros and ignored when
/// read.
struct BoxChange {
    std::uint16_t mask = 0;
    BoxState values;
};
Decoded<BoxChange> decodeBoxChange(ByteView body, ProtocolVersion version);
Bytes encodeBoxChange(const BoxChange& change, ProtocolVersion version);

/// Applies a change's masked fields to a box.
void applyBoxChange(BoxState& box, const BoxChange& change);

} // namespace orbitcast::switcher
