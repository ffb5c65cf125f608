/*
 * Checks the switcher protocol in both directions: values are encoded and compared with bytes
 * written out as hex text, then decoded and compared with the values that went in. Packets and
 * hellos come first, then the splitting of a payload into commands, then the bodies of single
 * commands. Where a layout depends on the protocol version, the same values run through versions
 * on both sides of the change. The later tests take valid bodies and spoil padding, mask bits,
 * name tails or sizes, to pin down what a decoder ignores and what it refuses. The tests share
 * constants and small helpers but no mutable state.
 */
#include "switcher/protocol.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

// The last version before SuperSource ids and, below it, the first with them, so a comparison that
// is off by one at the boundary fails a test.
constexpr ProtocolVersion kOld{2, 27};
constexpr ProtocolVersion kNew{2, 28};

// Expected bytes can then stand in the tests as readable text, and a mismatch prints both strings.
// The high half of a byte comes first, and the separator goes before every byte but the first, so
// empty input gives an empty string.
std::string hex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : bytes) {
        if (!out.empty())
            out += ' ';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

// Wraps a body into a payload of exactly one command, header included, for tests that need the
// complete bytes or want to feed splitCommands.
Bytes command(std::string_view name, ByteView body) {
    Bytes payload;
    appendCommand(payload, name, body);
    return payload;
}

// One row per kind of packet, so that every header field except the length gets a nonzero value
// somewhere and would show up at a wrong offset.
TEST(Packet, WritesTheHandshakeBytesAndReadsThemBack) {
    struct Case {
        PacketHeader header;
        Bytes payload;
        std::string bytes;
    };
    // The first two bytes hold the flags shifted left by 11, plus the total length. For the first
    // row that is 0x02 << 11 | 20 = 0x1014; for the retransmitted one 0x05 << 11 | 13 = 0x280d.
    // The ids follow as big-endian pairs in the order of the struct's fields. Ids of 32767 and 0
    // cover both ends of the 15-bit range.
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
        // Kept in a named variable because the packet read from it holds its payload as a view,
        // not as a copy.
        const Bytes datagram = writePacket(c.header, c.payload);
        EXPECT_EQ(hex(datagram), c.bytes);
        auto packet = readPacket(datagram);
        // ASSERT rather than EXPECT: the lines after it dereference the result, which is undefined
        // when it holds an error. The message is streamed only on failure, so error() is not
        // touched on success.
        ASSERT_TRUE(packet.has_value()) << packet.error();
        // The rows leave the length at 0 and writePacket fills it in on its own copy of the
        // header, so the expected header needs the real size before the two can be compared.
        PacketHeader expected = c.header;
        expected.length = static_cast<std::uint16_t>(datagram.size());
        EXPECT_EQ(packet->header, expected) << c.bytes;
        EXPECT_EQ(hex(packet->payload), hex(c.payload));
    }
}

TEST(Packet, TheLengthFieldKeepsItsElevenBitsApartFromTheFlags) {
    // Every flag set and a length that uses the top length bit: neither spills into the other.
    Bytes payload(1422 - kHeaderSize, 0x5a);
    // 1422 is 0x58e, which sets bit 10, the highest of the eleven. It is also above kMaxSendSize,
    // so this test relies on writePacket not enforcing that limit; keeping to it is up to the
    // caller.
    const Bytes datagram = writePacket({.flags = 0x1f, .packetId = 0x7fff}, payload);
    EXPECT_EQ(hex(ByteView(datagram).first(2)), "fd 8e"); // 0x1f << 11 | 1422
    auto packet = readPacket(datagram);
    ASSERT_TRUE(packet.has_value()) << packet.error();
    EXPECT_EQ(packet->header.flags, 0x1f);
    EXPECT_EQ(packet->header.length, 1422);
    EXPECT_EQ(packet->payload.size(), 1410u);
}

