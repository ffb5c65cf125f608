/*
 * Pins the exact bytes of the SuperSource's art and border commands on both sides of the 2.28
 * layout change. The layout tests encode constants, compare the hex with a literal body and decode
 * those bytes again, so an encoder and a decoder that are wrong in the same way still fail. The
 * change tests add a mask and compare applying the decoded change with applying the original one.
 * The remaining tests cover width rounding, padding, leftover fields outside a mask, the choice of
 * commands for a version and bodies of the wrong size.
 */
#include "protocol/art_and_borders.hpp"
#include "protocol/commands.hpp"
#include "protocol/testing/bytes.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

// Art and border values whose bytes are distinct, so a field at the wrong offset shows.
const ArtState kEveryArt{.superSource = 1,
                         .fillSource = 0x0bb8, // 3000
                         .cutSource = 0x0bc3,  // 3011
                         .placement = 1,
                         .preMultiplied = true,
                         .clip = 0x03e8, // 1000
                         .gain = 0x0102,
                         .invertKey = true};
// The id is 1 rather than the default 0, so a layout that carries it can be told from one that has
// no room for it.
const BorderState kEveryBorder{.superSource = 1,
                               .enabled = true,
                               .bevel = 3,
                               .outerWidth = 0x0640, // 1600
                               .innerWidth = 0x0203,
                               .outerSoftness = 0x64,
                               .innerSoftness = 0x21,
                               .bevelSoftness = 0x42,
                               .bevelPosition = 0x55,
                               .hue = 0x0e0f, // 3599
                               .saturation = 0x0304,
                               .luma = 0x0506,
                               .lightSourceDirection = 0x0708,
                               .lightSourceAltitude = 0x5a};
// Widths in hundredths; on the wire 1600 is ffff, 1 is 0029, 800 is 8000, 400 is 4000, 1234 is c570.
const BoxBorderState kEveryBoxBorder{.superSource = 1,
                                     .box = 3,
                                     .enabled = true,
                                     .outerVertical = 1600,
                                     .outerHorizontal = 1,
                                     .innerLeft = 800,
                                     .innerRight = 400,
                                     .innerTop = 1234,
                                     .innerBottom = 0,
                                     .hue = 0x0e0f,
                                     .saturation = 0x0304,
                                     .luma = 0x0506};

// Gives the art expected back from a layout without SuperSource ids, where decoding leaves the id
// at 0. The parameter is a copy, so the shared constant keeps its id.
ArtState withoutId(ArtState art) {
    art.superSource = 0;
    return art;
}

// Does the same for a border, whose id is also absent from the old combined body.
BorderState withoutId(BorderState border) {
    border.superSource = 0;
    return border;
}

TEST(SuperSourceProperties, PutsEachFieldAtItsOffsetInBothLayouts) {
    struct Case {
        ProtocolVersion version;
        std::string body;
        SuperSourceProperties decoded;
    };
    // In the 16-byte body the id is byte 0 and byte 1 is padding, so the fill source starts at 2.
    // The 32-byte body starts with the fill source at 0, ends the art with the invert flag at 10
    // and holds the border from 11 (enabled) to 30 (altitude), with padding at 13 and 31. The 2.32
    // case checks that the new layout is not tied to one minor version.
    const std::vector<Case> cases = {
        {kNew, "01 00 0b b8 0b c3 01 01 03 e8 01 02 01 00 00 00", {kEveryArt, std::nullopt}},
        {{2, 32}, "01 00 0b b8 0b c3 01 01 03 e8 01 02 01 00 00 00", {kEveryArt, std::nullopt}},
        // Before 2.28 the border follows the art in the same body, and neither has a SuperSource id.
        {kOld,
         "0b b8 0b c3 01 01 03 e8 01 02 01 01 03 00 06 40 02 03 64 21 42 55 0e 0f 03 04 05 06 07 08 5a 00",
         {withoutId(kEveryArt), withoutId(kEveryBorder)}},
    };
    for (const auto& c : cases) {
        // The border is passed in every case, so the 16-byte cases also show that the encoder
        // drops it and that it reads back as nullopt.
        const Bytes body = encodeSuperSourceProperties({kEveryArt, kEveryBorder}, c.version);
        EXPECT_EQ(hex(body), c.body) << c.version.minor;
        auto decoded = decodeSuperSourceProperties(body, c.version);
        // Stops the test on a failed decode, because dereferencing a result that holds an error is
        // undefined.
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, c.decoded) << c.version.minor;
    }
    // An older body written without a border carries a border of zeros.
    EXPECT_EQ(decodeSuperSourceProperties(encodeSuperSourceProperties({kEveryArt}, kOld), kOld)->border,
              BorderState{});
}

