// The switcher's UDP protocol as bytes: the packet header, command framing, and each command the daemon and
// the switcher emulator read or write, in the layout of the protocol version that the switcher announced.
// Pure: no sockets, no clocks. Everything read is checked against its size; nothing read is trusted further
// than that.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orbitcast::switcher {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
template <typename T> using Decoded = std::expected<T, std::string>;

inline constexpr std::uint16_t kSwitcherPort = 9910;
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kCommandHeaderSize = 8;
/// The largest datagram this side sends.
inline constexpr std::size_t kMaxSendSize = 1416;
/// Packet ids are 15 bits and wrap to 0.
inline constexpr std::uint16_t kPacketIdModulo = 32768;

struct ProtocolVersion {
    std::uint16_t major = 2;
    std::uint16_t minor = 28;

    friend auto operator<=>(const ProtocolVersion&, const ProtocolVersion&) = default;
};

/// From this version on, box commands carry a SuperSource id and `_SSC` has its newer layout.
inline constexpr ProtocolVersion kVersionWithSuperSourceIds{2, 28};
/// From this version on, `_top` carries a multiviewer count that shifts the later counts.
inline constexpr ProtocolVersion kVersionWithMultiviewerCount{2, 30};

// Packet flags: the top five bits of the header's first byte, shifted down.
namespace flag {
inline constexpr std::uint8_t kReliable = 0x01;
inline constexpr std::uint8_t kHello = 0x02;
inline constexpr std::uint8_t kRetransmission = 0x04;
inline constexpr std::uint8_t kRetransmitRequest = 0x08;
inline constexpr std::uint8_t kAck = 0x10;
} // namespace flag

struct PacketHeader {
    std::uint8_t flags = 0;
    std::uint16_t length = 0; // header included
    std::uint16_t sessionId = 0;
    std::uint16_t ackedId = 0;
    std::uint16_t retransmitFromId = 0;
    std::uint16_t unused = 0;
    std::uint16_t packetId = 0;

    friend bool operator==(const PacketHeader&, const PacketHeader&) = default;
};

/// A datagram's header and payload. Fails for a datagram shorter than the header or whose length field
/// differs from its size.
struct Packet {
    PacketHeader header;
    ByteView payload;
};
Decoded<Packet> readPacket(ByteView datagram);

/// The datagram of a header and a payload; the length field is set from the sizes.
Bytes writePacket(PacketHeader header, ByteView payload = {});

enum class HelloOpcode : std::uint8_t { Open = 1, Accepted = 2, Rejected = 3, Close = 4, Closed = 5 };

/// The 8-byte payload of a hello: the opcode, and for Accepted the session id the switcher assigns.
struct Hello {
    HelloOpcode opcode = HelloOpcode::Open;
    std::uint16_t assignedSession = 0;
};
Bytes helloPayload(const Hello& hello);
Decoded<Hello> readHello(ByteView payload);

/// One command of a payload: its four-character name and its body (the 8-byte command header removed).
struct RawCommand {
    std::array<char, 4> name{};
    ByteView body;

    std::string_view nameView() const { return {name.data(), name.size()}; }
};

/// The commands of a payload, in order. Splitting stops at a length below 8 or past the payload's end; then
/// `malformed` is set and the commands before it are kept.
struct CommandList {
    std::vector<RawCommand> commands;
    bool malformed = false;
};
CommandList splitCommands(ByteView payload);

/// Appends one command (its header written here, with zeros in the two spare bytes) to a payload.
void appendCommand(Bytes& payload, std::string_view name, ByteView body);

// ---- Commands. Each decoder fails when the body's size is not that of its layout in `version`. ----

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

/// A box as the switcher holds it, in its units.
struct BoxState {
    std::uint8_t superSource = 0; // 0 before 2.28
    std::uint8_t box = 0;
    bool enabled = false;
    std::uint16_t source = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t size = 500;
    bool cropped = false;
    std::uint16_t cropTop = 0;
    std::uint16_t cropBottom = 0;
    std::uint16_t cropLeft = 0;
    std::uint16_t cropRight = 0;

    friend bool operator==(const BoxState&, const BoxState&) = default;
};

/// `SSBP`, the switcher's box state.
Decoded<BoxState> decodeBoxState(ByteView body, ProtocolVersion version);
Bytes encodeBoxState(const BoxState& box, ProtocolVersion version);

// Mask bits of a box change.
namespace boxfield {
inline constexpr std::uint16_t kEnabled = 1 << 0;
inline constexpr std::uint16_t kSource = 1 << 1;
inline constexpr std::uint16_t kX = 1 << 2;
inline constexpr std::uint16_t kY = 1 << 3;
inline constexpr std::uint16_t kSize = 1 << 4;
inline constexpr std::uint16_t kCropped = 1 << 5;
inline constexpr std::uint16_t kCropTop = 1 << 6;
inline constexpr std::uint16_t kCropBottom = 1 << 7;
inline constexpr std::uint16_t kCropLeft = 1 << 8;
inline constexpr std::uint16_t kCropRight = 1 << 9;
inline constexpr std::uint16_t kAll = 0x03ff;
} // namespace boxfield

/// `CSBP`, a change of the fields in `mask`; fields outside the mask are written as zeros and ignored when
/// read.
struct BoxChange {
    std::uint16_t mask = 0;
    BoxState values;
};
Decoded<BoxChange> decodeBoxChange(ByteView body, ProtocolVersion version);
Bytes encodeBoxChange(const BoxChange& change, ProtocolVersion version);

/// Applies a change's masked fields to a box.
void applyBoxChange(BoxState& box, const BoxChange& change);

} // namespace orbitcast::switcher
