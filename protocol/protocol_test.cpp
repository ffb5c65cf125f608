/*
 * Pins the wire format of the switcher protocol by comparing encoder output with exact hex strings
 * and then decoding those bytes back. The tests go from the outside in: datagram header, handshake
 * payload, the run of commands inside a payload, then the body of single commands. Many bodies
 * change layout with the protocol version, so encoders and decoders take a version and the cases
 * run on either side of a change. Change commands carry a mask, and their tests check that
 * unmasked fields are neither written, read nor applied. The shared constants hold values with
 * recognisable bytes, so a shifted or swapped field alters the hex.
 */
#include "protocol/protocol.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

// These two versions sit directly on either side of the 2.28 layout change, where bodies gain a
// SuperSource id and the border leaves the art command. A case that passes for both proves that
// the threshold lies exactly between them.
constexpr ProtocolVersion kOld{2, 27};
constexpr ProtocolVersion kNew{2, 28};

// Gives two lowercase digits per byte with single spaces between, no space at either end, and an
// empty string for no bytes. The expected strings in the tests must follow this form exactly,
// since they are compared as text.
std::string hex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : bytes) {
        // The separator goes before each byte but the first, which is why the test is on the
        // output so far and not on an index.
        if (!out.empty())
            out += ' ';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

// Builds a payload holding exactly one command: an 8-byte header (big-endian length, two spare
// bytes, four-character name) and then the body. The length counts the header too, so a 4-byte
// body gives 12.
Bytes command(std::string_view name, ByteView body) {
    Bytes payload;
    appendCommand(payload, name, body);
    return payload;
}

// Each case goes through writePacket and back through readPacket. The first two bytes join flags
// and length: a hello with 8 payload bytes is 2 << 11 | 20 = 0x1014. After them come session id
// (2-3), acknowledged id (4-5), retransmit-from id (6-7), the unused word (8-9) and packet id
// (10-11), high byte first.
TEST(Packet, WritesTheHandshakeBytesAndReadsThemBack) {
    struct Case {
        PacketHeader header;
        Bytes payload;
        std::string bytes;
    };
    // The headers leave length unset on purpose, because writePacket works it out from the
    // payload. The ids 0x8005 and 32767 use the high bits of their fields, so a field cut to too
    // few bits would show.
    const std::vector<Case> cases = {
        {{.flags = flag::kHello, .sessionId = 0x1234, .unused = 0x003a},
         helloPayload({HelloOpcode::Open}),
         "10 14 12 34 00 00 00 00 00 3a 00 00 01 00 00 00 00 00 00 00"},
        {{.flags = flag::kAck, .sessionId = 0x1234}, {}, "80 0c 12 34 00 00 00 00 00 00 00 00"},
        {{.flags = flag::kAck, .sessionId = 0x8005, .ackedId = 32767},
         {},
         "80 0c 80 05 7f ff 00 00 00 00 00 00"},
        {{.flags = flag::kReliable | flag::kRetransmission, .sessionId = 0x8005, .packetId = 0},
         {0xaa},
         "28 0d 80 05 00 00 00 00 00 00 00 00 aa"},
        {{.flags = flag::kRetransmitRequest, .sessionId = 0x8005, .retransmitFromId = 32767},
         {},
         "40 0c 80 05 00 00 7f ff 00 00 00 00"},
    };
    for (const auto& c : cases) {
        const Bytes datagram = writePacket(c.header, c.payload);
        EXPECT_EQ(hex(datagram), c.bytes);
        auto packet = readPacket(datagram);
        // This has to be an ASSERT: the lines below look into the packet, which holds no value
        // when reading failed.
        ASSERT_TRUE(packet.has_value()) << packet.error();
        PacketHeader expected = c.header;
        // The reader reports the length found on the wire, while the header in the case never had
        // one, so it is filled in here before the two are compared as a whole. For the hello it is
        // 12 + 8 = 20.
        expected.length = static_cast<std::uint16_t>(datagram.size());
        EXPECT_EQ(packet->header, expected) << c.bytes;
        EXPECT_EQ(hex(packet->payload), hex(c.payload));
    }
}

TEST(Packet, TheLengthFieldKeepsItsElevenBitsApartFromTheFlags) {
    // Every flag set and a length that uses the top length bit: neither spills into the other.
    Bytes payload(1422 - kHeaderSize, 0x5a);
    // 1422 is 0x58e and needs bit 10, the highest of the eleven length bits, right below the
    // lowest flag bit. Joined with 0x1f << 11 = 0xf800 it gives 0xfd8e. A shift or mask that is
    // off by one would damage either the flags or the length.
    const Bytes datagram = writePacket({.flags = 0x1f, .packetId = 0x7fff}, payload);
    EXPECT_EQ(hex(ByteView(datagram).first(2)), "fd 8e"); // 0x1f << 11 | 1422
    auto packet = readPacket(datagram);
    ASSERT_TRUE(packet.has_value()) << packet.error();
    EXPECT_EQ(packet->header.flags, 0x1f);
    EXPECT_EQ(packet->header.length, 1422);
    EXPECT_EQ(packet->payload.size(), 1410u);
}

// The size that arrived must equal the length field exactly. A longer datagram is refused as well,
// not trimmed to the length it states. The sample is 12 header bytes plus 3 payload bytes, so its
// header says 15.
TEST(Packet, DropsDatagramsWhoseSizeDisagreesWithTheHeader) {
    Bytes datagram = writePacket({.flags = flag::kReliable, .packetId = 1}, Bytes{1, 2, 3});
    struct Case {
        Bytes bytes;
        std::string error;
    };
    Bytes shorter(datagram.begin(), datagram.end() - 1);
    Bytes longer = datagram;
    longer.push_back(0);
    // The first two cases are too short to hold a header, so they must fail on that before the
    // length field is compared. The 11-byte one has a readable length field of 15 and still gets
    // the header message.
    const std::vector<Case> cases = {
        {{}, "datagram of 0 bytes is shorter than the 12-byte header"},
        {Bytes(datagram.begin(), datagram.begin() + 11),
         "datagram of 11 bytes is shorter than the 12-byte header"},
        {shorter, "datagram of 14 bytes says it has 15; dropped"},
        {longer, "datagram of 16 bytes says it has 15; dropped"},
    };
    for (const auto& c : cases) {
        auto packet = readPacket(c.bytes);
        ASSERT_FALSE(packet.has_value()) << hex(c.bytes);
        EXPECT_EQ(packet.error(), c.error);
    }
}

// The hello payload is 8 bytes: opcode at 0 and assigned session at 2-3, high byte first. Leaving
// the session out, as in the Close case, writes zeros there.
TEST(Hello, CarriesTheOpcodeAndTheAssignedSession) {
    auto accepted = readHello(Bytes{0x02, 0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x00});
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_EQ(accepted->opcode, HelloOpcode::Accepted);
    EXPECT_EQ(accepted->assignedSession, 0x17);
    EXPECT_EQ(hex(helloPayload({HelloOpcode::Accepted, 0x0123})), "02 00 01 23 00 00 00 00");
    EXPECT_EQ(hex(helloPayload({HelloOpcode::Close})), "04 00 00 00 00 00 00 00");

    // The opcode here is a valid one, so the error shows that the size is judged on its own. The
    // next two payloads have the right size and fail on the opcode, just below and just above the
    // accepted values tested here.
    EXPECT_EQ(readHello(Bytes{0x02, 0, 0, 0}).error(), "hello payload has 4 bytes; expected 8");
    EXPECT_EQ(readHello(Bytes(8, 0)).error(), "hello opcode 0 is unknown");
    EXPECT_EQ(readHello(Bytes{0x06, 0, 0, 0, 0, 0, 0, 0}).error(), "hello opcode 6 is unknown");
}

// A bad length ends the splitting, since nothing after it says where the next command would start.
// The commands found before it are still returned, and the malformed flag tells the caller that
// the rest was given up.
TEST(Commands, SplitsARunOfCommandsAndStopsAtABadLength) {
    // Two commands of 8 + 4 bytes each, 24 in total. The cases below either append a damaged tail
    // to this run or cut it short.
    Bytes two = command("_ver", encodeVersionCommand({2, 30}));
    appendCommand(two, "InCm", encodeInitComplete());
    // Switchers from 2.30 put values into the two spare bytes; they mean nothing to a reader.
    two[2] = 0x12;
    two[3] = 0x34;

    struct Case {
        std::string what;
        Bytes payload;
        std::vector<std::string> names;
        bool malformed;
    };
    // Copies the good run and adds the tail, so the cases can't affect each other and the two
    // leading commands should come out in each of them.
    auto withTail = [&](Bytes tail) {
        Bytes payload = two;
        payload.insert(payload.end(), tail.begin(), tail.end());
        return payload;
    };
    // A length below 8 can't even cover the command's own header, and 0 would keep a splitter on
    // the same spot for ever. In the past-the-end case the length is 10 with only 9 bytes left. In
    // the truncated case 11 of the first command's 12 bytes are there, so nothing is returned. An
    // empty payload is a valid run of no commands.
    const std::vector<Case> cases = {
        {"empty", {}, {}, false},
        {"two commands", two, {"_ver", "InCm"}, false},
        {"an empty body", command("InCm", {}), {"InCm"}, false},
        {"length below 8", withTail({0x00, 0x07, 0, 0, 'X', 'X', 'X', 'X'}), {"_ver", "InCm"}, true},
        {"length 0", withTail({0x00, 0x00, 0, 0, 'X', 'X', 'X', 'X'}), {"_ver", "InCm"}, true},
        {"past the end", withTail({0x00, 0x0a, 0, 0, 'X', 'X', 'X', 'X', 1}), {"_ver", "InCm"}, true},
        {"a partial header", withTail({0x00, 0x08, 0, 0, 'X'}), {"_ver", "InCm"}, true},
        {"a truncated first command", Bytes(two.begin(), two.begin() + 11), {}, true},
    };
    for (const auto& c : cases) {
        auto list = splitCommands(c.payload);
        std::vector<std::string> names;
        // The names are copied into strings so they can be compared with the expected list in
        // order.
        for (const auto& raw : list.commands)
            names.emplace_back(raw.nameView());
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(list.malformed, c.malformed) << c.what;
    }

    // The spare bytes of the first command were overwritten with 12 34 above. Its body must still
    // be the version, 00 02 00 1e for 2.30, and the second command must still be found at its
    // place.
    auto list = splitCommands(two);
    ASSERT_EQ(list.commands.size(), 2u);
    EXPECT_EQ(hex(list.commands[0].body), "00 02 00 1e");
    EXPECT_EQ(list.commands[1].body.size(), 4u);
}

// The length 0x000c is 8 header bytes plus 4 body bytes, and the mode 27 is 1b in the first body
// byte. The bytes at 2 and 3 are written as zero, even though a reader must put up with other
// values there.
TEST(Commands, AppendWritesTheLengthAndZeroSpareBytes) {
    EXPECT_EQ(hex(command("VidM", encodeVideoMode(27))), "00 0c 00 00 56 69 64 4d 1b 00 00 00");
}

// Checks a whole command, header included: 0x20 = 32 is 8 + 24 bytes. The mask 0x001c has bits 2,
// 3 and 4 for x, y and size. Negative positions are two's complement, so -1234 is 65536 - 1234 =
// 64302 = 0xfb2e.
TEST(BoxChange, MatchesTheKnownBytesFrom228) {
    const BoxChange change{boxfield::kX | boxfield::kY | boxfield::kSize,
                           {.superSource = 0, .box = 1, .x = -1234, .y = 567, .size = 500}};
    const std::string bytes =
        "00 20 00 00 43 53 42 50 00 1c 00 01 00 00 00 00 fb 2e 02 37 01 f4 00 00 00 00 00 00 "
        "00 00 00 00";
    const Bytes payload = command("CSBP", encodeBoxChange(change, kNew));
    EXPECT_EQ(hex(payload), bytes);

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

// From 2.28 the body has 24 bytes and starts with the SuperSource id, then the box. Before that it
// has 20 bytes and starts with the box, and without the padding byte after the enabled flag the
// source moves from offset 4 to offset 2. The 2.32 case shows that the newer layout holds for
// later versions too.
TEST(BoxState, PutsEachFieldAtItsOffsetInBothLayouts) {
    struct Case {
        ProtocolVersion version;
        std::string body;
    };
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
        // The older body has no room for the id, so the 1 in kEveryField is lost when encoding and
        // the decoder reports 0. Only the expectation is changed; the other fields must come back
        // unaltered.
        if (c.version < kVersionWithSuperSourceIds)
            expected.superSource = 0;
        EXPECT_EQ(*decoded, expected) << c.version.minor;
    }
}

TEST(BoxState, IgnoresGarbageInPadding) {
    Bytes body = encodeBoxState(kEveryField, kNew);
    // In the 24-byte layout offset 3 follows the enabled flag, 13 follows the cropped flag, and 22
    // and 23 end the body. Comparing the whole decoded state catches a flag read as two bytes,
    // which would take in the padding.
    for (std::size_t pad : {3, 13, 22, 23})
        body[pad] = 0xee;
    EXPECT_EQ(decodeBoxState(body, kNew).value(), kEveryField);
    Bytes old = encodeBoxState(kEveryField, kOld);
    // In the 20-byte layout the cropped flag is at 10, so its padding byte is at 11. The crop
    // values then run up to the end of the body.
    old[11] = 0xee;
    BoxState expected = kEveryField;
    expected.superSource = 0; // the older layout has no SuperSource id
    EXPECT_EQ(decodeBoxState(old, kOld).value(), expected);
}

// Changes are 24 bytes in both layouts, so the size can't reveal a mix-up and the version passed
// in decides how a body is read. From 2.28 the SuperSource id is at 2 and the box at 3; before,
// the box is at 2. The ids are written whatever the mask says, because they tell which box is
// meant.
TEST(BoxChange, WritesOnlyMaskedFieldsInBothLayouts) {
    struct Case {
        ProtocolVersion version;
        std::uint16_t mask;
        std::string body;
    };
    // The first two bytes are the mask, high byte first: cropped (bit 5) with crop right (bit 9)
    // is 0x0220, and crop top (bit 6) with crop left (bit 8) is 0x0140. A masked field stays at
    // its usual offset and the unmasked ones are written as zero, so fields never move up to fill
    // a gap.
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
        // Both states start from the decoded ids and then take the change, once from the wire and
        // once from the original values. For 2.27 the original has SuperSource 1 and the decoded
        // change has 0, so they can only match if applyBoxChange leaves the id alone.
        BoxState viaBody{.superSource = decoded->values.superSource, .box = decoded->values.box};
        BoxState viaValues = viaBody;
        applyBoxChange(viaBody, *decoded);
        applyBoxChange(viaValues, {c.mask, kEveryField});
        EXPECT_EQ(viaBody, viaValues) << c.version.minor << " mask " << c.mask;
        EXPECT_EQ(decoded->values.box, 3);
        EXPECT_EQ(decoded->values.superSource, c.version < kVersionWithSuperSourceIds ? 0 : 1);
    }
}