TEST(Borders, PutEachFieldAtItsOffset) {
    const Bytes border = encodeBorderState(kEveryBorder);
    EXPECT_EQ(hex(border), "01 01 03 00 06 40 02 03 64 21 42 55 0e 0f 03 04 05 06 07 08 5a 00 00 00");
    EXPECT_EQ(decodeBorderState(border).value(), kEveryBorder);

    // The box number at byte 1 pushes enabled to 2, and the six widths fill bytes 4 to 15 in
    // converted form. The width 1234 goes out as 1234 * 65535 / 1600 = 50543.87, rounded to 50544
    // (c570), and must come back as 1234 for the equality below to hold.
    const Bytes boxBorder = encodeBoxBorderState(kEveryBoxBorder);
    EXPECT_EQ(hex(boxBorder), "01 03 01 00 ff ff 00 29 80 00 40 00 c5 70 00 00 0e 0f 03 04 05 06 00 00");
    EXPECT_EQ(decodeBoxBorderState(boxBorder).value(), kEveryBoxBorder);
}

// Checks each direction against fixed numbers, since a round trip alone would also pass if both
// conversions used the same wrong scale.
TEST(Borders, PerBoxWidthsSpanTheWholeU16RangeAndRoundToHundredths) {
    struct Case {
        std::uint16_t raw;
        std::uint16_t hundredths;
    };
    // round(raw * 1600 / 65535): 20 is 0.49, 21 is 0.51, 32768 is 800.01, 65534 is 1599.98.
    for (const Case& c : std::vector<Case>{
             {0, 0}, {20, 0}, {21, 1}, {41, 1}, {32768, 800}, {50544, 1234}, {65534, 1600}, {65535, 1600}}) {
        EXPECT_EQ(boxBorderWidthFromWire(c.raw), c.hundredths) << c.raw;
    }
    // round(v * 65535 / 1600), half up: 800 is 32767.5; above 1600 stays at the top.
    for (const Case& c :
         std::vector<Case>{{0, 0}, {41, 1}, {32768, 800}, {65535, 1600}, {65535, 1601}, {65535, 65535}}) {
        EXPECT_EQ(boxBorderWidthToWire(c.hundredths), c.raw) << c.hundredths;
    }
    // Every width in hundredths survives the wire.
    for (std::uint16_t v = 0; v <= 1600; ++v) {
        // Neighbouring hundredths lie about 40.96 raw steps apart, while rounding to the wire
        // moves a value by at most half a step, so the way back lands on the same hundredth.
        ASSERT_EQ(boxBorderWidthFromWire(boxBorderWidthToWire(v)), v);
    }
    // What a switcher sends reads the same in the state and in a change.
    Bytes state(24, 0);
    // The outer vertical width sits at offset 4 in a state but at 6 in a change, whose first two
    // bytes are the mask.
    state[4] = 0x12;
    state[5] = 0x34;
    Bytes change(24, 0);
    // Without this bit the decoder would return the default width 0. The bit's value is 2, so it
    // belongs in the low byte of the mask, which is byte 1.
    change[1] = boxborderfield::kOuterVertical;
    change[6] = 0x12;
    change[7] = 0x34;
    EXPECT_EQ(decodeBoxBorderState(state)->outerVertical, 114); // 0x1234 * 1600 / 65535 = 113.78
    EXPECT_EQ(decodeBoxBorderChange(change)->values.outerVertical, 114);
}

