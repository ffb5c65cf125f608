/*
 * Checks the state-dump encoders and decoders by round trips, by exact bytes and by the error text
 * for wrong sizes. A round trip alone would still pass if both directions shared a wrong offset,
 * so other tests compare the encoded hex or place bytes by hand. The versions used lie on both
 * sides of 2.28 and 2.30, where the layouts change.
 */
#include "protocol/testing/bytes.hpp"
#include "protocol/topology.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

TEST(TopologyCommands, RoundTripInBothVersions) {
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
    // Two versions for each combination: 2.22 and 2.27 have neither SuperSource ids nor a
    // multiviewer count, 2.28 and 2.29 have the ids only, 2.30 and 2.32 have both.
    for (ProtocolVersion version : {ProtocolVersion{2, 22}, kOld, kNew, ProtocolVersion{2, 29},
                                    ProtocolVersion{2, 30}, ProtocolVersion{2, 32}}) {
        SCOPED_TRACE(std::to_string(version.major) + "." + std::to_string(version.minor));
        // Here and below, value() throws when decoding failed, which fails the test at that point.
        EXPECT_EQ(decodeVersionCommand(encodeVersionCommand(version)).value(), version);

        auto top = decodeTopology(encodeTopology(topology, version), version).value();
        EXPECT_EQ(top.superSources, 2);
        EXPECT_EQ(top.sources, 41);
        EXPECT_EQ(top.mediaPlayers, 2);
        // The topology holds 1 for each version, but before 2.30 the encoder has no byte for it
        // and the decoder reports 0.
        EXPECT_EQ(top.multiviewers, version >= kVersionWithMultiviewerCount ? 1 : 0);

        // The older layout cannot carry an id, so an id of 1 would come back as 0 there and the
        // comparison below would fail.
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
        // Only the bit is compared: 0x1b is 0x10 + 0x08 + 0x02 + 0x01, so it is set.
        EXPECT_EQ(in.availability & kAvailableForSuperSourceBox, kAvailableForSuperSourceBox);
        EXPECT_EQ(in.mixEffectAvailability, 3);
    }
    EXPECT_EQ(decodeVideoMode(encodeVideoMode(27)).value(), 27);
    auto product = decodeProductInfo(encodeProductInfo({"Studio Switcher 4K", 14})).value();
    EXPECT_EQ(product.name, "Studio Switcher 4K");
    EXPECT_EQ(product.model, 14);
}

// In 2.29 the SuperSource count is the eleventh of 20 bytes. In 2.30 the multiviewer count takes
// byte 6, the SuperSource count moves to byte 11 and the body grows to 24.
TEST(Topology, MovesTheSuperSourceCountFrom230) {
    EXPECT_EQ(hex(encodeTopology({.mixEffects = 1, .sources = 8, .superSources = 1}, {2, 29})),
              "01 08 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(
        hex(encodeTopology({.mixEffects = 1, .sources = 8, .multiviewers = 1, .superSources = 2}, {2, 30})),
        "01 08 00 00 00 00 01 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00");
    // Switchers of one version send bodies of more than one size; the counts read are in all of them.
    Bytes older(24, 0);
    // The body is as long as the smallest of 2.30, yet for 2.27 the count must still come from
    // byte 10.
    older[10] = 1;
    EXPECT_EQ(decodeTopology(older, {2, 27}).value().superSources, 1);
    Bytes newer(28, 0);
    // A decoy at the older offset: a decoder that ignored the version would return 9 instead of 2.
    newer[10] = 9;
    newer[11] = 2;
    EXPECT_EQ(decodeTopology(newer, {2, 31}).value().superSources, 2);
}

// The same four boxes stand in byte 0 for 2.27 and in byte 2 for 2.28, where byte 0 holds the id.
TEST(SuperSourceConfig, HasTheBoxCountFirstBefore228) {
    EXPECT_EQ(hex(encodeSuperSourceConfig({0, 4}, kOld)), "04 00 00 00");
    EXPECT_EQ(hex(encodeSuperSourceConfig({1, 4}, kNew)), "01 00 04 00");
}

TEST(Names, EndAtTheFirstNulAndIgnoreWhatFollows) {
    Bytes pin = encodeProductInfo({"Mini", 3});
    // "Mini" fills bytes 0 to 3 and its NUL is byte 4, so the garbage starts at 5 and stops before
    // the model id at 40.
    std::fill(pin.begin() + 5, pin.begin() + 40, 'Z');
    EXPECT_EQ(decodeProductInfo(pin).value().name, "Mini");

    // No NUL anywhere in the name field: the read has to stop after 40 bytes and must not run on
    // into the model id.
    Bytes full(44, 'A');
    full[40] = 9;
    EXPECT_EQ(decodeProductInfo(full).value().name, std::string(40, 'A'));

    Bytes inpr = encodeInputProperties({.id = 1, .longName = "Cam", .shortName = "C1"});
    // "Cam" takes bytes 2 to 4 and its NUL byte 5; the garbage fills the rest of the long name, up
    // to the short name at 22.
    std::fill(inpr.begin() + 6, inpr.begin() + 22, 'x');
    // "C1" and its NUL take bytes 22 to 24, which leaves one byte of the field for garbage.
    inpr[25] = 'y';
    auto input = decodeInputProperties(inpr).value();
    EXPECT_EQ(input.longName, "Cam");
    EXPECT_EQ(input.shortName, "C1");

    // A four-character short name fills its field with no NUL; the long name keeps one.
    auto longest =
        decodeInputProperties(
            encodeInputProperties({.id = 2, .longName = "A camera name too long", .shortName = "CAM2X"}))
            .value();
    // All four bytes hold characters, so only the fifth, "X", is cut. The 20-byte long name keeps
    // 19 characters and its NUL.
    EXPECT_EQ(longest.shortName, "CAM2");
    EXPECT_EQ(longest.longName, "A camera name too l");
}

TEST(TopologyCommands, RefuseBodiesOfTheWrongSize) {
    // The decoders return different types, so succeeded() reduces each result to success or error
    // and one table can hold them. Twenty bytes are refused for 2.30 although 2.27 would take
    // them, and 29 exceed the upper limit.
    const std::vector<SizeCase> cases = {
        {"_ver", succeeded(decodeVersionCommand(sized(3))), "_ver body has 3 bytes; expected 4"},
        {"_pin", succeeded(decodeProductInfo(sized(45))), "_pin body has 45 bytes; expected 44"},
        {"VidM", succeeded(decodeVideoMode(sized(0))), "VidM body has 0 bytes; expected 4"},
        {"InPr", succeeded(decodeInputProperties(sized(35))), "InPr body has 35 bytes; expected 36"},
        {"_SSC", succeeded(decodeSuperSourceConfig(sized(2), kNew)),
         "_SSC body has 2 bytes; protocol 2.28 expects 4"},
        {"_top old", succeeded(decodeTopology(sized(19), kOld)),
         "_top body has 19 bytes; protocol 2.27 expects 20 to 28"},
        {"_top new", succeeded(decodeTopology(sized(20), {2, 30})),
         "_top body has 20 bytes; protocol 2.30 expects 24 to 28"},
        {"_top long", succeeded(decodeTopology(sized(29), {2, 30})),
         "_top body has 29 bytes; protocol 2.30 expects 24 to 28"},
    };
    for (const auto& c : cases) {
        // Ends the test on a success, because error() may only be called on a result that holds
        // one.
        ASSERT_FALSE(c.result.has_value()) << c.what;
        EXPECT_EQ(c.result.error(), c.error) << c.what;
    }
}

} // namespace
} // namespace orbitcast::switcher
