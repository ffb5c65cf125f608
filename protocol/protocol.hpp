// The switcher's UDP protocol as bytes: the packet header, command framing, and each command the daemon and
// the switcher emulator read or write, in the layout of the protocol version that the switcher announced.
// Pure: no sockets, no clocks. Everything read is checked against its size; nothing read is trusted further
// than that.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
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

// ---- SuperSource art and borders. Values are in the switcher's units: sources are input ids; placement 0
// background, 1 foreground; bevel 0 none, 1 in-out, 2 in, 3 out; clip, gain, saturation and luma in tenths of
// a percent; hue and light direction in tenths of a degree; widths in hundredths. ----

/// The art layer of one SuperSource.
struct ArtState {
    std::uint8_t superSource = 0; // 0 before 2.28
    std::uint16_t fillSource = 0;
    std::uint16_t cutSource = 0;
    std::uint8_t placement = 0;
    bool preMultiplied = false;
    std::uint16_t clip = 0;
    std::uint16_t gain = 0;
    bool invertKey = false;

    friend bool operator==(const ArtState&, const ArtState&) = default;
};

/// The border around every box of one SuperSource, on switchers without per-box borders.
struct BorderState {
    std::uint8_t superSource = 0; // 0 before 2.28
    bool enabled = false;
    std::uint8_t bevel = 0;
    std::uint16_t outerWidth = 0;
    std::uint16_t innerWidth = 0;
    std::uint8_t outerSoftness = 0;
    std::uint8_t innerSoftness = 0;
    std::uint8_t bevelSoftness = 0;
    std::uint8_t bevelPosition = 0;
    std::uint16_t hue = 0;
    std::uint16_t saturation = 0;
    std::uint16_t luma = 0;
    std::uint16_t lightSourceDirection = 0;
    std::uint8_t lightSourceAltitude = 0;

    friend bool operator==(const BorderState&, const BorderState&) = default;
};

/// The border of one box, on the newest model range. Widths are in hundredths here; on the wire they span the
/// whole u16 range and are converted when read and written.
struct BoxBorderState {
    std::uint8_t superSource = 0;
    std::uint8_t box = 0;
    bool enabled = false;
    std::uint16_t outerVertical = 0;
    std::uint16_t outerHorizontal = 0;
    std::uint16_t innerLeft = 0;
    std::uint16_t innerRight = 0;
    std::uint16_t innerTop = 0;
    std::uint16_t innerBottom = 0;
    std::uint16_t hue = 0;
    std::uint16_t saturation = 0;
    std::uint16_t luma = 0;

    friend bool operator==(const BoxBorderState&, const BoxBorderState&) = default;
};

/// From this version on, art and the SuperSource-wide border are separate commands with SuperSource ids.
inline constexpr ProtocolVersion kVersionWithSeparateBorder = kVersionWithSuperSourceIds;

/// A per-box border width: the wire's u16 (65535 = 16.00) to hundredths (0..1600), and back. Hundredths above
/// 1600 are written as 65535.
std::uint16_t boxBorderWidthFromWire(std::uint16_t raw);
std::uint16_t boxBorderWidthToWire(std::uint16_t hundredths);

/// `SSrc`: from 2.28 the art of one SuperSource (16-byte body); before 2.28 the art and the border of
/// SuperSource 0 (32-byte body). `border` is read before 2.28 only, and written before 2.28 only (zeros when
/// absent).
struct SuperSourceProperties {
    ArtState art;
    std::optional<BorderState> border;

    friend bool operator==(const SuperSourceProperties&, const SuperSourceProperties&) = default;
};
Decoded<SuperSourceProperties> decodeSuperSourceProperties(ByteView body, ProtocolVersion version);
Bytes encodeSuperSourceProperties(const SuperSourceProperties& properties, ProtocolVersion version);

/// `SSBd`, the SuperSource-wide border from 2.28 (24-byte body).
Decoded<BorderState> decodeBorderState(ByteView body);
Bytes encodeBorderState(const BorderState& border);

/// `SSSB`, a box's border on the newest model range (24-byte body).
Decoded<BoxBorderState> decodeBoxBorderState(ByteView body);
Bytes encodeBoxBorderState(const BoxBorderState& border);

// Mask bits of an art change (`CSSc`; before 2.28 the low seven bits of its mask).
namespace artfield {
inline constexpr std::uint8_t kFillSource = 1 << 0;
inline constexpr std::uint8_t kCutSource = 1 << 1;
inline constexpr std::uint8_t kPlacement = 1 << 2;
inline constexpr std::uint8_t kPreMultiplied = 1 << 3;
inline constexpr std::uint8_t kClip = 1 << 4;
inline constexpr std::uint8_t kGain = 1 << 5;
inline constexpr std::uint8_t kInvertKey = 1 << 6;
inline constexpr std::uint8_t kAll = 0x7f;
} // namespace artfield

