/*
 * Turns the bodies of the switcher's state-dump commands into structs and back, with each decoder
 * and its encoder using the same offsets. A decoder checks the body's size first and returns an
 * error text on a mismatch, so the fixed offsets read afterwards lie inside the body. Bytes that
 * no field covers go out as zero and are ignored on reading. Only the topology and SuperSource
 * layouts depend on the protocol version, so both directions must be given the same one.
 */
#include "protocol/topology.hpp"

#include "protocol/fields.hpp"

#include <algorithm>

namespace orbitcast::switcher {

using namespace fields;

namespace {

constexpr std::size_t kProductNameSize = 40;
// The field's width, not the longest name: the encoded text keeps a final NUL, so 19 characters of
// a long name survive.
constexpr std::size_t kLongNameSize = 20;
constexpr std::size_t kShortNameSize = 4;

bool hasMultiviewerCount(ProtocolVersion version) {
    return version >= kVersionWithMultiviewerCount;
}

// `_top`: from 2.30 a multiviewer count at byte 6 pushes the SuperSource count from byte 10 to 11.
std::size_t topologySize(ProtocolVersion version) {
    if (version >= ProtocolVersion{2, 30}) {
        return 24;
    }
    return 20;
}

// Encoder and decoder both take the offset from here and so agree on it. It stays inside the
// smallest body of its version: 10 of 20 bytes, or 11 of 24.
std::size_t superSourceCountAt(ProtocolVersion version) {
    return hasMultiviewerCount(version) ? 11 : 10;
}

} // namespace

Decoded<ProtocolVersion> decodeVersionCommand(ByteView body) {
    if (auto ok = checkSize("_ver", body, 4); !ok) {
        return std::unexpected(ok.error());
    }
    return ProtocolVersion{readU16(body, 0), readU16(body, 2)};
}

Bytes encodeVersionCommand(ProtocolVersion version) {
    Bytes body(4, 0);
    writeU16(body, 0, version.major);
    writeU16(body, 2, version.minor);
    return body;
}

Decoded<ProductInfo> decodeProductInfo(ByteView body) {
    if (auto ok = checkSize("_pin", body, 44); !ok) {
        return std::unexpected(ok.error());
    }
    // The model id follows the 40-byte name field directly; bytes 41 to 43 are not read.
    return ProductInfo{readText(body, 0, kProductNameSize), body[40]};
}

Bytes encodeProductInfo(const ProductInfo& info) {
    Bytes body(44, 0);
    writeText(body, 0, kProductNameSize, info.name);
    body[40] = info.model;
    return body;
}

Decoded<Topology> decodeTopology(ByteView body, ProtocolVersion version) {
    // Switchers of one version differ in how many trailing counts they send; the fields read here are in all.
    const std::size_t smallest = topologySize(version);
    // The lower bound keeps the SuperSource count's offset inside the body. A 24-byte body passes
    // for 2.27 as well as for 2.30, so the size never tells which layout it has; the version does.
    if (body.size() < smallest || body.size() > 28) {
        return std::unexpected(message("_top body has ", body.size(), " bytes; protocol ", version.major, ".",
                                       version.minor, " expects ", smallest, " to 28"));
    }
    Topology topology;
    topology.mixEffects = body[0];
    topology.sources = body[1];
    topology.downstreamKeyers = body[2];
    topology.auxiliaries = body[3];
    topology.mixMinusOutputs = body[4];
    topology.mediaPlayers = body[5];
    // Before 2.30 byte 6 is not this count, so the result is 0 whatever that byte holds.
    topology.multiviewers = hasMultiviewerCount(version) ? body[6] : 0;
    topology.superSources = body[superSourceCountAt(version)];
    return topology;
}

Bytes encodeTopology(const Topology& topology, ProtocolVersion version) {
    // Writes the smallest size of the version, which decodeTopology accepts.
    Bytes body(topologySize(version), 0);
    body[0] = topology.mixEffects;
    body[1] = topology.sources;
    body[2] = topology.downstreamKeyers;
    body[3] = topology.auxiliaries;
    body[4] = topology.mixMinusOutputs;
    body[5] = topology.mediaPlayers;
    // An older layout has no place for this count: 1 encoded for 2.29 reads back as 0.
    if (hasMultiviewerCount(version)) {
        body[6] = topology.multiviewers;
    }
    body[superSourceCountAt(version)] = topology.superSources;
    return body;
}

// Byte 0 is the SuperSource id from 2.28 on and the box count before. Both layouts have four
// bytes, so a wrong version passes the size check: "01 00 04 00" is id 1 with 4 boxes in 2.28, but
// 1 box in 2.27.
Decoded<SuperSourceConfig> decodeSuperSourceConfig(ByteView body, ProtocolVersion version) {
    if (auto ok = checkSize("_SSC", body, 4, version); !ok) {
        return std::unexpected(ok.error());
    }
    if (hasSuperSourceIds(version)) {
        return SuperSourceConfig{body[0], body[2]};
    }
    return SuperSourceConfig{0, body[0]};
}

Bytes encodeSuperSourceConfig(const SuperSourceConfig& config, ProtocolVersion version) {
    Bytes body(4, 0);
    // Before 2.28 the id is dropped, and the decoder gives 0 for it.
    if (hasSuperSourceIds(version)) {
        body[0] = config.superSource;
        body[2] = config.boxCount;
    } else {
        body[0] = config.boxCount;
    }
    return body;
}

Decoded<std::uint8_t> decodeVideoMode(ByteView body) {
    if (auto ok = checkSize("VidM", body, 4); !ok) {
        return std::unexpected(ok.error());
    }
    return body[0];
}

Bytes encodeVideoMode(std::uint8_t mode) {
    return Bytes{mode, 0, 0, 0};
}

Decoded<InputProperties> decodeInputProperties(ByteView body) {
    if (auto ok = checkSize("InPr", body, 36); !ok) {
        return std::unexpected(ok.error());
    }
    InputProperties input;
    input.id = readU16(body, 0);
    input.longName = readText(body, 2, kLongNameSize);
    // Bytes 22 to 25, with the flag right behind them at 26. A name of four characters has no NUL,
    // so the field's size has to end the read.
    input.shortName = readText(body, 22, kShortNameSize);
    // Any nonzero byte counts as true; the encoder writes 1.
    input.namesAreDefault = body[26] != 0;
    input.externalPorts = readU16(body, 28);
    input.portType = readU16(body, 30);
    input.internalType = body[32];
    input.availability = body[34];
    input.mixEffectAvailability = body[35];
    return input;
}

Bytes encodeInputProperties(const InputProperties& input) {
    Bytes body(36, 0);
    writeU16(body, 0, input.id);
    writeText(body, 2, kLongNameSize, input.longName);
    // The short name's field has no room to spare: four characters fill it, and readers stop at its end.
    std::copy_n(input.shortName.begin(), std::min(input.shortName.size(), kShortNameSize), body.begin() + 22);
    body[26] = input.namesAreDefault ? 1 : 0;
    writeU16(body, 28, input.externalPorts);
    writeU16(body, 30, input.portType);
    body[32] = input.internalType;
    body[34] = input.availability;
    body[35] = input.mixEffectAvailability;
    return body;
}

Bytes encodeInitComplete() {
    return Bytes(4, 0);
}

} // namespace orbitcast::switcher