// Overwrites bytes that belong to no field after encoding; a decoder that took one of them into a
// field would no longer return the constant.
TEST(ArtAndBorders, IgnoreGarbageInPadding) {
    Bytes art = encodeSuperSourceProperties({kEveryArt}, kNew);
    // Byte 1 is padding in `SSrc` but holds the id in `CSSc`, which is why the loop over the art
    // change further down starts at 13.
    for (std::size_t pad : {1, 13, 14, 15}) {
        art[pad] = 0xee;
    }
    EXPECT_EQ(decodeSuperSourceProperties(art, kNew)->art, kEveryArt);

    Bytes old = encodeSuperSourceProperties({kEveryArt, kEveryBorder}, kOld);
    // Byte 13 lies between the bevel and the outer width, and byte 31 closes the body.
    old[13] = 0xee;
    old[31] = 0xee;
    EXPECT_EQ(decodeSuperSourceProperties(old, kOld).value(),
              (SuperSourceProperties{withoutId(kEveryArt), withoutId(kEveryBorder)}));

    Bytes border = encodeBorderState(kEveryBorder);
    for (std::size_t pad : {3, 21, 22, 23}) {
        border[pad] = 0xee;
    }
    EXPECT_EQ(decodeBorderState(border).value(), kEveryBorder);

    Bytes boxBorder = encodeBoxBorderState(kEveryBoxBorder);
    for (std::size_t pad : {3, 22, 23}) {
        boxBorder[pad] = 0xee;
    }
    EXPECT_EQ(decodeBoxBorderState(boxBorder).value(), kEveryBoxBorder);

    // A full mask keeps the decoder from resetting any field, so the result can be compared with
    // the whole constant. Byte 5 is the only gap, between enabled at 4 and the first width at 6;
    // the luma ends at byte 23, so nothing trails it.
    Bytes change = encodeBoxBorderChange({boxborderfield::kAll, kEveryBoxBorder});
    change[5] = 0xee;
    EXPECT_EQ(decodeBoxBorderChange(change)->values, kEveryBoxBorder);
    Bytes artChange = encodeSuperSourcePropertiesChange({{artfield::kAll, kEveryArt}}, kNew);
    for (std::size_t pad : {13, 14, 15}) {
        artChange[pad] = 0xee;
    }
    EXPECT_EQ(decodeSuperSourcePropertiesChange(artChange, kNew)->art.values, kEveryArt);
    Bytes borderChange = encodeBorderChange({borderfield::kAll, kEveryBorder});
    // The two-byte mask shifts the gaps of the border state: 3 becomes 5 and 21 becomes 23, the
    // last byte.
    for (std::size_t pad : {5, 23}) {
        borderChange[pad] = 0xee;
    }
    EXPECT_EQ(decodeBorderChange(borderChange)->values, kEveryBorder);
}