// The mask, not the content of the bytes, decides which fields count. The body is encoded with
// every field filled, and then its mask is cut down to x alone.
TEST(BoxChange, ReadsNothingOutsideTheMask) {
    Bytes body = encodeBoxChange({boxfield::kAll, kEveryField}, kNew);
    body[0] = 0; // the sender changed only x, but left the other fields filled
    body[1] = boxfield::kX;
    auto decoded = decodeBoxChange(body, kNew);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    BoxState box{.source = 7, .x = 0, .size = 250};
    applyBoxChange(box, *decoded);
    EXPECT_EQ(box, (BoxState{.source = 7, .x = -4800, .size = 250}));
    // The body still holds 1000 for the size. The decoder must leave the default there, so that
    // code reading the values without looking at the mask doesn't get a number that was never
    // meant.
    EXPECT_EQ(decoded->values.size, BoxState{}.size);
}

// Art and border values whose bytes are distinct, so a field at the wrong offset shows.
const ArtState kEveryArt{.superSource = 1,
                         .fillSource = 0x0bb8, // 3000
                         .cutSource = 0x0bc3,  // 3011
                         .placement = 1,
                         .preMultiplied = true,
                         .clip = 0x03e8, // 1000
                         .gain = 0x0102,
                         .invertKey = true};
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