// Mask bits of a SuperSource-wide border change (`CSBd`; before 2.28 `CSSc`'s mask bits from 7 on, in this
// order).
namespace borderfield {
inline constexpr std::uint16_t kEnabled = 1 << 0;
inline constexpr std::uint16_t kBevel = 1 << 1;
inline constexpr std::uint16_t kOuterWidth = 1 << 2;
inline constexpr std::uint16_t kInnerWidth = 1 << 3;
inline constexpr std::uint16_t kOuterSoftness = 1 << 4;
inline constexpr std::uint16_t kInnerSoftness = 1 << 5;
inline constexpr std::uint16_t kBevelSoftness = 1 << 6;
inline constexpr std::uint16_t kBevelPosition = 1 << 7;
inline constexpr std::uint16_t kHue = 1 << 8;
inline constexpr std::uint16_t kSaturation = 1 << 9;
inline constexpr std::uint16_t kLuma = 1 << 10;
inline constexpr std::uint16_t kLightSourceDirection = 1 << 11;
inline constexpr std::uint16_t kLightSourceAltitude = 1 << 12;
inline constexpr std::uint16_t kAll = 0x1fff;
} // namespace borderfield

// Mask bits of a per-box border change (`CSSB`).
namespace boxborderfield {
inline constexpr std::uint16_t kEnabled = 1 << 0;
inline constexpr std::uint16_t kOuterVertical = 1 << 1;
inline constexpr std::uint16_t kOuterHorizontal = 1 << 2;
inline constexpr std::uint16_t kInnerLeft = 1 << 3;
inline constexpr std::uint16_t kInnerRight = 1 << 4;
inline constexpr std::uint16_t kInnerTop = 1 << 5;
inline constexpr std::uint16_t kInnerBottom = 1 << 6;
inline constexpr std::uint16_t kHue = 1 << 7;
inline constexpr std::uint16_t kSaturation = 1 << 8;
inline constexpr std::uint16_t kLuma = 1 << 9;
inline constexpr std::uint16_t kAll = 0x03ff;
} // namespace boxborderfield

/// Changes of the fields in `mask`, like `BoxChange`: fields outside the mask are written as zeros, and read
/// as the struct's defaults whatever was sent.
struct ArtChange {
    std::uint8_t mask = 0;
    ArtState values;
};
struct BorderChange {
    std::uint16_t mask = 0;
    BorderState values;
};
struct BoxBorderChange {
    std::uint16_t mask = 0;
    BoxBorderState values;
};

/// `CSSc`: from 2.28 an art change (16-byte body, u8 mask; `border` is neither read nor written, a border
/// goes in `CSBd`); before 2.28 the art and the border of SuperSource 0 under one u32 mask (36-byte body):
/// bits 0-6 are `artfield`, bits 7-19 `borderfield` shifted up by 7.
struct SuperSourcePropertiesChange {
    ArtChange art;
    BorderChange border;
};
Decoded<SuperSourcePropertiesChange> decodeSuperSourcePropertiesChange(ByteView body,
                                                                       ProtocolVersion version);
Bytes encodeSuperSourcePropertiesChange(const SuperSourcePropertiesChange& change, ProtocolVersion version);

/// `CSBd`, a SuperSource-wide border change from 2.28 (24-byte body).
Decoded<BorderChange> decodeBorderChange(ByteView body);
Bytes encodeBorderChange(const BorderChange& change);

/// `CSSB`, a per-box border change (24-byte body).
Decoded<BoxBorderChange> decodeBoxBorderChange(ByteView body);
Bytes encodeBoxBorderChange(const BoxBorderChange& change);

/// Appends the commands that carry an art change and a SuperSource-wide border change of one SuperSource in
/// `version`'s layout: one `CSSc` before 2.28; from 2.28 a `CSSc` for the art and a `CSBd` for the border.
/// A part whose mask is empty sends nothing.
void appendSuperSourceChanges(Bytes& payload, const ArtChange& art, const BorderChange& border,
                              ProtocolVersion version);

/// Apply a change's masked fields.
void applyArtChange(ArtState& art, const ArtChange& change);
void applyBorderChange(BorderState& border, const BorderChange& change);
void applyBoxBorderChange(BoxBorderState& border, const BoxBorderChange& change);

} // namespace orbitcast::switcher
