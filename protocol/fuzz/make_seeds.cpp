// Writes the fuzzer's seed corpus: the datagrams of a handshake, a state dump in the older and the newer
// layouts, box, art and border changes, acks and resend requests, each in a file of its own.
#include "protocol/art_and_borders.hpp"
#include "protocol/boxes.hpp"
#include "protocol/commands.hpp"
#include "protocol/topology.hpp"
#include "protocol/transport.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using namespace orbitcast::switcher;

// Needs `dir` to exist, since std::ofstream creates no directories; a file of the same name is
// replaced. Binary mode keeps a 0x0a byte from becoming two bytes on Windows.
void write(const std::filesystem::path& dir, const std::string& name, const Bytes& datagram) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(datagram.data()), static_cast<std::streamsize>(datagram.size()));
}

// Puts the payload into session 0x8001, which the ack and the resend request use too; header
// fields not named here keep their defaults.
Bytes reliable(std::uint16_t id, const Bytes& payload) {
    return writePacket({.flags = flag::kReliable, .sessionId = 0x8001, .packetId = id}, payload);
}

// The version goes first and `InCm` last. Encoders that are given `version` choose their layout by
// it; the others write the same body for each version.
Bytes stateDump(ProtocolVersion version) {
    Bytes payload;
    appendCommand(payload, "_ver", encodeVersionCommand(version));
    appendCommand(payload, "_pin", encodeProductInfo({"Studio Switcher", 14}));
    appendCommand(
        payload, "_top",
        encodeTopology(
            {.mixEffects = 2, .sources = 41, .mediaPlayers = 2, .multiviewers = 1, .superSources = 2},
            version));
    // The 2.27 layout has no place for the SuperSource id, so there the 1 is dropped and decoding
    // gives 0; the box count 4 survives in both.
    appendCommand(payload, "_SSC", encodeSuperSourceConfig({1, 4}, version));
    appendCommand(payload, "VidM", encodeVideoMode(27));
    appendCommand(payload, "InPr",
                  encodeInputProperties({.id = 6000,
                                         .longName = "SuperSource",
                                         .shortName = "SSrc",
                                         .internalType = 6,
                                         .availability = 0x13}));
    // Lays the boxes out two by two: box 0 at (-800, 450), box 1 at (800, 450), box 2 at (-800,
    // -450), box 3 at (800, -450), with sources 1 to 4. The casts are needed because an int may
    // not narrow inside braces.
    for (std::uint8_t box = 0; box < 4; ++box) {
        appendCommand(payload, "SSBP",
                      encodeBoxState({.superSource = 1,
                                      .box = box,
                                      .enabled = true,
                                      .source = std::uint16_t(box + 1),
                                      .x = std::int16_t(box % 2 ? 800 : -800),
                                      .y = std::int16_t(box < 2 ? 450 : -450),
                                      .size = 500},
                                     version));
    }
    const ArtState art{
        .superSource = 1, .fillSource = 1, .cutSource = 1, .preMultiplied = true, .clip = 500, .gain = 700};
    const BorderState border{
        .superSource = 1, .outerWidth = 50, .bevelPosition = 50, .lightSourceAltitude = 50};
    // With SuperSource ids the encoder leaves `border` out of `SSrc`, which is why `SSBd` follows;
    // in 2.27 the border travels inside `SSrc`.
    appendCommand(payload, "SSrc", encodeSuperSourceProperties({art, border}, version));
    if (version >= kVersionWithSeparateBorder) {
        appendCommand(payload, "SSBd", encodeBorderState(border));
    }
    appendCommand(payload, "InCm", encodeInitComplete());
    return payload;
}

// Four partial changes and a full one, 160 bytes in either layout: each command is an 8-byte
// header and a 24-byte body.
Bytes boxChanges(ProtocolVersion version) {
    Bytes payload;
    for (std::uint8_t box = 0; box < 4; ++box) {
        appendCommand(payload, "CSBP",
                      encodeBoxChange({boxfield::kX | boxfield::kY | boxfield::kSize,
                                       {.superSource = 0, .box = box, .x = -1234, .y = 567, .size = 500}},
                                      version));
    }
    // With all mask bits set, fields not named here are written too, at their defaults. Both crops
    // are the upper ends of their ranges in limits.hpp.
    appendCommand(payload, "CSBP",
                  encodeBoxChange({boxfield::kAll,
                                   {.box = 2,
                                    .enabled = true,
                                    .source = 3010,
                                    .cropped = true,
                                    .cropTop = 18000,
                                    .cropRight = 32000}},
                                  version));
    return payload;
}

// The art and border commands: a state dump's and a client's, in one datagram.
Bytes artAndBorders(ProtocolVersion version) {
    Bytes payload;
    // Becomes one `CSSc` in 2.27, and a `CSSc` followed by a `CSBd` in 2.32.
    appendSuperSourceChanges(payload, {artfield::kAll, {.superSource = 1, .fillSource = 3010, .clip = 1000}},
                             {borderfield::kAll, {.superSource = 1, .enabled = true, .hue = 3599}}, version);
    // The box border encoders take no version, so this command and the next are the same bytes in
    // both seeds; the width 1600 goes out as 0xffff.
    appendCommand(payload, "SSSB",
                  encodeBoxBorderState({.superSource = 1, .box = 2, .enabled = true, .outerVertical = 1600}));
    appendCommand(
        payload, "CSSB",
        encodeBoxBorderChange({boxborderfield::kAll, {.superSource = 1, .box = 3, .innerLeft = 800}}));
    return payload;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: orbitcast-switcher-fuzz-seeds <directory>\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // Must come before the first write. A directory that is already there is no error; a failure
    // throws.
    std::filesystem::create_directories(dir);
    // The non-zero unused field lets the fuzzer's byte comparison notice if reading or writing a
    // header drops it.
    write(dir, "hello-open",
          writePacket({.flags = flag::kHello, .sessionId = 0x1234, .unused = 0x3a},
                      helloPayload({HelloOpcode::Open})));
    write(dir, "hello-accepted",
          writePacket({.flags = flag::kHello, .sessionId = 0x1234},
                      helloPayload({HelloOpcode::Accepted, 0x0001})));
    write(dir, "ack", writePacket({.flags = flag::kAck, .sessionId = 0x8001, .ackedId = 32767}));
    write(dir, "retransmit-request",
          writePacket({.flags = flag::kRetransmitRequest, .sessionId = 0x8001, .retransmitFromId = 5}));
    // An empty payload leaves a bare header, which splitCommands takes as no commands and not as
    // malformed.
    write(dir, "keep-alive", reliable(32767, {}));
    write(dir, "state-2.27", reliable(1, stateDump({2, 27})));
    write(dir, "state-2.28", reliable(1, stateDump({2, 28})));
    write(dir, "state-2.30", reliable(1, stateDump({2, 30})));
    write(dir, "box-changes-2.27", reliable(2, boxChanges({2, 27})));
    write(dir, "box-changes-2.28", reliable(2, boxChanges({2, 28})));
    write(dir, "art-and-borders-2.27", reliable(3, artAndBorders({2, 27})));
    // Versions are compared with `>=`, so 2.32 gets the newest layouts, and the fuzzer's 2.30 pass
    // reads these bodies alike.
    write(dir, "art-and-borders-2.32", reliable(3, artAndBorders({2, 32})));
    return 0;
}