// Takes its argument by value, so the shared constants keep their id. The result is what can come
// back from a body without a SuperSource id.
ArtState withoutId(ArtState art) {
    art.superSource = 0;
    return art;
}

BorderState withoutId(BorderState border) {
    border.superSource = 0;
    return border;
}

// The 2.28 body has 16 bytes and holds art only; the older one has 32, with 11 bytes of art
// followed at once by the border. The same input goes to each version, so the border is dropped
// without an error from 2.28 on. There the decoder gives nullopt, which differs from a border
// whose fields are all zero.
TEST(SuperSourceProperties, PutsEachFieldAtItsOffsetInBothLayouts) {
    struct Case {
        ProtocolVersion version;
        std::string body;
        SuperSourceProperties decoded;
    };
    const std::vector<Case> cases = {
        {kNew, "01 00 0b b8 0b c3 01 01 03 e8 01 02 01 00 00 00", {kEveryArt, std::nullopt}},
        {{2, 32}, "01 00 0b b8 0b c3 01 01 03 e8 01 02 01 00 00 00", {kEveryArt, std::nullopt}},
        // Before 2.28 the border follows the art in the same body, and neither has a SuperSource id.
        {kOld,
         "0b b8 0b c3 01 01 03 e8 01 02 01 01 03 00 06 40 02 03 64 21 42 55 0e 0f 03 04 05 06 07 08 5a 00",
         {withoutId(kEveryArt), withoutId(kEveryBorder)}},
    };
    for (const auto& c : cases) {
        const Bytes body = encodeSuperSourceProperties({kEveryArt, kEveryBorder}, c.version);
        EXPECT_EQ(hex(body), c.body) << c.version.minor;
        auto decoded = decodeSuperSourceProperties(body, c.version);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, c.decoded) << c.version.minor;
    }
    // An older body written without a border carries a border of zeros.
    EXPECT_EQ(decodeSuperSourceProperties(encodeSuperSourceProperties({kEveryArt}, kOld), kOld)->border,
              BorderState{});
}