// The size must match the length field exactly, in both directions. The sample is 12 + 3 = 15
// bytes, cut to 14 and padded to 16 below; 11 bytes is one short of a header, where the length
// field can't be relied on and the message names the header size instead.
TEST(Packet, DropsDatagramsWhoseSizeDisagreesWithTheHeader) {
    Bytes datagram = writePacket({.flags = flag::kReliable, .packetId = 1}, Bytes{1, 2, 3});
    struct Case {
        Bytes bytes;
        std::string error;
    };
    Bytes shorter(datagram.begin(), datagram.end() - 1);
    Bytes longer = datagram;
    longer.push_back(0);
    const std::vector<Case> cases = {
        {{}, "datagram of 0 bytes is shorter than the 12-byte header"},
        {Bytes(datagram.begin(), datagram.begin() + 11),
         "datagram of 11 bytes is shorter than the 12-byte header"},
        {shorter, "datagram of 14 bytes says it has 15; dropped"},
        {longer, "datagram of 16 bytes says it has 15; dropped"},
    };
    for (const auto& c : cases) {
        auto packet = readPacket(c.bytes);
        // Stops the test here on a surprise success, since calling error() on a result that holds
        // a value is undefined.
        ASSERT_FALSE(packet.has_value()) << hex(c.bytes);
        EXPECT_EQ(packet.error(), c.error);
    }
}

// The opcode is the first byte and the session id sits big-endian in bytes 2 and 3; the rest is
// written as zeros.
TEST(Hello, CarriesTheOpcodeAndTheAssignedSession) {
    auto accepted = readHello(Bytes{0x02, 0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x00});
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_EQ(accepted->opcode, HelloOpcode::Accepted);
    EXPECT_EQ(accepted->assignedSession, 0x17);
    EXPECT_EQ(hex(helloPayload({HelloOpcode::Accepted, 0x0123})), "02 00 01 23 00 00 00 00");
    EXPECT_EQ(hex(helloPayload({HelloOpcode::Close})), "04 00 00 00 00 00 00 00");

    // The size is judged before the opcode: this payload has a valid opcode, 2, and is still
    // refused. Opcodes 0 and 6 are the neighbours of the valid range 1 to 5.
    EXPECT_EQ(readHello(Bytes{0x02, 0, 0, 0}).error(), "hello payload has 4 bytes; expected 8");
    EXPECT_EQ(readHello(Bytes(8, 0)).error(), "hello opcode 0 is unknown");
    EXPECT_EQ(readHello(Bytes{0x06, 0, 0, 0, 0, 0, 0, 0}).error(), "hello opcode 6 is unknown");
}

TEST(Commands, SplitsARunOfCommandsAndStopsAtABadLength) {
    // Two commands of 8 + 4 bytes each, 24 in total. Bytes 2 and 3 are the spare bytes of the
    // first one, between its length and its name.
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
    // Puts a broken command after the two good ones, to show that what was split before the damage
    // is kept. It captures the payload by reference, so the altered spare bytes are included.
    auto withTail = [&](Bytes tail) {
        Bytes payload = two;
        payload.insert(payload.end(), tail.begin(), tail.end());
        return payload;
    };
    // A command's length counts its own 8-byte header, so 8 is the smallest valid one and means an
    // empty body. Length 0 needs refusing in particular: a reader that advanced by it would stay
    // in place forever. "past the end" claims 10 bytes where 9 remain, "a partial header" claims 8
    // where 5 remain, and the truncated first command claims 12 of 11, so nothing at all is kept.
    // An empty payload is simply no commands, not a malformed one.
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
        for (const auto& raw : list.commands)
            names.emplace_back(raw.nameView());
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(list.malformed, c.malformed) << c.what;
    }

    // The bodies are views into the payload, which therefore has to outlive the list. The first is
    // version 2.30 as two big-endian numbers, 30 being 0x1e.
    auto list = splitCommands(two);
    ASSERT_EQ(list.commands.size(), 2u);
    EXPECT_EQ(hex(list.commands[0].body), "00 02 00 1e");
    EXPECT_EQ(list.commands[1].body.size(), 4u);
}

// The length is 8 + 4 = 0x0c, the name follows as ASCII, and mode 27 is 0x1b in the first byte of
// a 4-byte body.
TEST(Commands, AppendWritesTheLengthAndZeroSpareBytes) {
    EXPECT_EQ(hex(command("VidM", encodeVideoMode(27))), "00 0c 00 00 56 69 64 4d 1b 00 00 00");
}

// Fixed bytes catch a mistake that encoder and decoder share, which a round trip would let
// through. The length is 8 + 24 = 0x20 and the mask 0x04 | 0x08 | 0x10 = 0x1c. The negative x goes
// out as two's complement: 65536 - 1234 = 64302 = 0xfb2e.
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

// The newer body has 24 bytes: SuperSource id, box, enabled, a pad byte, the 16-bit fields,
// cropped with its own pad byte, the four crops and two pad bytes. The older one has 20, as it
// lacks the id, the pad byte after enabled and the two at the end. The 2.32 row shows that the
// newer layout holds from 2.28 on and not for that one version.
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
        // The older body has no room for the id, so it is lost on the way and the decoder leaves
        // the default.
        if (c.version < kVersionWithSuperSourceIds)
            expected.superSource = 0;
        EXPECT_EQ(*decoded, expected) << c.version.minor;
    }
}

