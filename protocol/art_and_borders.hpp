// The SuperSource's art and borders: their states (`SSrc`, `SSBd`, `SSSB`) and the commands that change them
// (`CSSc`, `CSBd`, `CSSB`). Each decoder fails when the body's size is not that of its layout in `version`.
#pragma once

#include "protocol/wire.hpp"

#include <cstdint>
#include <optional>

namespace orbitcast::switcher {

// Values are in the switcher's units: sources are input ids; placement 0 background, 1 foreground; bevel 0
// none, 1 in-out, 2 in, 3 out; clip, gain, saturation and luma in tenths of a percent; hue and light
// direction in tenths of a degree; widths in hundredths.

/// The art layer of one SuperSource.
struct ArtState {
    std::uint8_t superSource = 0; // 0 before 2.28
    std::uint16_t fillSource = 0;
    std::uint16_t cutSource = 0;
    std::uint8_t placement = 0;
    bool preMultiplied = false;
    std::uint16_t clip = 0;
    std::uint16_t gain = 0;
    bool invertKey = false;

    friend bool operator==(const ArtState&, const ArtState&) = default;
};

/// The border around every box of one SuperSource, on switchers without per-box borders.
struct BorderState {
    std::uint8_t superSource = 0; // 0 before 2.28
    bool enabled = false;
    std::uint8_t bevel = 0;
    std::uint16_t outerWidth = 0;
    std::uint16_t innerWidth = 0;
    std::uint8_t outerSoftness = 0;
    std::uint8_t innerSoftness = 0;
    std::uint8_t bevelSoftness = 0;
    std::uint8_t bevelPosition = 0;
    std::uint16_t hue = 0;
    std::uint16_t saturation = 0;
    std::uint16_t luma = 0;
    std::uint16_t lightSourceDirection = 0;
    std::uint8_t lightSourceAltitude = 0;

    friend bool operator==(const BorderState&, const BorderState&) = default;
};

/// The border of one box, on the newest model range. Widths are in hundredths here; on the wire they span the
/// whole u16 range and are converted when read and written.
struct BoxBorderState {
    std::uint8_t superSource = 0;
    std::uint8_t box = 0;
    bool enabled = false;
    std::uint16_t outerVertical = 0;
    std::uint16_t outerHorizontal = 0;
    std::uint16_t innerLeft = 0;
    std::uint16_t innerRight = 0;
    std::uint16_t innerTop = 0;
    std::uint16_t innerBottom = 0;
    std::uint16_t hue = 0;
    std::uint16_t saturation = 0;
    std::uint16_t luma = 0;

    friend bool operator==(const BoxBorderState&, const BoxBorderState&) = default;
};

/// From this version on, art and the SuperSource-wide border are separate commands with SuperSource ids.
inline constexpr ProtocolVersion kVersionWithSeparateBorder = kVersionWithSuperSourceIds;

/// A per-box border width: the wire's u16 (65535 = 16.00) to hundredths (0..1600), and back. Hundredths above
/// 1600 are written as 65535.
std::uint16_t boxBorderWidthFromWire(std::uint16_t raw);
std::uint16_t boxBorderWidthToWire(std::uint16_t hundredths);

/// `SSrc`: from 2.28 the art of one SuperSource (16-byte body); before 2.28 the art and the border of
/// SuperSource 0 (32-byte body). `border` is read before 2.28 only, and written before 2.28 only (zeros when
/// absent).
struct SuperSourceProperties {
    ArtState art;
    std::optional<BorderState> border;

