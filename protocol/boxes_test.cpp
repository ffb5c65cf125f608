/*
 * Checks box states and box changes both as bytes and as values: fields are encoded, compared with
 * literal hex, decoded and compared again. Bodies from kVersionWithSuperSourceIds on carry a
 * SuperSource id in front of the box number; older bodies have none, and decoding them gives id 0.
 * The change tests also apply the decoded change to a BoxState, because its values count only
 * together with its mask.
 */
#include "protocol/boxes.hpp"
#include "protocol/testing/bytes.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

TEST(BoxChange, MatchesTheKnownBytesFrom228) {
    const BoxChange change{boxfield::kX | boxfield::kY | boxfield::kSize,
                           {.superSource = 0, .box = 1, .x = -1234, .y = 567, .size = 500}};
    // The length 00 20 is 32: the 8-byte header plus a 24-byte body. The body starts with mask 00
    // 1c, then SuperSource 0 and box 1; x is fb 2e, since 65536 - 1234 = 64302 = 0xfb2e.
    const std::string bytes =
        "00 20 00 00 43 53 42 50 00 1c 00 01 00 00 00 00 fb 2e 02 37 01 f4 00 00 00 00 00 00 "
        "00 00 00 00";
    const Bytes payload = command("CSBP", encodeBoxChange(change, kNew));
    EXPECT_EQ(hex(payload), bytes);

    // The split bodies are views into payload, so payload has to stay alive while list is used.
    auto list = splitCommands(payload);
    ASSERT_EQ(list.commands.size(), 1u);
    auto decoded = decodeBoxChange(list.commands[0].body, kNew);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->mask, 0x1c);
    EXPECT_EQ(decoded->values.box, 1);
    EXPECT_EQ(decoded->values.x, -1234);
    EXPECT_EQ(decoded->values.y, 567);
    EXPECT_EQ(decoded->values.size, 500);
}

// Every field set to a value whose bytes are distinct, so a field at the wrong offset shows.
const BoxState kEveryField{.superSource = 1,
                           .box = 3,
                           .enabled = true,
                           .source = 0x0bb8, // 3000
                           .x = -4800,
                           .y = 3400,
                           .size = 1000,
                           .cropped = true,
                           .cropTop = 0x0102,
                           .cropBottom = 0x0304,
                           .cropLeft = 0x0506,
                           .cropRight = 0x7d00};

TEST(BoxState, PutsEachFieldAtItsOffsetInBothLayouts) {
    struct Case {
        ProtocolVersion version;
        std::string body;
    };
    // The older body lacks the id and the spare byte after enabled, so source moves from offset 4
    // to 2. It also ends without two spare bytes: 24 - 4 = 20. The 2.32 case shows that a later
    // version keeps the 2.28 layout.
    const std::vector<Case> cases = {
        {kNew, "01 03 01 00 0b b8 ed 40 0d 48 03 e8 01 00 01 02 03 04 05 06 7d 00 00 00"},
        {{2, 32}, "01 03 01 00 0b b8 ed 40 0d 48 03 e8 01 00 01 02 03 04 05 06 7d 00 00 00"},
        {kOld, "03 01 0b b8 ed 40 0d 48 03 e8 01 00 01 02 03 04 05 06 7d 00"},
    };
    for (const auto& c : cases) {
        const Bytes body = encodeBoxState(kEveryField, c.version);
        EXPECT_EQ(hex(body), c.body) << c.version.minor;
        auto decoded = decodeBoxState(body, c.version);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        BoxState expected = kEveryField;
        if (c.version < kVersionWithSuperSourceIds) {
            expected.superSource = 0;
        }
        EXPECT_EQ(*decoded, expected) << c.version.minor;
    }
}

TEST(BoxState, IgnoresGarbageInPadding) {
    Bytes body = encodeBoxState(kEveryField, kNew);
    // Offsets 3 and 13 follow the one-byte flags enabled and cropped; 22 and 23 fill the body up
    // to 24 bytes. The older layout has one such byte, 11, after cropped.
    for (std::size_t pad : {3, 13, 22, 23}) {
        body[pad] = 0xee;
    }
    EXPECT_EQ(decodeBoxState(body, kNew).value(), kEveryField);
    Bytes old = encodeBoxState(kEveryField, kOld);
    old[11] = 0xee;
    BoxState expected = kEveryField;
    expected.superSource = 0; // the older layout has no SuperSource id
    EXPECT_EQ(decodeBoxState(old, kOld).value(), expected);
}