// Runs each change through encoding, decoding and applying. The values are always completely
// filled, so a field that is zero in an expected body was left out because of its mask.
TEST(ArtChange, WritesOnlyMaskedFieldsInBothLayouts) {
    struct Case {
        ProtocolVersion version;
        std::uint8_t artMask;
        std::uint16_t borderMask;
        std::string body;
    };
    // The mask takes one byte from 2.28 and four before. Cut source (0x02) and gain (0x20) give
    // 22. In the old body the border bits move up by 7: outer width goes from bit 2 to 9 and luma
    // from 10 to 17, which with pre-multiplied at bit 3 gives 0x00020208. Old fields sit at their
    // `SSrc` offsets plus 4, behind the mask.
    const std::vector<Case> cases = {
        {kNew, artfield::kAll, 0, "7f 01 0b b8 0b c3 01 01 03 e8 01 02 01 00 00 00"},
        // From 2.28 a border is not part of `CSSc`: its mask is not written.
        {kNew, artfield::kCutSource | artfield::kGain, borderfield::kAll,
         "22 01 00 00 0b c3 00 00 00 00 01 02 00 00 00 00"},
        {kNew, artfield::kInvertKey, 0, "40 01 00 00 00 00 00 00 00 00 00 00 01 00 00 00"},
        {kOld, artfield::kAll, borderfield::kAll,
         "00 0f ff ff 0b b8 0b c3 01 01 03 e8 01 02 01 01 03 00 06 40 02 03 64 21 42 55 0e 0f 03 04 05 06 07 "
         "08 "
         "5a 00"},
        {kOld, artfield::kFillSource | artfield::kPlacement, 0,
         "00 00 00 05 0b b8 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 "
         "00 00"},
        // Border bits from bit 7: enabled (7), hue (15), altitude (19).
        {kOld, 0, borderfield::kEnabled | borderfield::kHue | borderfield::kLightSourceAltitude,
         "00 08 80 80 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 0e 0f 00 00 00 00 00 "
         "00 "
         "5a 00"},
        {kOld, artfield::kPreMultiplied, borderfield::kOuterWidth | borderfield::kLuma,
         "00 02 02 08 00 00 00 00 00 01 00 00 00 00 00 00 00 00 06 40 00 00 00 00 00 00 00 00 00 00 05 06 00 "
         "00 "
         "00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.minor) + " art " + std::to_string(c.artMask) + " border " +
                     std::to_string(c.borderMask));
        const SuperSourcePropertiesChange change{{c.artMask, kEveryArt}, {c.borderMask, kEveryBorder}};
        const Bytes body = encodeSuperSourcePropertiesChange(change, c.version);
        EXPECT_EQ(hex(body), c.body);
        auto decoded = decodeSuperSourcePropertiesChange(body, c.version);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        const bool old = c.version < kVersionWithSeparateBorder;
        EXPECT_EQ(decoded->art.mask, c.artMask);
        EXPECT_EQ(decoded->border.mask, old ? c.borderMask : 0);
        // The id is an address, not a masked field: from 2.28 it is read under every mask, and it
        // is 0 where the layout has none.
        EXPECT_EQ(decoded->art.values.superSource, old ? 0 : 1);
        // Both changes are applied to fresh states, so they can be compared whole. In the old
        // cases the decoded id is 0 and the original one is 1, so the comparison also fails if
        // applying a change copies the id.
        ArtState art;
        applyArtChange(art, decoded->art);
        ArtState viaValues;
        applyArtChange(viaValues, change.art);
        EXPECT_EQ(art, viaValues);
        BorderState border;
        applyBorderChange(border, decoded->border);
        BorderState borderViaValues;
        // From 2.28 the border never entered the body, so the state to expect is an untouched one.
        if (old) {
            applyBorderChange(borderViaValues, change.border);
        }
        EXPECT_EQ(border, borderViaValues);
    }
}

TEST(BorderChange, WritesOnlyMaskedFields) {
    struct Case {
        std::uint16_t mask;
        std::string body;
    };
    // Inner softness (bit 5), bevel position (7), saturation (9) and light direction (11) add up
    // to 0x0aa0. Their values land at offsets 11, 13, 16 and 20, and the id stays at byte 2
    // whatever the mask says.
    const std::vector<Case> cases = {
        {borderfield::kAll, "1f ff 01 01 03 00 06 40 02 03 64 21 42 55 0e 0f 03 04 05 06 07 08 5a 00"},
        {borderfield::kEnabled | borderfield::kBevel,
         "00 03 01 01 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {borderfield::kInnerSoftness | borderfield::kBevelPosition | borderfield::kSaturation |
             borderfield::kLightSourceDirection,
         "0a a0 01 00 00 00 00 00 00 00 00 21 00 55 00 00 03 04 00 00 07 08 00 00"},
    };
    for (const auto& c : cases) {
        const Bytes body = encodeBorderChange({c.mask, kEveryBorder});
        EXPECT_EQ(hex(body), c.body) << c.mask;
        auto decoded = decodeBorderChange(body);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->mask, c.mask);
        // Both states start equal, so a difference after applying can only come from what the
        // decoder returned.
        BorderState viaBody{.superSource = 1}, viaValues{.superSource = 1};
        applyBorderChange(viaBody, *decoded);
        applyBorderChange(viaValues, {c.mask, kEveryBorder});
        EXPECT_EQ(viaBody, viaValues) << c.mask;
        EXPECT_EQ(decoded->values.superSource, 1);
    }
}

