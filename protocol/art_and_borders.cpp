/*
 * Translates SuperSource art, border and box border settings between structs and the byte bodies
 * of switcher commands, both as full states and as masked changes. Tables of byte offsets describe
 * the bodies, and one reader and one writer per kind work from them, so protocol versions differ
 * mainly in the table and size picked. Decoders check the size before reading, and change decoders
 * also drop values whose mask bit is clear. Encoders start from a zeroed body and write the masked
 * fields. The apply functions copy masked fields onto a state and also do the filtering for the
 * change decoders.
 */
#include "protocol/art_and_borders.hpp"

#include "protocol/commands.hpp"
#include "protocol/fields.hpp"

namespace orbitcast::switcher {

using namespace fields;

namespace {

// Where each art field sits in a body, as for boxes.
struct ArtLayout {
    int superSource; // -1: not in this layout
    std::size_t fill, cut, placement, preMultiplied, clip, gain, invert;
};

// The new state and the new change share their offsets except for the id: the change keeps its
// mask in byte 0, which moves the id to byte 1.
constexpr ArtLayout kArtStateNew{0, 2, 4, 6, 7, 8, 10, 12};
constexpr ArtLayout kArtStateOld{-1, 0, 2, 4, 5, 6, 8, 10};
constexpr ArtLayout kArtChangeNew{1, 2, 4, 6, 7, 8, 10, 12};
// Each offset is the one in kArtStateOld plus 4, the room taken by the 32-bit mask in front: fill
// moves from 0 to 4, invert from 10 to 14.
constexpr ArtLayout kArtChangeOld{-1, 4, 6, 8, 9, 10, 12, 14};

struct BorderLayout {
    int superSource; // -1: not in this layout
    std::size_t enabled, bevel, outerWidth, innerWidth, outerSoftness, innerSoftness, bevelSoftness,
        bevelPosition, hue, saturation, luma, direction, altitude;
};

// The old body carries the border right behind the art, whose last field is byte 10. The offsets
// count from the start of that shared body, not from the start of the border.
constexpr BorderLayout kBorderInOldArtState{-1, 11, 12, 14, 16, 18, 19, 20, 21, 22, 24, 26, 28, 30};
constexpr BorderLayout kBorderState{0, 1, 2, 4, 6, 8, 9, 10, 11, 12, 14, 16, 18, 20};
constexpr BorderLayout kBorderInOldArtChange{-1, 15, 16, 18, 20, 22, 23, 24, 25, 26, 28, 30, 32, 34};
// These are the offsets of kBorderState plus 2 for the 16-bit mask in front. The last field,
// altitude, moves from 20 to 22 and still fits in kBorderSize.
constexpr BorderLayout kBorderChange{2, 3, 4, 6, 8, 10, 11, 12, 13, 14, 16, 18, 20, 22};

struct BoxBorderLayout {
    std::size_t superSource, box, enabled, outerVertical, outerHorizontal, innerLeft, innerRight, innerTop,
        innerBottom, hue, saturation, luma;
};

constexpr BoxBorderLayout kBoxBorderState{0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
// The state offsets plus 2 for the mask. Luma then takes bytes 22 and 23, which fills
// kBoxBorderSize to its last byte.
constexpr BoxBorderLayout kBoxBorderChange{2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22};

constexpr std::size_t kArtStateNewSize = 16;
constexpr std::size_t kArtStateOldSize = 32;
constexpr std::size_t kArtChangeNewSize = 16;
constexpr std::size_t kArtChangeOldSize = 36;
constexpr std::size_t kBorderSize = 24;
constexpr std::size_t kBoxBorderSize = 24;
// Before 2.28 one `CSSc` mask holds the art bits and, above them, the border bits.
constexpr unsigned kOldBorderMaskShift = 7;

// The body must already have passed the size check for this layout, as the offsets are used
// without a look at its length. Layouts without an id give SuperSource 0, and any non-zero byte
// counts as true for the two flags.
ArtState readArt(ByteView body, const ArtLayout& at) {
    ArtState art;
    art.superSource = at.superSource < 0 ? 0 : body[static_cast<std::size_t>(at.superSource)];
    art.fillSource = readU16(body, at.fill);
    art.cutSource = readU16(body, at.cut);
    art.placement = body[at.placement];
    art.preMultiplied = body[at.preMultiplied] != 0;
    art.clip = readU16(body, at.clip);
    art.gain = readU16(body, at.gain);
    art.invertKey = body[at.invert] != 0;
    return art;
}

// Writes the fields in `mask` and the SuperSource id into `body`, whose other bytes stay as they are.
void writeArt(Bytes& body, const ArtState& art, std::uint8_t mask, const ArtLayout& at) {
    // The id has no mask bit. It says which SuperSource is meant, so it is written even when the
    // mask is empty.
    if (at.superSource >= 0) {
        body[static_cast<std::size_t>(at.superSource)] = art.superSource;
    }
    if (mask & artfield::kFillSource) {
        writeU16(body, at.fill, art.fillSource);
    }
    if (mask & artfield::kCutSource) {
        writeU16(body, at.cut, art.cutSource);
    }
    if (mask & artfield::kPlacement) {
        body[at.placement] = art.placement;
    }
    if (mask & artfield::kPreMultiplied) {
        body[at.preMultiplied] = art.preMultiplied ? 1 : 0;
    }
    if (mask & artfield::kClip) {
        writeU16(body, at.clip, art.clip);
    }
    if (mask & artfield::kGain) {
        writeU16(body, at.gain, art.gain);
    }
    if (mask & artfield::kInvertKey) {
        body[at.invert] = art.invertKey ? 1 : 0;
    }
}

// Has the same precondition as readArt. For the old layouts, pass the whole art body and not a
// slice of it. It reads every field, so change decoders filter the result through maskedBorder.
BorderState readBorder(ByteView body, const BorderLayout& at) {
    BorderState border;
    border.superSource = at.superSource < 0 ? 0 : body[static_cast<std::size_t>(at.superSource)];
    border.enabled = body[at.enabled] != 0;
    border.bevel = body[at.bevel];
    border.outerWidth = readU16(body, at.outerWidth);
    border.innerWidth = readU16(body, at.innerWidth);
    border.outerSoftness = body[at.outerSoftness];
    border.innerSoftness = body[at.innerSoftness];
    border.bevelSoftness = body[at.bevelSoftness];
    border.bevelPosition = body[at.bevelPosition];
    border.hue = readU16(body, at.hue);
    border.saturation = readU16(body, at.saturation);
    border.luma = readU16(body, at.luma);
    border.lightSourceDirection = readU16(body, at.direction);
    border.lightSourceAltitude = body[at.altitude];
    return border;
}

// Bytes of fields outside the mask are left alone, which lets the old layouts add the border to a
// body that writeArt has already filled.
void writeBorder(Bytes& body, const BorderState& border, std::uint16_t mask, const BorderLayout& at) {
    if (at.superSource >= 0) {
        body[static_cast<std::size_t>(at.superSource)] = border.superSource;
    }
    if (mask & borderfield::kEnabled) {
        body[at.enabled] = border.enabled ? 1 : 0;
    }
    if (mask & borderfield::kBevel) {
        body[at.bevel] = border.bevel;
    }
    if (mask & borderfield::kOuterWidth) {
        writeU16(body, at.outerWidth, border.outerWidth);
    }
    if (mask & borderfield::kInnerWidth) {
        writeU16(body, at.innerWidth, border.innerWidth);
    }
    if (mask & borderfield::kOuterSoftness) {
        body[at.outerSoftness] = border.outerSoftness;
    }
    if (mask & borderfield::kInnerSoftness) {
        body[at.innerSoftness] = border.innerSoftness;
    }
    if (mask & borderfield::kBevelSoftness) {
        body[at.bevelSoftness] = border.bevelSoftness;
    }
    if (mask & borderfield::kBevelPosition) {
        body[at.bevelPosition] = border.bevelPosition;
    }
    if (mask & borderfield::kHue) {
        writeU16(body, at.hue, border.hue);
    }
    if (mask & borderfield::kSaturation) {
        writeU16(body, at.saturation, border.saturation);
    }
    if (mask & borderfield::kLuma) {
        writeU16(body, at.luma, border.luma);
    }
    if (mask & borderfield::kLightSourceDirection) {
        writeU16(body, at.direction, border.lightSourceDirection);
    }
    if (mask & borderfield::kLightSourceAltitude) {
        body[at.altitude] = border.lightSourceAltitude;
    }
}

// Converts the six widths to hundredths on the way in, while hue, saturation and luma stay as
// sent. The size check must come first here too.
BoxBorderState readBoxBorder(ByteView body, const BoxBorderLayout& at) {
    BoxBorderState border;
    border.superSource = body[at.superSource];
    border.box = body[at.box];
    border.enabled = body[at.enabled] != 0;
    border.outerVertical = boxBorderWidthFromWire(readU16(body, at.outerVertical));
    border.outerHorizontal = boxBorderWidthFromWire(readU16(body, at.outerHorizontal));
    border.innerLeft = boxBorderWidthFromWire(readU16(body, at.innerLeft));
    border.innerRight = boxBorderWidthFromWire(readU16(body, at.innerRight));
    border.innerTop = boxBorderWidthFromWire(readU16(body, at.innerTop));
    border.innerBottom = boxBorderWidthFromWire(readU16(body, at.innerBottom));
    border.hue = readU16(body, at.hue);
    border.saturation = readU16(body, at.saturation);
    border.luma = readU16(body, at.luma);
    return border;
}

// Creates the body itself, unlike the other two writers. The id and the box number are written
// whatever the mask says, because they name the border that is meant. With the change layout,
// bytes 0 and 1 stay zero until the caller puts the mask there.
Bytes writeBoxBorder(const BoxBorderState& border, std::uint16_t mask, const BoxBorderLayout& at) {
    Bytes body(kBoxBorderSize, 0);
    body[at.superSource] = border.superSource;
    body[at.box] = border.box;
    // All six widths go through this helper, so the mask test and the conversion to wire units
    // stay together.
    const auto width = [&](std::uint16_t bit, std::size_t offset, std::uint16_t hundredths) {
        if (mask & bit) {
            writeU16(body, offset, boxBorderWidthToWire(hundredths));
        }
    };
    if (mask & boxborderfield::kEnabled) {
        body[at.enabled] = border.enabled ? 1 : 0;
    }
    width(boxborderfield::kOuterVertical, at.outerVertical, border.outerVertical);
    width(boxborderfield::kOuterHorizontal, at.outerHorizontal, border.outerHorizontal);
    width(boxborderfield::kInnerLeft, at.innerLeft, border.innerLeft);
    width(boxborderfield::kInnerRight, at.innerRight, border.innerRight);
    width(boxborderfield::kInnerTop, at.innerTop, border.innerTop);
    width(boxborderfield::kInnerBottom, at.innerBottom, border.innerBottom);
    if (mask & boxborderfield::kHue) {
        writeU16(body, at.hue, border.hue);
    }
    if (mask & boxborderfield::kSaturation) {
        writeU16(body, at.saturation, border.saturation);
    }
    if (mask & boxborderfield::kLuma) {
        writeU16(body, at.luma, border.luma);
    }
    return body;
}

} // namespace

// Maps 0 to 65535 onto 0 to 1600 hundredths. The largest product, 104856000, fits in 32 bits. Raw
// 20 gives (32000 + 32767) / 65535 = 0, and raw 21 gives (33600 + 32767) / 65535 = 1.
std::uint16_t boxBorderWidthFromWire(std::uint16_t raw) {
    // round(raw * 1600 / 65535) in integers: add half the divisor before dividing.
    return static_cast<std::uint16_t>((std::uint32_t{raw} * 1600 + 65535 / 2) / 65535);
}

// Goes the other way with the same rounding: 100 becomes (6553500 + 800) / 1600 = 4096, which
// reads back as 100. One hundredth spans about 41 raw steps, so widths from 0 to 1600 survive the
// trip to the wire and back, while a raw value may come back slightly changed.
std::uint16_t boxBorderWidthToWire(std::uint16_t hundredths) {
    // Holds wider values at the top of the range. Without this, 1601 would give 65576, which the
    // 16-bit cast would turn into 40.
    if (hundredths >= 1600) {
        return 0xffff;
    }
    return static_cast<std::uint16_t>((std::uint32_t{hundredths} * 65535 + 1600 / 2) / 1600);
}

Decoded<SuperSourceProperties> decodeSuperSourceProperties(ByteView body, ProtocolVersion version) {
    if (hasSuperSourceIds(version)) {
        if (auto ok = checkSize("SSrc", body, kArtStateNewSize, version); !ok) {
            return std::unexpected(ok.error());
        }
        // The empty border means that this body carries none, not that the border is off. With
        // ids, the border has its own body, read by decodeBorderState.
        return SuperSourceProperties{readArt(body, kArtStateNew), std::nullopt};
    }
    if (auto ok = checkSize("SSrc", body, kArtStateOldSize, version); !ok) {
        return std::unexpected(ok.error());
    }
    return SuperSourceProperties{readArt(body, kArtStateOld), readBorder(body, kBorderInOldArtState)};
}

// With ids, properties.border is not written, so a caller that has one must send it through
// encodeBorderState.
Bytes encodeSuperSourceProperties(const SuperSourceProperties& properties, ProtocolVersion version) {
    if (hasSuperSourceIds(version)) {
        Bytes body(kArtStateNewSize, 0);
        writeArt(body, properties.art, artfield::kAll, kArtStateNew);
        return body;
    }
    Bytes body(kArtStateOldSize, 0);
    writeArt(body, properties.art, artfield::kAll, kArtStateOld);
    // The old body has fixed room for a border, so a missing one goes out as the default
    // BorderState.
    writeBorder(body, properties.border.value_or(BorderState{}), borderfield::kAll, kBorderInOldArtState);
    return body;
}

Decoded<BorderState> decodeBorderState(ByteView body) {
    if (auto ok = checkSize("SSBd", body, kBorderSize); !ok) {
        return std::unexpected(ok.error());
    }
    return readBorder(body, kBorderState);
}

// Bytes that no field covers, such as 3 and 21 to 23, stay zero.
Bytes encodeBorderState(const BorderState& border) {
    Bytes body(kBorderSize, 0);
    writeBorder(body, border, borderfield::kAll, kBorderState);
    return body;
}

Decoded<BoxBorderState> decodeBoxBorderState(ByteView body) {
    if (auto ok = checkSize("SSSB", body, kBoxBorderSize); !ok) {
        return std::unexpected(ok.error());
    }
    return readBoxBorder(body, kBoxBorderState);
}

// The full mask makes the shared writer fill in every field, and the state layout leaves no room
// for a mask in the body.
Bytes encodeBoxBorderState(const BoxBorderState& border) {
    return writeBoxBorder(border, boxborderfield::kAll, kBoxBorderState);
}

namespace {

// Fields outside the mask carry nothing: a decoded change keeps them at their defaults, whatever was sent.
ArtChange maskedArt(std::uint8_t mask, const ArtState& read) {
    // The id is copied by hand because applyArtChange leaves it alone. The other fields start at
    // their defaults.
    ArtChange change{static_cast<std::uint8_t>(mask & artfield::kAll),
                     ArtState{.superSource = read.superSource}};
    // Using the apply function keeps decoding and applying on one list of mask bits. With only the
    // clip bit set, for example, a gain in the body is read but not kept.
    applyArtChange(change.values, {change.mask, read});
    return change;
}

// Works as maskedArt does, for the border. Mask bits outside borderfield::kAll are dropped as
// well, so the mask kept in the change names known fields only.
BorderChange maskedBorder(std::uint16_t mask, const BorderState& read) {
    BorderChange change{static_cast<std::uint16_t>(mask & borderfield::kAll),
                        BorderState{.superSource = read.superSource}};
    applyBorderChange(change.values, {change.mask, read});
    return change;
}

} // namespace

Decoded<SuperSourcePropertiesChange> decodeSuperSourcePropertiesChange(ByteView body,
                                                                       ProtocolVersion version) {
    if (hasSuperSourceIds(version)) {
        if (auto ok = checkSize("CSSc", body, kArtChangeNewSize, version); !ok) {
            return std::unexpected(ok.error());
        }
        return SuperSourcePropertiesChange{maskedArt(body[0], readArt(body, kArtChangeNew)), {}};
    }
    if (auto ok = checkSize("CSSc", body, kArtChangeOldSize, version); !ok) {
        return std::unexpected(ok.error());
    }
    // The high half comes first. Border bit 0 sits at bit 7 of the joined value, and border bits
    // from 9 up cross into the high half: bit 12 lands on bit 19, which is 0x0008 there. That is
    // why 16 bits are not enough.
    const std::uint32_t mask = (std::uint32_t{readU16(body, 0)} << 16) | readU16(body, 2);
    return SuperSourcePropertiesChange{
        maskedArt(static_cast<std::uint8_t>(mask & artfield::kAll), readArt(body, kArtChangeOld)),
        maskedBorder(static_cast<std::uint16_t>(mask >> kOldBorderMaskShift),
                     readBorder(body, kBorderInOldArtChange))};
}

// With ids, the border part of the change is not encoded here. appendSuperSourceChanges sends it
// as a command of its own.
Bytes encodeSuperSourcePropertiesChange(const SuperSourcePropertiesChange& change, ProtocolVersion version) {
    // Unknown bits must go before the masks are joined: a stray art bit 7 would otherwise be taken
    // for border bit 0.
    const auto artMask = static_cast<std::uint8_t>(change.art.mask & artfield::kAll);
    if (hasSuperSourceIds(version)) {
        Bytes body(kArtChangeNewSize, 0);
        body[0] = artMask;
        writeArt(body, change.art.values, artMask, kArtChangeNew);
        return body;
    }
    const auto borderMask = static_cast<std::uint16_t>(change.border.mask & borderfield::kAll);
    Bytes body(kArtChangeOldSize, 0);
    const std::uint32_t mask = artMask | (std::uint32_t{borderMask} << kOldBorderMaskShift);
    writeU16(body, 0, static_cast<std::uint16_t>(mask >> 16));
    writeU16(body, 2, static_cast<std::uint16_t>(mask & 0xffff));
    // Art and border write to separate bytes of one body, so the order of these two calls does not
    // matter. Fields outside the masks stay zero.
    writeArt(body, change.art.values, artMask, kArtChangeOld);
    writeBorder(body, change.border.values, borderMask, kBorderInOldArtChange);
    return body;
}

Decoded<BorderChange> decodeBorderChange(ByteView body) {
    if (auto ok = checkSize("CSBd", body, kBorderSize); !ok) {
        return std::unexpected(ok.error());
    }
    // The mask takes bytes 0 and 1, which is why this uses kBorderChange and not the state table.
    return maskedBorder(readU16(body, 0), readBorder(body, kBorderChange));
}

Bytes encodeBorderChange(const BorderChange& change) {
    const auto mask = static_cast<std::uint16_t>(change.mask & borderfield::kAll);
    Bytes body(kBorderSize, 0);
    writeU16(body, 0, mask);
    writeBorder(body, change.values, mask, kBorderChange);
    return body;
}

Decoded<BoxBorderChange> decodeBoxBorderChange(ByteView body) {
    if (auto ok = checkSize("CSSB", body, kBoxBorderSize); !ok) {
        return std::unexpected(ok.error());
    }
    const auto read = readBoxBorder(body, kBoxBorderChange);
    // The id and the box number are kept whatever the mask holds, since applyBoxBorderChange does
    // not copy them and the change would lose its target.
    BoxBorderChange change{static_cast<std::uint16_t>(readU16(body, 0) & boxborderfield::kAll),
                           BoxBorderState{.superSource = read.superSource, .box = read.box}};
    applyBoxBorderChange(change.values, {change.mask, read});
    return change;
}

Bytes encodeBoxBorderChange(const BoxBorderChange& change) {
    const auto mask = static_cast<std::uint16_t>(change.mask & boxborderfield::kAll);
    auto body = writeBoxBorder(change.values, mask, kBoxBorderChange);
    // The mask goes in last because writeBoxBorder creates the body. No field of the change layout
    // starts below byte 2, so nothing is overwritten.
    writeU16(body, 0, mask);
    return body;
}

// Adds the commands that carry these two changes to the payload. Without ids, both share one
// command; with ids, each non-empty change gets its own, art first. If neither mask has a known
// bit, the payload stays as it is.
void appendSuperSourceChanges(Bytes& payload, const ArtChange& art, const BorderChange& border,
                              ProtocolVersion version) {
    const bool hasArt = (art.mask & artfield::kAll) != 0;
    const bool hasBorder = (border.mask & borderfield::kAll) != 0;
    if (!hasSuperSourceIds(version)) {
        // One non-empty part is enough to send the joint command. The other part then has no mask
        // bits set, so a decoder leaves its fields at their defaults.
        if (hasArt || hasBorder) {
            appendCommand(payload, "CSSc", encodeSuperSourcePropertiesChange({art, border}, version));
        }
        return;
    }
    if (hasArt) {
        appendCommand(payload, "CSSc", encodeSuperSourcePropertiesChange({art, {}}, version));
    }
    if (hasBorder) {
        appendCommand(payload, "CSBd", encodeBorderChange(border));
    }
}

// Copies the masked fields and leaves the rest of the state as it was. The SuperSource id is not
// compared or copied, so the caller must pass the state that the change is meant for.
void applyArtChange(ArtState& art, const ArtChange& change) {
    const auto mask = change.mask;
    const auto& from = change.values;
    if (mask & artfield::kFillSource) {
        art.fillSource = from.fillSource;
    }
    if (mask & artfield::kCutSource) {
        art.cutSource = from.cutSource;
    }
    if (mask & artfield::kPlacement) {
        art.placement = from.placement;
    }
    if (mask & artfield::kPreMultiplied) {
        art.preMultiplied = from.preMultiplied;
    }
    if (mask & artfield::kClip) {
        art.clip = from.clip;
    }
    if (mask & artfield::kGain) {
        art.gain = from.gain;
    }
    if (mask & artfield::kInvertKey) {
        art.invertKey = from.invertKey;
    }
}

// Follows the same rules as applyArtChange: no range checks, and no look at the id. A new border
// field needs a branch here as well as in writeBorder, or decoded changes would lose it, because
// maskedBorder also relies on this function.
void applyBorderChange(BorderState& border, const BorderChange& change) {
    const auto mask = change.mask;
    const auto& from = change.values;
    if (mask & borderfield::kEnabled) {
        border.enabled = from.enabled;
    }
    if (mask & borderfield::kBevel) {
        border.bevel = from.bevel;
    }
    if (mask & borderfield::kOuterWidth) {
        border.outerWidth = from.outerWidth;
    }
    if (mask & borderfield::kInnerWidth) {
        border.innerWidth = from.innerWidth;
    }
    if (mask & borderfield::kOuterSoftness) {
        border.outerSoftness = from.outerSoftness;
    }
    if (mask & borderfield::kInnerSoftness) {
        border.innerSoftness = from.innerSoftness;
    }
    if (mask & borderfield::kBevelSoftness) {
        border.bevelSoftness = from.bevelSoftness;
    }
    if (mask & borderfield::kBevelPosition) {
        border.bevelPosition = from.bevelPosition;
    }
    if (mask & borderfield::kHue) {
        border.hue = from.hue;
    }
    if (mask & borderfield::kSaturation) {
        border.saturation = from.saturation;
    }
    if (mask & borderfield::kLuma) {
        border.luma = from.luma;
    }
    if (mask & borderfield::kLightSourceDirection) {
        border.lightSourceDirection = from.lightSourceDirection;
    }
    if (mask & borderfield::kLightSourceAltitude) {
        border.lightSourceAltitude = from.lightSourceAltitude;
    }
}

// Neither the id nor the box number is looked at, so the caller picks the matching box first.
// Widths are in hundredths on both sides and need no conversion.
void applyBoxBorderChange(BoxBorderState& border, const BoxBorderChange& change) {
    const auto mask = change.mask;
    const auto& from = change.values;
    if (mask & boxborderfield::kEnabled) {
        border.enabled = from.enabled;
    }
    if (mask & boxborderfield::kOuterVertical) {
        border.outerVertical = from.outerVertical;
    }
    if (mask & boxborderfield::kOuterHorizontal) {
        border.outerHorizontal = from.outerHorizontal;
    }
    if (mask & boxborderfield::kInnerLeft) {
        border.innerLeft = from.innerLeft;
    }
    if (mask & boxborderfield::kInnerRight) {
        border.innerRight = from.innerRight;
    }
    if (mask & boxborderfield::kInnerTop) {
        border.innerTop = from.innerTop;
    }
    if (mask & boxborderfield::kInnerBottom) {
        border.innerBottom = from.innerBottom;
    }
    if (mask & boxborderfield::kHue) {
        border.hue = from.hue;
    }
    if (mask & boxborderfield::kSaturation) {
        border.saturation = from.saturation;
    }
    if (mask & boxborderfield::kLuma) {
        border.luma = from.luma;
    }
}

} // namespace orbitcast::switcher