// A SuperSource border sends its widths as plain hundredths, so 1600 is 0x0640. A box border
// scales them to the full 16 bits, so 1600 is ffff and 1234 is 50543.87, rounded to 50544 =
// 0xc570. The two conversions must not be swapped, although both fields have two bytes.
TEST(Borders, PutEachFieldAtItsOffset) {
    const Bytes border = encodeBorderState(kEveryBorder);
    EXPECT_EQ(hex(border), "01 01 03 00 06 40 02 03 64 21 42 55 0e 0f 03 04 05 06 07 08 5a 00 00 00");
    EXPECT_EQ(decodeBorderState(border).value(), kEveryBorder);

    const Bytes boxBorder = encodeBoxBorderState(kEveryBoxBorder);
    EXPECT_EQ(hex(boxBorder), "01 03 01 00 ff ff 00 29 80 00 40 00 c5 70 00 00 0e 0f 03 04 05 06 00 00");
    EXPECT_EQ(decodeBoxBorderState(boxBorder).value(), kEveryBoxBorder);
}

// Checks the scale in each direction at the points where rounding turns, then the round trip, then
// that decoders of both the state and the change use it.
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
        // Values above 1600 are held at 65535. Without that limit 1601 would scale to about 65576,
        // which doesn't fit 16 bits and would wrap round to a very small width.
        EXPECT_EQ(boxBorderWidthToWire(c.hundredths), c.raw) << c.hundredths;
    }
    // Every width in hundredths survives the wire.
    for (std::uint16_t v = 0; v <= 1600; ++v) {
        // One hundredth is about 41 raw steps, and rounding to the wire is off by at most half a
        // step, so the way back lands on the same value. The opposite trip is not exact: raw 20
        // reads as 0 and would be sent again as 0.
        ASSERT_EQ(boxBorderWidthFromWire(boxBorderWidthToWire(v)), v);
    }
    // What a switcher sends reads the same in the state and in a change.
    Bytes state(24, 0);
    // The outer vertical width is at offset 4 in the state but at 6 in the change, where two mask
    // bytes come first.
    state[4] = 0x12;
    state[5] = 0x34;
    Bytes change(24, 0);
    // The mask is high byte first and this bit lies in the low byte, hence index 1. Without the
    // bit the decoder would skip the width and give the default.
    change[1] = boxborderfield::kOuterVertical;
    change[6] = 0x12;
    change[7] = 0x34;
    EXPECT_EQ(decodeBoxBorderState(state)->outerVertical, 114); // 0x1234 * 1600 / 65535 = 113.78
    EXPECT_EQ(decodeBoxBorderChange(change)->values.outerVertical, 114);
}