TEST(BoxBorderChange, WritesOnlyMaskedFields) {
    struct Case {
        std::uint16_t mask;
        std::string body;
    };
    // Outer horizontal (bit 2), inner top (5) and luma (9) give 0x0224. The width 1 is written as
    // 0029, the same conversion as in a state, and the address bytes at 2 and 3 are present under
    // every mask.
    const std::vector<Case> cases = {
        {boxborderfield::kAll, "03 ff 01 03 01 00 ff ff 00 29 80 00 40 00 c5 70 00 00 0e 0f 03 04 05 06"},
        {boxborderfield::kEnabled, "00 01 01 03 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {boxborderfield::kOuterHorizontal | boxborderfield::kInnerTop | boxborderfield::kLuma,
         "02 24 01 03 00 00 00 00 00 29 00 00 00 00 c5 70 00 00 00 00 00 00 05 06"},
    };
    for (const auto& c : cases) {
        const Bytes body = encodeBoxBorderChange({c.mask, kEveryBoxBorder});
        EXPECT_EQ(hex(body), c.body) << c.mask;
        auto decoded = decodeBoxBorderChange(body);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->mask, c.mask);
        EXPECT_EQ(decoded->values.superSource, 1);
        EXPECT_EQ(decoded->values.box, 3);
        BoxBorderState viaBody{.superSource = 1, .box = 3}, viaValues = viaBody;
        applyBoxBorderChange(viaBody, *decoded);
        applyBoxBorderChange(viaValues, {c.mask, kEveryBoxBorder});
        EXPECT_EQ(viaBody, viaValues) << c.mask;
    }
}

TEST(ArtAndBorderChanges, ReadNothingOutsideTheMask) {
    // Each sender changed one field but left the others filled.
    Bytes art = encodeSuperSourcePropertiesChange({{artfield::kAll, kEveryArt}}, kNew);
    // Replaces only the mask byte, so the body still holds all the art values while it claims that
    // the clip alone changed. The decoder has to filter by the mask, yet keep the id.
    art[0] = artfield::kClip;
    auto artChange = decodeSuperSourcePropertiesChange(art, kNew).value();
    EXPECT_EQ(artChange.art.values, (ArtState{.superSource = 1, .clip = 1000}));

    Bytes old = encodeSuperSourcePropertiesChange(
        {{artfield::kAll, kEveryArt}, {borderfield::kAll, kEveryBorder}}, kOld);
    // Clears the whole four-byte mask before one bit is set. Bit 9 is 7 + 2, the border's outer
    // width, so the art part must come out with an empty mask and default values.
    std::fill(old.begin(), old.begin() + 4, 0);
    old[2] = 0x02; // bit 9: outer width
    auto oldChange = decodeSuperSourcePropertiesChange(old, kOld).value();
    EXPECT_EQ(oldChange.art.mask, 0);
    EXPECT_EQ(oldChange.art.values, ArtState{});
    EXPECT_EQ(oldChange.border.mask, borderfield::kOuterWidth);
    // The id is 0 here, unlike in the neighbouring cases, because the old body has none.
    EXPECT_EQ(oldChange.border.values, (BorderState{.outerWidth = 1600}));

    Bytes border = encodeBorderChange({borderfield::kAll, kEveryBorder});
    border[0] = 0;
    border[1] = borderfield::kBevel;
    EXPECT_EQ(decodeBorderChange(border)->values, (BorderState{.superSource = 1, .bevel = 3}));

    Bytes boxBorder = encodeBoxBorderChange({boxborderfield::kAll, kEveryBoxBorder});
    boxBorder[0] = 0x01;
    boxBorder[1] = 0x00; // bit 8: saturation
    EXPECT_EQ(decodeBoxBorderChange(boxBorder)->values,
              (BoxBorderState{.superSource = 1, .box = 3, .saturation = 0x0304}));

    // Applying a change leaves the fields outside its mask as they were.
    BorderState current = kEveryBorder;
    // The change's other fields hold defaults, such as enabled = false and id 0, that differ from
    // the current border, so copying anything besides the hue would show.
    applyBorderChange(current, {borderfield::kHue, BorderState{.hue = 100}});
    BorderState expected = kEveryBorder;
    expected.hue = 100;
    EXPECT_EQ(current, expected);
}