TEST(BoxChange, WritesOnlyMaskedFieldsInBothLayouts) {
    struct Case {
        ProtocolVersion version;
        std::uint16_t mask;
        std::string body;
    };
    // Both layouts take 24 bytes here, as the older one ends with two spare bytes. Unmasked fields
    // are written as zero, but the box number is written whatever the mask, and so is the id where
    // there is one. kCropTop | kCropLeft is 0x40 + 0x100 = 0x140.
    const std::vector<Case> cases = {
        {kNew, boxfield::kAll, "03 ff 01 03 01 00 0b b8 ed 40 0d 48 03 e8 01 00 01 02 03 04 05 06 7d 00"},
        {kOld, boxfield::kAll, "03 ff 03 01 0b b8 ed 40 0d 48 03 e8 01 00 01 02 03 04 05 06 7d 00 00 00"},
        {kNew, boxfield::kEnabled, "00 01 01 03 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {kOld, boxfield::kSource, "00 02 03 00 0b b8 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {kNew, boxfield::kCropRight | boxfield::kCropped,
         "02 20 01 03 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 7d 00"},
        {kOld, boxfield::kCropTop | boxfield::kCropLeft,
         "01 40 03 00 00 00 00 00 00 00 00 00 00 00 01 02 00 00 05 06 00 00 00 00"},
    };
    for (const auto& c : cases) {
        const Bytes body = encodeBoxChange({c.mask, kEveryField}, c.version);
        EXPECT_EQ(hex(body), c.body) << c.version.minor << " mask " << c.mask;
        auto decoded = decodeBoxChange(body, c.version);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->mask, c.mask);
        // Both boxes start with the decoded ids, so the comparison turns on the masked fields. It
        // also needs applyBoxChange to leave the ids alone: in the older layout the decoded
        // SuperSource is 0 while kEveryField has 1.
        BoxState viaBody{.superSource = decoded->values.superSource, .box = decoded->values.box};
        BoxState viaValues = viaBody;
        applyBoxChange(viaBody, *decoded);
        applyBoxChange(viaValues, {c.mask, kEveryField});
        EXPECT_EQ(viaBody, viaValues) << c.version.minor << " mask " << c.mask;
        EXPECT_EQ(decoded->values.box, 3);
        EXPECT_EQ(decoded->values.superSource, c.version < kVersionWithSuperSourceIds ? 0 : 1);
    }
}

TEST(BoxChange, ReadsNothingOutsideTheMask) {
    Bytes body = encodeBoxChange({boxfield::kAll, kEveryField}, kNew);
    body[0] = 0; // the sender changed only x, but left the other fields filled
    body[1] = boxfield::kX;
    auto decoded = decodeBoxChange(body, kNew);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    BoxState box{.source = 7, .x = 0, .size = 250};
    applyBoxChange(box, *decoded);
    EXPECT_EQ(box, (BoxState{.source = 7, .x = -4800, .size = 250}));
    // Decoding leaves an unmasked field at its default, not at the 1000 that the body holds.
    EXPECT_EQ(decoded->values.size, BoxState{}.size);
}

TEST(BoxCommands, RefuseBodiesOfTheWrongSize) {
    const std::vector<SizeCase> cases = {
        {"SSBP new given old", succeeded(decodeBoxState(sized(20), kNew)),
         "SSBP body has 20 bytes; protocol 2.28 expects 24"},
        {"SSBP old given new", succeeded(decodeBoxState(sized(24), kOld)),
         "SSBP body has 24 bytes; protocol 2.27 expects 20"},
        {"CSBP short", succeeded(decodeBoxChange(sized(23), kNew)),
         "CSBP body has 23 bytes; protocol 2.28 expects 24"},
        {"CSBP long", succeeded(decodeBoxChange(sized(25), kOld)),
         "CSBP body has 25 bytes; protocol 2.27 expects 24"},
    };
    for (const auto& c : cases) {
        // ASSERT rather than EXPECT, because error() may only be called on a result that holds no
        // value.
        ASSERT_FALSE(c.result.has_value()) << c.what;
        EXPECT_EQ(c.result.error(), c.error) << c.what;
    }
}

} // namespace
} // namespace orbitcast::switcher