// Puts 0xee into the padding bytes of each body and expects the decoded values unchanged. The
// offsets differ from body to body, so each list of padding bytes has to be kept in step with its
// layout.
TEST(ArtAndBorders, IgnoreGarbageInPadding) {
    Bytes art = encodeSuperSourceProperties({kEveryArt}, kNew);
    for (std::size_t pad : {1, 13, 14, 15})
        art[pad] = 0xee;
    EXPECT_EQ(decodeSuperSourceProperties(art, kNew)->art, kEveryArt);

    Bytes old = encodeSuperSourceProperties({kEveryArt, kEveryBorder}, kOld);
    // In the older joint body the border starts at 11 with its enabled flag, then bevel at 12.
    // That puts the padding at 13, before the outer width, and at 31, after the light source
    // altitude.
    old[13] = 0xee;
    old[31] = 0xee;
    EXPECT_EQ(decodeSuperSourceProperties(old, kOld).value(),
              (SuperSourceProperties{withoutId(kEveryArt), withoutId(kEveryBorder)}));

    Bytes border = encodeBorderState(kEveryBorder);
    for (std::size_t pad : {3, 21, 22, 23})
        border[pad] = 0xee;
    EXPECT_EQ(decodeBorderState(border).value(), kEveryBorder);

    Bytes boxBorder = encodeBoxBorderState(kEveryBoxBorder);
    for (std::size_t pad : {3, 22, 23})
        boxBorder[pad] = 0xee;
    EXPECT_EQ(decodeBoxBorderState(boxBorder).value(), kEveryBoxBorder);

    Bytes change = encodeBoxBorderChange({boxborderfield::kAll, kEveryBoxBorder});
    // With the mask in front, the enabled flag is at 4 and its padding at 5. This body has no
    // padding at the end, since luma fills the last two bytes.
    change[5] = 0xee;
    EXPECT_EQ(decodeBoxBorderChange(change)->values, kEveryBoxBorder);
    // The one-byte mask takes offset 0 and the SuperSource id moves to 1, which is padding in the
    // state body. The fields from 2 on therefore have the same offsets in both, and so does the
    // padding at 13 to 15.
    Bytes artChange = encodeSuperSourcePropertiesChange({{artfield::kAll, kEveryArt}}, kNew);
    for (std::size_t pad : {13, 14, 15})
        artChange[pad] = 0xee;
    EXPECT_EQ(decodeSuperSourcePropertiesChange(artChange, kNew)->art.values, kEveryArt);
    Bytes borderChange = encodeBorderChange({borderfield::kAll, kEveryBorder});
    for (std::size_t pad : {5, 23})
        borderChange[pad] = 0xee;
    EXPECT_EQ(decodeBorderChange(borderChange)->values, kEveryBorder);
}

TEST(ArtChange, WritesOnlyMaskedFieldsInBothLayouts) {
    struct Case {
        ProtocolVersion version;
        std::uint8_t artMask;
        std::uint16_t borderMask;
        std::string body;
    };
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
        // One flag serves for the id checks as well as the border checks, as the id and the
        // separate border both come with 2.28 in these cases.
        const bool old = c.version < kVersionWithSeparateBorder;
        EXPECT_EQ(decoded->art.mask, c.artMask);
        EXPECT_EQ(decoded->border.mask, old ? c.borderMask : 0);
        EXPECT_EQ(decoded->art.values.superSource, old ? 0 : 1);
        ArtState art;
        // For 2.27 the decoded change has id 0 while the original has 1, so equal results mean
        // that applying a change doesn't copy the id.
        applyArtChange(art, decoded->art);
        ArtState viaValues;
        applyArtChange(viaValues, change.art);
        EXPECT_EQ(art, viaValues);
        BorderState border;
        applyBorderChange(border, decoded->border);
        BorderState borderViaValues;
        // For newer versions the expected border stays at its defaults. The decoded border change
        // has an empty mask there, so applying it must do nothing, even when the original change
        // had border bits set.
        if (old)
            applyBorderChange(borderViaValues, change.border);
        EXPECT_EQ(border, borderViaValues);
    }
}

// The separate border command has a two-byte mask that starts at bit 0, unlike the older joint
// mask. Inner softness (5), bevel position (7), saturation (9) and light source direction (11)
// give 0x0aa0. The SuperSource id at offset 2 is written for each mask.
TEST(BorderChange, WritesOnlyMaskedFields) {
    struct Case {
        std::uint16_t mask;
        std::string body;
    };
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
        // Both states start with the id the change is for. Any difference afterwards then comes
        // from a masked field that was encoded, decoded or applied wrongly.
        BorderState viaBody{.superSource = 1}, viaValues{.superSource = 1};
        applyBorderChange(viaBody, *decoded);
        applyBorderChange(viaValues, {c.mask, kEveryBorder});
        EXPECT_EQ(viaBody, viaValues) << c.mask;
        EXPECT_EQ(decoded->values.superSource, 1);
    }
}

