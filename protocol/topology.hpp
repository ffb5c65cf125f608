// What the switcher says of itself in its initial state dump: protocol version (`_ver`), product (`_pin`),
// topology (`_top`), SuperSource configuration (`_SSC`), video mode (`VidM`), inputs (`InPr`) and the dump's
// end (`InCm`). Each decoder fails when the body's size is not that of its layout in `version`.
#pragma once

#include "protocol/wire.hpp"

#include <cstdint>
#include <string>

namespace orbitcast::switcher {

/// `_ver`
Decoded<ProtocolVersion> decodeVersionCommand(ByteView body);
Bytes encodeVersionCommand(ProtocolVersion version);

/// `_pin`: the product name (up to 40 bytes, read up to the first NUL) and the model id.
struct ProductInfo {
    std::string name;
    std::uint8_t model = 0;
};
Decoded<ProductInfo> decodeProductInfo(ByteView body);
Bytes encodeProductInfo(const ProductInfo& info);

/// `_top`: the counts the daemon needs; the body's other counts are written as zeros.
struct Topology {
    std::uint8_t mixEffects = 1;
    std::uint8_t sources = 0;
    std::uint8_t downstreamKeyers = 0;
    std::uint8_t auxiliaries = 0;
    std::uint8_t mixMinusOutputs = 0;
    std::uint8_t mediaPlayers = 0;
    std::uint8_t multiviewers = 0; // written from 2.30 on
    std::uint8_t superSources = 0;
};
Decoded<Topology> decodeTopology(ByteView body, ProtocolVersion version);
Bytes encodeTopology(const Topology& topology, ProtocolVersion version);

/// `_SSC`
struct SuperSourceConfig {
    std::uint8_t superSource = 0; // 0 before 2.28
    std::uint8_t boxCount = 4;
};
Decoded<SuperSourceConfig> decodeSuperSourceConfig(ByteView body, ProtocolVersion version);
Bytes encodeSuperSourceConfig(const SuperSourceConfig& config, ProtocolVersion version);

/// `VidM`
Decoded<std::uint8_t> decodeVideoMode(ByteView body);
Bytes encodeVideoMode(std::uint8_t mode);

/// `InPr`: names are read up to the first NUL (bytes after it are garbage).
struct InputProperties {
    std::uint16_t id = 0;
    std::string longName;
    std::string shortName;
    bool namesAreDefault = true;
    std::uint16_t externalPorts = 0;
    std::uint16_t portType = 0;
    std::uint8_t internalType = 0;
    std::uint8_t availability = 0; // bit 0x08: may be a SuperSource box source
    std::uint8_t mixEffectAvailability = 0;
};
inline constexpr std::uint8_t kAvailableForSuperSourceBox = 0x08;
Decoded<InputProperties> decodeInputProperties(ByteView body);
Bytes encodeInputProperties(const InputProperties& input);

/// `InCm`: the end of the initial state dump.
Bytes encodeInitComplete();

} // namespace orbitcast::switcher