TEST(BoxState, IgnoresGarbageInPadding) {
    Bytes body = encodeBoxState(kEveryField, kNew);
    // Bytes 3 and 13 follow the two one-byte flags, enabled and cropped; 22 and 23 end the body.
    // In the older layout the flag cropped is at 10, which puts its pad byte at 11.
    for (std::size_t pad : {3, 13, 22, 23})
        body[pad] = 0xee;
    EXPECT_EQ(decodeBoxState(body, kNew).value(), kEveryField);
    Bytes old = encodeBoxState(kEveryField, kOld);
    old[11] = 0xee;
    BoxState expected = kEveryField;
    expected.superSource = 0; // the older layout has no SuperSource id
    EXPECT_EQ(decodeBoxState(old, kOld).value(), expected);
}

// Unlike `SSBP`, this body has 24 bytes in both layouts: the older one is filled up with two zeros
// at the end. The ids of box and SuperSource have no mask bit and are written whatever the mask
// says, since they tell which box is meant.
TEST(BoxChange, WritesOnlyMaskedFieldsInBothLayouts) {
    struct Case {
        ProtocolVersion version;
        std::uint16_t mask;
        std::string body;
    };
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
        // Applies the change once from the decoded bytes and once from the original values, to
        // boxes that start alike; equal results mean that no masked field was lost or altered. In
        // the older layout the decoded SuperSource id is 0 while kEveryField has 1, so the
        // comparison also fails if applyBoxChange copies the ids.
        BoxState viaBody{.superSource = decoded->values.superSource, .box = decoded->values.box};
        BoxState viaValues = viaBody;
        applyBoxChange(viaBody, *decoded);
        applyBoxChange(viaValues, {c.mask, kEveryField});
        EXPECT_EQ(viaBody, viaValues) << c.version.minor << " mask " << c.mask;
        EXPECT_EQ(decoded->values.box, 3);
        EXPECT_EQ(decoded->values.superSource, c.version < kVersionWithSuperSourceIds ? 0 : 1);
    }
}

// A sender may leave stale values in fields it doesn't mean to change. Reading them would
// overwrite a box with old data.
TEST(BoxChange, ReadsNothingOutsideTheMask) {
    Bytes body = encodeBoxChange({boxfield::kAll, kEveryField}, kNew);
    // The mask is the first two bytes, high byte first; the bit for x, 0x04, lies in the low one.
    body[0] = 0; // the sender changed only x, but left the other fields filled
    body[1] = boxfield::kX;
    auto decoded = decodeBoxChange(body, kNew);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // The body still carries source 3000 and size 1000. The box starts with 7 and 250 so that
    // either of them leaking through the mask is visible.
    BoxState box{.source = 7, .x = 0, .size = 250};
    applyBoxChange(box, *decoded);
    EXPECT_EQ(box, (BoxState{.source = 7, .x = -4800, .size = 250}));
    // The decoder itself skips the unmasked field: the size is the struct's default of 500, not
    // the 1000 in the body.
    EXPECT_EQ(decoded->values.size, BoxState{}.size);
}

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
    // The list has versions just below and at each layout change, 2.28 and 2.30, and one further
    // out at either end.
    for (ProtocolVersion version : {ProtocolVersion{2, 22}, kOld, kNew, ProtocolVersion{2, 29},
                                    ProtocolVersion{2, 30}, ProtocolVersion{2, 32}}) {
        SCOPED_TRACE(std::to_string(version.major) + "." + std::to_string(version.minor));
        EXPECT_EQ(decodeVersionCommand(encodeVersionCommand(version)).value(), version);

        auto top = decodeTopology(encodeTopology(topology, version), version).value();
        EXPECT_EQ(top.superSources, 2);
        EXPECT_EQ(top.sources, 41);
        EXPECT_EQ(top.mediaPlayers, 2);
        // Before 2.30 the body has no place for this count, so the 1 that went in comes back as
        // the default 0.
        EXPECT_EQ(top.multiviewers, version >= kVersionWithMultiviewerCount ? 1 : 0);

        // An older body can't carry an id, so anything but 0 would fail the round trip. Both
        // branches are spelled as std::uint8_t because a conditional of plain ints would be a
        // narrowing conversion inside the braces.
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
        // 0x1b contains the bit 0x08. The mask matters because the other availability bits may be
        // set as well.
        EXPECT_EQ(in.availability & kAvailableForSuperSourceBox, kAvailableForSuperSourceBox);
        EXPECT_EQ(in.mixEffectAvailability, 3);
    }
    // These commands take no version, so one pass after the loop is enough.
    EXPECT_EQ(decodeVideoMode(encodeVideoMode(27)).value(), 27);
    auto product = decodeProductInfo(encodeProductInfo({"Studio Switcher 4K", 14})).value();
    EXPECT_EQ(product.name, "Studio Switcher 4K");
    EXPECT_EQ(product.model, 14);
}