// Outer horizontal (bit 2), inner top (5) and luma (9) give the mask 0x0224. The widths are scaled
// here as in the state body, so a width of 1 is written as 00 29.
TEST(BoxBorderChange, WritesOnlyMaskedFields) {
    struct Case {
        std::uint16_t mask;
        std::string body;
    };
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
        // The second state is copied from the first before any change is applied, which the order
        // within the declaration guarantees.
        BoxBorderState viaBody{.superSource = 1, .box = 3}, viaValues = viaBody;
        applyBoxBorderChange(viaBody, *decoded);
        applyBoxBorderChange(viaValues, {c.mask, kEveryBoxBorder});
        EXPECT_EQ(viaBody, viaValues) << c.mask;
    }
}

// Encodes bodies with every field filled and then rewrites only their mask bytes. The decoded
// values must hold the masked field and the ids, with defaults elsewhere.
TEST(ArtAndBorderChanges, ReadNothingOutsideTheMask) {
    // Each sender changed one field but left the others filled.
    Bytes art = encodeSuperSourcePropertiesChange({{artfield::kAll, kEveryArt}}, kNew);
    art[0] = artfield::kClip;
    auto artChange = decodeSuperSourcePropertiesChange(art, kNew).value();
    EXPECT_EQ(artChange.art.values, (ArtState{.superSource = 1, .clip = 1000}));

    Bytes old = encodeSuperSourcePropertiesChange(
        {{artfield::kAll, kEveryArt}, {borderfield::kAll, kEveryBorder}}, kOld);
    // Clears the whole 4-byte joint mask. Setting 0x02 in its third byte then gives 0x00000200,
    // which is bit 9, or bit 2 once the 7 art bits are taken off. The decoded border mask must be
    // in that lower numbering, the same that the separate command uses.
    std::fill(old.begin(), old.begin() + 4, 0);
    old[2] = 0x02; // bit 9: outer width
    auto oldChange = decodeSuperSourcePropertiesChange(old, kOld).value();
    EXPECT_EQ(oldChange.art.mask, 0);
    EXPECT_EQ(oldChange.art.values, ArtState{});
    EXPECT_EQ(oldChange.border.mask, borderfield::kOuterWidth);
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
    // The change has id 0 and defaults in its other fields. Since only hue is in the mask, the
    // current state must keep its id of 1 and its remaining border values.
    applyBorderChange(current, {borderfield::kHue, BorderState{.hue = 100}});
    BorderState expected = kEveryBorder;
    expected.hue = 100;
    EXPECT_EQ(current, expected);
}

// appendSuperSourceChanges picks the commands from the version: one `CSSc` with both parts before
// 2.28, and `CSSc` followed by `CSBd` from then on. A part with an empty mask causes no command,
// so a border change alone sends just `CSBd` on newer versions, and two empty changes send
// nothing.
TEST(ArtAndBorderChanges, GoInTheCommandsOfTheVersion) {
    const ArtChange art{artfield::kClip, kEveryArt};
    const BorderChange border{borderfield::kHue, kEveryBorder};
    // The names are copied into strings, so the returned list doesn't depend on the payload or on
    // the split result, which ends with the loop.
    const auto names = [](const Bytes& payload) {
        std::vector<std::string> out;
        for (const auto& raw : splitCommands(payload).commands)
            out.emplace_back(raw.nameView());
        return out;
    };
    struct Case {
        ProtocolVersion version;
        ArtChange art;
        BorderChange border;
        std::vector<std::string> names;
    };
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
        Bytes payload;
        appendSuperSourceChanges(payload, c.art, c.border, c.version);
        EXPECT_EQ(names(payload), c.names) << c.version.minor;
    }
    // The names alone don't show that the values went into the right command, so the bodies are
    // decoded as well. On 2.27 both values must come from the one body; on 2.28 the border comes
    // from the second command and has its own id.
    Bytes old;
    appendSuperSourceChanges(old, art, border, kOld);
    auto oldChange = decodeSuperSourcePropertiesChange(splitCommands(old).commands.at(0).body, kOld).value();
    EXPECT_EQ(oldChange.art.values.clip, 1000);
    EXPECT_EQ(oldChange.border.values.hue, 3599);
    Bytes newer;
    appendSuperSourceChanges(newer, art, border, kNew);
    const auto commands = splitCommands(newer).commands;
    EXPECT_EQ(decodeSuperSourcePropertiesChange(commands.at(0).body, kNew)->art.values.clip, 1000);
    EXPECT_EQ(decodeBorderChange(commands.at(1).body)->values.hue, 3599);
    EXPECT_EQ(decodeBorderChange(commands.at(1).body)->values.superSource, 1);
}