TEST(ArtAndBorderChanges, GoInTheCommandsOfTheVersion) {
    const ArtChange art{artfield::kClip, kEveryArt};
    const BorderChange border{borderfield::kHue, kEveryBorder};
    // Lists the command names in a payload in their order, so a case checks both which commands
    // were appended and which came first.
    const auto names = [](const Bytes& payload) {
        std::vector<std::string> out;
        for (const auto& raw : splitCommands(payload).commands) {
            out.emplace_back(raw.nameView());
        }
        return out;
    };
    struct Case {
        ProtocolVersion version;
        ArtChange art;
        BorderChange border;
        std::vector<std::string> names;
    };
    // An empty braced change has mask 0 and so nothing to send. Before 2.28 a border alone still
    // goes in `CSSc`, since both parts share that body; from 2.28 the art command precedes the
    // border command.
    const std::vector<Case> cases = {
        {kOld, art, border, {"CSSc"}},
        {kOld, {}, border, {"CSSc"}},
        {kOld, {}, {}, {}},
        {kNew, art, border, {"CSSc", "CSBd"}},
        {kNew, {}, border, {"CSBd"}},
        {kNew, art, {}, {"CSSc"}},
        {{2, 32}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh payload, because the function appends and would otherwise keep
        // the commands of earlier cases.
        Bytes payload;
        appendSuperSourceChanges(payload, c.art, c.border, c.version);
        EXPECT_EQ(names(payload), c.names) << c.version.minor;
    }
    Bytes old;
    appendSuperSourceChanges(old, art, border, kOld);
    // `at` throws when the command is missing, so the test fails there instead of reading past the
    // end.
    auto oldChange = decodeSuperSourcePropertiesChange(splitCommands(old).commands.at(0).body, kOld).value();
    EXPECT_EQ(oldChange.art.values.clip, 1000);
    EXPECT_EQ(oldChange.border.values.hue, 3599);
    Bytes newer;
    appendSuperSourceChanges(newer, art, border, kNew);
    const auto commands = splitCommands(newer).commands;
    EXPECT_EQ(decodeSuperSourcePropertiesChange(commands.at(0).body, kNew)->art.values.clip, 1000);
    EXPECT_EQ(decodeBorderChange(commands.at(1).body)->values.hue, 3599);
    // From 2.28 the border travels in a command of its own, so it must carry its own id.
    EXPECT_EQ(decodeBorderChange(commands.at(1).body)->values.superSource, 1);
}

TEST(ArtAndBorderCommands, RefuseBodiesOfTheWrongSize) {
    // The `SSrc` and `CSSc` cases give each version the size of the other layout, whose fields sit
    // at different offsets. The other commands have one layout and get sizes below and above 24,
    // including an empty body. The decoders run while this list is built; the loop only compares
    // the outcomes.
    const std::vector<SizeCase> cases = {
        {"SSrc new given old", succeeded(decodeSuperSourceProperties(sized(32), kNew)),
         "SSrc body has 32 bytes; protocol 2.28 expects 16"},
        {"SSrc old given new", succeeded(decodeSuperSourceProperties(sized(16), kOld)),
         "SSrc body has 16 bytes; protocol 2.27 expects 32"},
        {"SSBd", succeeded(decodeBorderState(sized(20))), "SSBd body has 20 bytes; expected 24"},
        {"SSSB", succeeded(decodeBoxBorderState(sized(25))), "SSSB body has 25 bytes; expected 24"},
        {"CSSc new given old", succeeded(decodeSuperSourcePropertiesChange(sized(36), kNew)),
         "CSSc body has 36 bytes; protocol 2.28 expects 16"},
        {"CSSc old given new", succeeded(decodeSuperSourcePropertiesChange(sized(16), kOld)),
         "CSSc body has 16 bytes; protocol 2.27 expects 36"},
        {"CSBd", succeeded(decodeBorderChange(sized(23))), "CSBd body has 23 bytes; expected 24"},
        {"CSSB", succeeded(decodeBoxBorderChange(sized(0))), "CSSB body has 0 bytes; expected 24"},
    };
    for (const auto& c : cases) {
        // Asking a result that holds a value for its error is undefined, so the test stops here
        // first.
        ASSERT_FALSE(c.result.has_value()) << c.what;
        EXPECT_EQ(c.result.error(), c.error) << c.what;
    }
}

} // namespace
} // namespace orbitcast::switcher