// The multiviewer count is inserted at offset 6, which moves the SuperSource count from offset 10
// to 11 and the encoded body from 20 bytes to 24.
TEST(Topology, MovesTheSuperSourceCountFrom230) {
    EXPECT_EQ(hex(encodeTopology({.mixEffects = 1, .sources = 8, .superSources = 1}, {2, 29})),
              "01 08 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(
        hex(encodeTopology({.mixEffects = 1, .sources = 8, .multiviewers = 1, .superSources = 2}, {2, 30})),
        "01 08 00 00 00 00 01 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00");
    // Switchers of one version send bodies of more than one size; the counts read are in all of them.
    Bytes older(24, 0);
    older[10] = 1;
    EXPECT_EQ(decodeTopology(older, {2, 27}).value().superSources, 1);
    Bytes newer(28, 0);
    // A decoy at the offset used before 2.30: a decoder that picked the wrong layout would report
    // 9 SuperSources.
    newer[10] = 9;
    newer[11] = 2;
    EXPECT_EQ(decodeTopology(newer, {2, 31}).value().superSources, 2);
}

// From 2.28 on the SuperSource id takes the first byte and the box count moves from offset 0 to
// offset 2.
TEST(SuperSourceConfig, HasTheBoxCountFirstBefore228) {
    EXPECT_EQ(hex(encodeSuperSourceConfig({0, 4}, kOld)), "04 00 00 00");
    EXPECT_EQ(hex(encodeSuperSourceConfig({1, 4}, kNew)), "01 00 04 00");
}

TEST(Names, EndAtTheFirstNulAndIgnoreWhatFollows) {
    Bytes pin = encodeProductInfo({"Mini", 3});
    // "Mini" fills bytes 0 to 3 and its NUL is byte 4, so the garbage starts right behind the NUL
    // and runs to the end of the 40-byte field. The model at byte 40 stays as it was.
    std::fill(pin.begin() + 5, pin.begin() + 40, 'Z');
    EXPECT_EQ(decodeProductInfo(pin).value().name, "Mini");

    // A name that fills its field has no NUL, and reading must stop at the field's end. Running on
    // would take in the model byte and the rest of the body.
    Bytes full(44, 'A');
    full[40] = 9;
    EXPECT_EQ(decodeProductInfo(full).value().name, std::string(40, 'A'));

    Bytes inpr = encodeInputProperties({.id = 1, .longName = "Cam", .shortName = "C1"});
    // The long name has the 20 bytes from 2 to 21 and the short name the 4 bytes from 22 to 25.
    // "Cam" ends with a NUL at 5 and "C1" with one at 24, and the fill starts after each.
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
    // Names that are too long are cut, not refused: the short one to 4 characters, the long one to
    // 19 plus its NUL.
    EXPECT_EQ(longest.shortName, "CAM2");
    EXPECT_EQ(longest.longName, "A camera name too l");
}

// The messages are compared in full, so rewording one in a decoder means changing it here too.
TEST(Commands, RefuseBodiesOfTheWrongSize) {
    struct Case {
        std::string what;
        Decoded<bool> result;
        std::string error;
    };
    auto sized = [](std::size_t size) { return Bytes(size, 0); };
    // The decoders return different types. Reducing each result to success or its error lets them
    // share one table.
    auto ok = [](auto decoded) -> Decoded<bool> {
        if (!decoded)
            return std::unexpected(decoded.error());
        return true;
    };
    // `_top` accepts a range, and the lower bound depends on the version: 20 bytes are enough for
    // 2.27 and too few for 2.30. The two `SSBP` rows give each version the other's size, as would
    // happen if the announced version were ignored. `CSBP` has the same size in both, so its rows
    // miss it by one byte either way.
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
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result.has_value()) << c.what;
        EXPECT_EQ(c.result.error(), c.error) << c.what;
    }
}

} // namespace
} // namespace orbitcast::switcher