// Encodes and decodes with the same version, from 2.22 up to 2.32, so that a layout change made in
// only one direction fails. This can't catch a field that both sides misplace in the same way,
// which is what the hex tests are for.
TEST(Commands, RoundTripInBothVersions) {
    const Topology topology{.mixEffects = 2,
                            .sources = 41,
                            .downstreamKeyers = 2,
                            .auxiliaries = 6,
                            .mixMinusOutputs = 4,
                            .mediaPlayers = 2,
                            .multiviewers = 1,
                            .superSources = 2};
    const InputProperties input{.id = 6000,
                                .longName = "SuperSource",
                                .shortName = "SSrc",
                                .namesAreDefault = false,
                                .externalPorts = 0x0001,
                                .portType = 0x0100,
                                .internalType = 6,
                                .availability = 0x1b,
                                .mixEffectAvailability = 0x03};
    for (ProtocolVersion version : {ProtocolVersion{2, 22}, kOld, kNew, ProtocolVersion{2, 29},
                                    ProtocolVersion{2, 30}, ProtocolVersion{2, 32}}) {
        SCOPED_TRACE(std::to_string(version.major) + "." + std::to_string(version.minor));
        EXPECT_EQ(decodeVersionCommand(encodeVersionCommand(version)).value(), version);

        auto top = decodeTopology(encodeTopology(topology, version), version).value();
        EXPECT_EQ(top.superSources, 2);
        EXPECT_EQ(top.sources, 41);
        EXPECT_EQ(top.mediaPlayers, 2);
        // Older bodies have no multiviewer count. The value 1 is lost when encoding and must read
        // as 0, not as a byte that belongs to another count.
        EXPECT_EQ(top.multiviewers, version >= kVersionWithMultiviewerCount ? 1 : 0);

        // The id can only be 1 where the body has room for it; before 2.28 the test has to use 0
        // to get back what it put in. Both branches are spelled as std::uint8_t because a
        // conditional of plain ints would be a narrowing conversion inside the braces.
        const SuperSourceConfig config{
            version >= kVersionWithSuperSourceIds ? std::uint8_t{1} : std::uint8_t{0}, 4};
        auto ssc = decodeSuperSourceConfig(encodeSuperSourceConfig(config, version), version).value();
        EXPECT_EQ(ssc.superSource, config.superSource);
        EXPECT_EQ(ssc.boxCount, 4);

        auto in = decodeInputProperties(encodeInputProperties(input)).value();
        EXPECT_EQ(in.id, input.id);
        EXPECT_EQ(in.longName, input.longName);
        EXPECT_EQ(in.shortName, input.shortName);
        EXPECT_EQ(in.namesAreDefault, false);
        EXPECT_EQ(in.externalPorts, 1);
        EXPECT_EQ(in.portType, 0x0100);
        EXPECT_EQ(in.internalType, 6);
        // Looks only at the bits of the constant, so other bits set in 0x1b don't matter to this
        // check.
        EXPECT_EQ(in.availability & kAvailableForSuperSourceBox, kAvailableForSuperSourceBox);
        EXPECT_EQ(in.mixEffectAvailability, 3);
    }
    EXPECT_EQ(decodeVideoMode(encodeVideoMode(27)).value(), 27);
    auto product = decodeProductInfo(encodeProductInfo({"Studio Switcher 4K", 14})).value();
    EXPECT_EQ(product.name, "Studio Switcher 4K");
    EXPECT_EQ(product.model, 14);
}

// The SuperSource count is at offset 10 up to 2.29 and at 11 from 2.30, and the shortest body
// grows from 20 to 24 bytes.
TEST(Topology, MovesTheSuperSourceCountFrom230) {
    EXPECT_EQ(hex(encodeTopology({.mixEffects = 1, .sources = 8, .superSources = 1}, {2, 29})),
              "01 08 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(
        hex(encodeTopology({.mixEffects = 1, .sources = 8, .multiviewers = 1, .superSources = 2}, {2, 30})),
        "01 08 00 00 00 00 01 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00");
    // Switchers of one version send bodies of more than one size; the counts read are in all of them.
    Bytes older(24, 0);
    // This 2.27 body has 24 bytes instead of 20. The offset must follow from the version, not from
    // the size, or the count would be looked for at 11.
    older[10] = 1;
    EXPECT_EQ(decodeTopology(older, {2, 27}).value().superSources, 1);
    Bytes newer(28, 0);
    // The 9 is a decoy at the older offset. A decoder that still read there would report 9
    // SuperSources instead of 2.
    newer[10] = 9;
    newer[11] = 2;
    EXPECT_EQ(decodeTopology(newer, {2, 31}).value().superSources, 2);
}

// Both layouts are 4 bytes, so a wrong version isn't caught by the size check. Reading the newer
// body as the older one would give 1 box, which is really the SuperSource id.
TEST(SuperSourceConfig, HasTheBoxCountFirstBefore228) {
    EXPECT_EQ(hex(encodeSuperSourceConfig({0, 4}, kOld)), "04 00 00 00");
    EXPECT_EQ(hex(encodeSuperSourceConfig({1, 4}, kNew)), "01 00 04 00");
}