    friend bool operator==(const SuperSourceProperties&, const SuperSourceProperties&) = default;
};
Decoded<SuperSourceProperties> decodeSuperSourceProperties(ByteView body, ProtocolVersion version);
Bytes encodeSuperSourceProperties(const SuperSourceProperties& properties, ProtocolVersion version);

/// `SSBd`, the SuperSource-wide border from 2.28 (24-byte body).
Decoded<BorderState> decodeBorderState(ByteView body);
Bytes encodeBorderState(const BorderState& border);

/// `SSSB`, a box's border on the newest model range (24-byte body).
Decoded<BoxBorderState> decodeBoxBorderState(ByteView body);
Bytes encodeBoxBorderState(const BoxBorderState& border);

// Mask bits of an art change (`CSSc`; before 2.28 the low seven bits of its mask).
namespace artfield {
inline constexpr std::uint8_t kFillSource = 1 << 0;
inline constexpr std::uint8_t kCutSource = 1 << 1;
inline constexpr std::uint8_t kPlacement = 1 << 2;
inline constexpr std::uint8_t kPreMultiplied = 1 << 3;
inline constexpr std::uint8_t kClip = 1 << 4;
inline constexpr std::uint8_t kGain = 1 << 5;
inline constexpr std::uint8_t kInvertKey = 1 << 6;
inline constexpr std::uint8_t kAll = 0x7f;
} // namespace artfield

// Mask bits of a SuperSource-wide border change (`CSBd`; before 2.28 `CSSc`'s mask bits from 7 on, in this
// order).
namespace borderfield {
inline constexpr std::uint16_t kEnabled = 1 << 0;
inline constexpr std::uint16_t kBevel = 1 << 1;
inline constexpr std::uint16_t kOuterWidth = 1 << 2;
inline constexpr std::uint16_t kInnerWidth = 1 << 3;
inline constexpr std::uint16_t kOuterSoftness = 1 << 4;
inline constexpr std::uint16_t kInnerSoftness = 1 << 5;
inline constexpr std::uint16_t kBevelSoftness = 1 << 6;
inline constexpr std::uint16_t kBevelPosition = 1 << 7;
inline constexpr std::uint16_t kHue = 1 << 8;
inline constexpr std::uint16_t kSaturation = 1 << 9;
inline constexpr std::uint16_t kLuma = 1 << 10;
inline constexpr std::uint16_t kLightSourceDirection = 1 << 11;
inline constexpr std::uint16_t kLightSourceAltitude = 1 << 12;
inline constexpr std::uint16_t kAll = 0x1fff;
} // namespace borderfield

// Mask bits of a per-box border change (`CSSB`).
namespace boxborderfield {
inline constexpr std::uint16_t kEnabled = 1 << 0;
inline constexpr std::uint16_t kOuterVertical = 1 << 1;
inline constexpr std::uint16_t kOuterHorizontal = 1 << 2;
inline constexpr std::uint16_t kInnerLeft = 1 << 3;
inline constexpr std::uint16_t kInnerRight = 1 << 4;
inline constexpr std::uint16_t kInnerTop = 1 << 5;
inline constexpr std::uint16_t kInnerBottom = 1 << 6;
inline constexpr std::uint16_t kHue = 1 << 7;
inline constexpr std::uint16_t kSaturation = 1 << 8;
inline constexpr std::uint16_t kLuma = 1 << 9;
inline constexpr std::uint16_t kAll = 0x03ff;
} // namespace boxborderfield

/// Changes of the fields in `mask`, like `BoxChange`: fields outside the mask are written as zeros, and read
/// as the struct's defaults whatever was sent.
struct ArtChange {
    std::uint8_t mask = 0;
    ArtState values;
};
struct BorderChange {
    std::uint16_t mask = 0;
    BorderState values;
};
struct BoxBorderChange {
    std::uint16_t mask = 0;
    BoxBorderState values;
};

/// `CSSc`: from 2.28 an art change (16-byte body, u8 mask; `border` is neither read nor written, a border
/// goes in `CSBd`); before 2.28 the art and the border of SuperSource 0 under one u32 mask (36-byte body):
/// bits 0-6 are `artfield`, bits 7-19 `borderfield` shifted up by 7.
struct SuperSourcePropertiesChange {
    ArtChange art;
    BorderChange border;
};
Decoded<SuperSourcePropertiesChange> decodeSuperSourcePropertiesChange(ByteView body,
                                                                       ProtocolVersion version);
Bytes encodeSuperSourcePropertiesChange(const SuperSourcePropertiesChange& change, ProtocolVersion version);

/// `CSBd`, a SuperSource-wide border change from 2.28 (24-byte body).
Decoded<BorderChange> decodeBorderChange(ByteView body);
Bytes encodeBorderChange(const BorderChange& change);

/// `CSSB`, a per-box border change (24-byte body).
Decoded<BoxBorderChange> decodeBoxBorderChange(ByteView body);
Bytes encodeBoxBorderChange(const BoxBorderChange& change);

/// Appends the commands that carry an art change and a SuperSource-wide border change of one SuperSource in
/// `version`'s layout: one `CSSc` before 2.28; from 2.28 a `CSSc` for the art and a `CSBd` for the border.
/// A part whose mask is empty sends nothing.
void appendSuperSourceChanges(Bytes& payload, const ArtChange& art, const BorderChange& border,
                              ProtocolVersion version);

/// Apply a change's masked fields.
void applyArtChange(ArtState& art, const ArtChange& change);
void applyBorderChange(BorderState& border, const BorderChange& change);
void applyBoxBorderChange(BoxBorderState& border, const BoxBorderChange& change);

} // namespace orbitcast::switcher