// Name fields have a fixed width: 40 bytes for the product, 20 for a long input name and 4 for a
// short one. A reader stops at the first NUL or at the end of the field, whichever comes first.
TEST(Names, EndAtTheFirstNulAndIgnoreWhatFollows) {
    Bytes pin = encodeProductInfo({"Mini", 3});
    // "Mini" takes offsets 0 to 3 and its NUL is at 4, so the filling starts right behind it and
    // stops before the model at 40.
    std::fill(pin.begin() + 5, pin.begin() + 40, 'Z');
    EXPECT_EQ(decodeProductInfo(pin).value().name, "Mini");

    // Here the 40 name bytes hold no NUL. The reader must stop at the field's edge and not run on
    // into the model byte or the bytes after it.
    Bytes full(44, 'A');
    full[40] = 9;
    EXPECT_EQ(decodeProductInfo(full).value().name, std::string(40, 'A'));

    Bytes inpr = encodeInputProperties({.id = 1, .longName = "Cam", .shortName = "C1"});
    // The long name starts at 2, so "Cam" ends with its NUL at 5 and the filling covers the rest
    // of the field up to 21. The short name is at 22 to 25, where "C1" leaves its NUL at 24 and
    // one spare byte at 25.
    std::fill(inpr.begin() + 6, inpr.begin() + 22, 'x');
    inpr[25] = 'y';
    auto input = decodeInputProperties(inpr).value();
    EXPECT_EQ(input.longName, "Cam");
    EXPECT_EQ(input.shortName, "C1");

    // A four-character short name fills its field with no NUL; the long name keeps one.
    auto longest =
        decodeInputProperties(
            encodeInputProperties({.id = 2, .longName = "A camera name too long", .shortName = "CAM2X"}))
            .value();
    // "CAM2X" is cut to the 4 bytes of the field. The long name is cut to 19 characters, because
    // the last of its 20 bytes is kept for the NUL.
    EXPECT_EQ(longest.shortName, "CAM2");
    EXPECT_EQ(longest.longName, "A camera name too l");
}

// Sizes are matched exactly, apart from `_top`, which accepts a range. Where the size depends on
// the version, the message names that version. Several cases give a decoder the size that is right
// for the other layout, so that a body isn't read with shifted fields.
TEST(Commands, RefuseBodiesOfTheWrongSize) {
    struct Case {
        std::string what;
        Decoded<bool> result;
        std::string error;
    };
    auto sized = [](std::size_t size) { return Bytes(size, 0); };
    // The decoders return different value types, so each result is reduced to success or its error
    // text. That lets one table hold them all.
    auto ok = [](auto decoded) -> Decoded<bool> {
        if (!decoded)
            return std::unexpected(decoded.error());
        return true;
    };
    const std::vector<Case> cases = {
        {"_ver", ok(decodeVersionCommand(sized(3))), "_ver body has 3 bytes; expected 4"},
        {"_pin", ok(decodeProductInfo(sized(45))), "_pin body has 45 bytes; expected 44"},
        {"VidM", ok(decodeVideoMode(sized(0))), "VidM body has 0 bytes; expected 4"},
        {"InPr", ok(decodeInputProperties(sized(35))), "InPr body has 35 bytes; expected 36"},
        {"_SSC", ok(decodeSuperSourceConfig(sized(2), kNew)),
         "_SSC body has 2 bytes; protocol 2.28 expects 4"},
        {"_top old", ok(decodeTopology(sized(19), kOld)),
         "_top body has 19 bytes; protocol 2.27 expects 20 to 28"},
        {"_top new", ok(decodeTopology(sized(20), {2, 30})),
         "_top body has 20 bytes; protocol 2.30 expects 24 to 28"},
        {"_top long", ok(decodeTopology(sized(29), {2, 30})),
         "_top body has 29 bytes; protocol 2.30 expects 24 to 28"},
        {"SSBP new given old", ok(decodeBoxState(sized(20), kNew)),
         "SSBP body has 20 bytes; protocol 2.28 expects 24"},
        {"SSBP old given new", ok(decodeBoxState(sized(24), kOld)),
         "SSBP body has 24 bytes; protocol 2.27 expects 20"},
        {"CSBP short", ok(decodeBoxChange(sized(23), kNew)),
         "CSBP body has 23 bytes; protocol 2.28 expects 24"},
        {"CSBP long", ok(decodeBoxChange(sized(25), kOld)),
         "CSBP body has 25 bytes; protocol 2.27 expects 24"},
        {"SSrc new given old", ok(decodeSuperSourceProperties(sized(32), kNew)),
         "SSrc body has 32 bytes; protocol 2.28 expects 16"},
        {"SSrc old given new", ok(decodeSuperSourceProperties(sized(16), kOld)),
         "SSrc body has 16 bytes; protocol 2.27 expects 32"},
        {"SSBd", ok(decodeBorderState(sized(20))), "SSBd body has 20 bytes; expected 24"},
        {"SSSB", ok(decodeBoxBorderState(sized(25))), "SSSB body has 25 bytes; expected 24"},
        {"CSSc new given old", ok(decodeSuperSourcePropertiesChange(sized(36), kNew)),
         "CSSc body has 36 bytes; protocol 2.28 expects 16"},
        {"CSSc old given new", ok(decodeSuperSourcePropertiesChange(sized(16), kOld)),
         "CSSc body has 16 bytes; protocol 2.27 expects 36"},
        {"CSBd", ok(decodeBorderChange(sized(23))), "CSBd body has 23 bytes; expected 24"},
        {"CSSB", ok(decodeBoxBorderChange(sized(0))), "CSSB body has 0 bytes; expected 24"},
    };
    for (const auto& c : cases) {
        // Must stop the test when a decoder accepts the body, because there is no error text to
        // read in the next line then.
        ASSERT_FALSE(c.result.has_value()) << c.what;
        EXPECT_EQ(c.result.error(), c.error) << c.what;
    }
}

} // namespace
} // namespace orbitcast::switcher
