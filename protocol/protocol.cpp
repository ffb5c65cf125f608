/*
 * Translates between the switcher's big-endian datagrams and the program's structs, in both
 * directions. Incoming bytes pass readPacket, then splitCommands, and a caller hands each body to
 * its command's decoder, which checks the size before it reads a field; outgoing bodies are
 * encoded, joined by appendCommand and wrapped by writePacket. Layout tables, picked by protocol
 * version where it matters, hold the offsets, so one reader and one writer serve several commands.
 * Changes carry a mask that says which fields count. Nothing is remembered between calls, and bad
 * input comes back as an error text or a malformed flag.
 */
#include "protocol/protocol.hpp"

#include <algorithm>
#include <concepts>

namespace orbitcast::switcher {
namespace {

// A header's first 16 bits hold 5 flag bits above an 11-bit length, so a datagram can state at
// most 2047 bytes.
constexpr std::uint16_t kLengthMask = 0x07ff;
constexpr std::size_t kHelloSize = 8;
constexpr std::size_t kProductNameSize = 40;
// Field widths, not text lengths: writeText gives a long name at most 19 characters, while a short
// name may use all 4.
constexpr std::size_t kLongNameSize = 20;
constexpr std::size_t kShortNameSize = 4;

void appendPart(std::string& out, std::string_view part) {
    out += part;
}
// std::to_string promotes a std::uint8_t to int, so an opcode of 9 appears as the digit 9 and not
// as a tab character.
void appendPart(std::string& out, std::integral auto part) {
    out += std::to_string(part);
}

// g++ 12 has no std::format: error texts are put together from their parts.
template <typename... Parts> std::string message(const Parts&... parts) {
    std::string out;
    (appendPart(out, parts), ...);
    return out;
}

// Big-endian: bytes 0x12 0x34 give 0x1234. There is no bounds check, so callers must have checked
// the size first.
std::uint16_t readU16(ByteView bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// Two's complement: the bytes 0xfb 0x2e are 64302 unsigned and -1234 here.
std::int16_t readI16(ByteView bytes, std::size_t at) {
    return static_cast<std::int16_t>(readU16(bytes, at));
}

// Overwrites two bytes that must already exist; it does not grow `bytes`.
void writeU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value & 0xff);
}

void writeI16(Bytes& bytes, std::size_t at, std::int16_t value) {
    writeU16(bytes, at, static_cast<std::uint16_t>(value));
}

// Fixed-size text fields end at the first NUL; what follows it is left over from earlier names.
std::string readText(ByteView bytes, std::size_t at, std::size_t size) {
    // Without a NUL, std::find returns the field's end and the whole width is the text, as with a
    // four-character short name.
    auto field = bytes.subspan(at, size);
    auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return {field.begin(), end};
}

// Leaves room for the terminating NUL so a reader that stops at it always finds one.
void writeText(Bytes& bytes, std::size_t at, std::size_t size, std::string_view text) {
    // Longer text is cut silently: 19 characters remain in a 20-byte field. The NUL itself is not
    // written, so the field must be zero beforehand, as in the encoders' fresh bodies.
    auto length = std::min(text.size(), size - 1);
    std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Longer bodies are refused as well as shorter ones: the readers index without checks and depend
// on this. The version serves the error text; the caller has already picked `wanted` by it.
std::expected<void, std::string> checkSize(std::string_view name, ByteView body, std::size_t wanted,
                                           ProtocolVersion version) {
    if (body.size() == wanted) {
        return {};
    }
    return std::unexpected(message(name, " body has ", body.size(), " bytes; protocol ", version.major, ".",
                                   version.minor, " expects ", wanted));
}

std::expected<void, std::string> checkSize(std::string_view name, ByteView body, std::size_t wanted) {
    if (body.size() == wanted) {
        return {};
    }
    return std::unexpected(message(name, " body has ", body.size(), " bytes; expected ", wanted));
}

// Chooses between the older and the newer layouts for boxes, art, `_SSC` and the place of the
// border. Encoder and decoder both ask here, so they agree for any one version.
bool hasSuperSourceIds(ProtocolVersion version) {
    return version >= kVersionWithSuperSourceIds;
}

bool hasMultiviewerCount(ProtocolVersion version) {
    return version >= kVersionWithMultiviewerCount;
}

// Where each box field sits in a body: the two box commands share fields but not offsets.
struct BoxLayout {
    // The whole body's size, padding included: the last field of kBoxStateNew ends before byte 22,
    // yet the body has 24.
    std::size_t size;
    int superSource; // -1: not in this layout
    // Each is the offset of the field's first byte. `scale` locates BoxState::size, as `size` is
    // taken by the body's size.
    std::size_t box, enabled, source, x, y, scale, cropped, top, bottom, left, right;
};

// Values are matched by position, so their order must follow BoxLayout's members: kBoxStateNew has
// the SuperSource id at 0, the box at 1, x at 6 and the right crop at 20.
constexpr BoxLayout kBoxStateNew{24, 0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
constexpr BoxLayout kBoxStateOld{20, -1, 0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 18};
// Change bodies begin with a 16-bit mask, so each field sits 2 bytes later than in the state
// layout of the same age: x moves from 6 to 8 in the new one.
constexpr BoxLayout kBoxChangeNew{24, 2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22};
constexpr BoxLayout kBoxChangeOld{24, -1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20};

// Fills every field without looking at a mask; decodeBoxChange drops the unmasked ones afterwards.
// A layout without a SuperSource id yields 0, and any non-zero byte counts as true.
BoxState readBox(ByteView body, const BoxLayout& at) {
    BoxState box;
    box.superSource = at.superSource < 0 ? 0 : body[static_cast<std::size_t>(at.superSource)];
    box.box = body[at.box];
    box.enabled = body[at.enabled] != 0;
    box.source = readU16(body, at.source);
    box.x = readI16(body, at.x);
    box.y = readI16(body, at.y);
    box.size = readU16(body, at.scale);
    box.cropped = body[at.cropped] != 0;
    box.cropTop = readU16(body, at.top);
    box.cropBottom = readU16(body, at.bottom);
    box.cropLeft = readU16(body, at.left);
    box.cropRight = readU16(body, at.right);
    return box;
}

// Writes the fields in `mask` and the box's address; everything else stays zero.
Bytes writeBox(const BoxState& box, std::uint16_t mask, const BoxLayout& at) {
    // Zeroed first, so padding and unmasked fields go out as 0. In a change body, bytes 0 and 1
    // also stay zero until encodeBoxChange puts the mask there.
    Bytes body(at.size, 0);
    if (at.superSource >= 0) {
        body[static_cast<std::size_t>(at.superSource)] = box.superSource;
    }
    // The address is written whatever the mask says: it tells which box is meant and has no mask
    // bit here.
    body[at.box] = box.box;
    if (mask & boxfield::kEnabled)
        body[at.enabled] = box.enabled ? 1 : 0;
    if (mask & boxfield::kSource)
        writeU16(body, at.source, box.source);
    if (mask & boxfield::kX)
        writeI16(body, at.x, box.x);
    if (mask & boxfield::kY)
        writeI16(body, at.y, box.y);
    if (mask & boxfield::kSize)
        writeU16(body, at.scale, box.size);
    if (mask & boxfield::kCropped)
        body[at.cropped] = box.cropped ? 1 : 0;
    if (mask & boxfield::kCropTop)
        writeU16(body, at.top, box.cropTop);
    if (mask & boxfield::kCropBottom)
        writeU16(body, at.bottom, box.cropBottom);
    if (mask & boxfield::kCropLeft)
        writeU16(body, at.left, box.cropLeft);
    if (mask & boxfield::kCropRight)
        writeU16(body, at.right, box.cropRight);
    return body;
}

const BoxLayout& boxStateLayout(ProtocolVersion version) {
    return hasSuperSourceIds(version) ? kBoxStateNew : kBoxStateOld;
}

const BoxLayout& boxChangeLayout(ProtocolVersion version) {
    return hasSuperSourceIds(version) ? kBoxChangeNew : kBoxChangeOld;
}

// Where each art field sits in a body, as for boxes.
struct ArtLayout {
    int superSource; // -1: not in this layout
    std::size_t fill, cut, placement, preMultiplied, clip, gain, invert;
};

// The new state has its id at 0 and a gap at 1; the new change has a one-byte mask at 0 and its id
// at 1. That is why the other offsets of the two agree.
constexpr ArtLayout kArtStateNew{0, 2, 4, 6, 7, 8, 10, 12};
constexpr ArtLayout kArtStateOld{-1, 0, 2, 4, 5, 6, 8, 10};
constexpr ArtLayout kArtChangeNew{1, 2, 4, 6, 7, 8, 10, 12};
// Four bytes of mask come first, so the art starts at 4; its last byte is 14, and
// kBorderInOldArtChange goes on at 15.
constexpr ArtLayout kArtChangeOld{-1, 4, 6, 8, 9, 10, 12, 14};

struct BorderLayout {
    int superSource; // -1: not in this layout
    std::size_t enabled, bevel, outerWidth, innerWidth, outerSoftness, innerSoftness, bevelSoftness,
        bevelPosition, hue, saturation, luma, direction, altitude;
};

// Continues where kArtStateOld stops: the art's last byte is 10 and the border's first is 11, so
// both parts share one 32-byte body without overlap.
constexpr BorderLayout kBorderInOldArtState{-1, 11, 12, 14, 16, 18, 19, 20, 21, 22, 24, 26, 28, 30};
constexpr BorderLayout kBorderState{0, 1, 2, 4, 6, 8, 9, 10, 11, 12, 14, 16, 18, 20};
constexpr BorderLayout kBorderInOldArtChange{-1, 15, 16, 18, 20, 22, 23, 24, 25, 26, 28, 30, 32, 34};
// kBorderState moved up by 2 to make room for the 16-bit mask.
constexpr BorderLayout kBorderChange{2, 3, 4, 6, 8, 10, 11, 12, 13, 14, 16, 18, 20, 22};

struct BoxBorderLayout {
    std::size_t superSource, box, enabled, outerVertical, outerHorizontal, innerLeft, innerRight, innerTop,
        innerBottom, hue, saturation, luma;
};

constexpr BoxBorderLayout kBoxBorderState{0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
constexpr BoxBorderLayout kBoxBorderChange{2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22};

constexpr std::size_t kArtStateNewSize = 16;
constexpr std::size_t kArtStateOldSize = 32;
constexpr std::size_t kArtChangeNewSize = 16;
constexpr std::size_t kArtChangeOldSize = 36;
constexpr std::size_t kBorderSize = 24;
constexpr std::size_t kBoxBorderSize = 24;
// Before 2.28 one `CSSc` mask holds the art bits and, above them, the border bits.
constexpr unsigned kOldBorderMaskShift = 7;

ArtState readArt(ByteView body, const ArtLayout& at) {
    ArtState art;
    art.superSource = at.superSource < 0 ? 0 : body[static_cast<std::size_t>(at.superSource)];
    art.fillSource = readU16(body, at.fill);
    art.cutSource = readU16(body, at.cut);
    art.placement = body[at.placement];
    art.preMultiplied = body[at.preMultiplied] != 0;
    art.clip = readU16(body, at.clip);
    art.gain = readU16(body, at.gain);
    art.invertKey = body[at.invert] != 0;
    return art;
}

// Writes the fields in `mask` and the SuperSource id into `body`, whose other bytes stay as they are.
void writeArt(Bytes& body, const ArtState& art, std::uint8_t mask, const ArtLayout& at) {
    // Works on a body it is given, where writeBox makes its own, so that an old `SSrc` or `CSSc`
    // can take the art and the border one after the other.
    if (at.superSource >= 0)
        body[static_cast<std::size_t>(at.superSource)] = art.superSource;
    if (mask & artfield::kFillSource)
        writeU16(body, at.fill, art.fillSource);
    if (mask & artfield::kCutSource)
        writeU16(body, at.cut, art.cutSource);
    if (mask & artfield::kPlacement)
        body[at.placement] = art.placement;
    if (mask & artfield::kPreMultiplied)
        body[at.preMultiplied] = art.preMultiplied ? 1 : 0;
    if (mask & artfield::kClip)
        writeU16(body, at.clip, art.clip);
    if (mask & artfield::kGain)
        writeU16(body, at.gain, art.gain);
    if (mask & artfield::kInvertKey)
        body[at.invert] = art.invertKey ? 1 : 0;
}

// The table supplies all offsets, so the same code reads a border that stands alone and one inside
// an old art body; the latter has no id and gives 0.
BorderState readBorder(ByteView body, const BorderLayout& at) {
    BorderState border;
    border.superSource = at.superSource < 0 ? 0 : body[static_cast<std::size_t>(at.superSource)];
    border.enabled = body[at.enabled] != 0;
    border.bevel = body[at.bevel];
    border.outerWidth = readU16(body, at.outerWidth);
    border.innerWidth = readU16(body, at.innerWidth);
    border.outerSoftness = body[at.outerSoftness];
    border.innerSoftness = body[at.innerSoftness];
    border.bevelSoftness = body[at.bevelSoftness];
    border.bevelPosition = body[at.bevelPosition];
    border.hue = readU16(body, at.hue);
    border.saturation = readU16(body, at.saturation);
    border.luma = readU16(body, at.luma);
    border.lightSourceDirection = readU16(body, at.direction);
    border.lightSourceAltitude = body[at.altitude];
    return border;
}

void writeBorder(Bytes& body, const BorderState& border, std::uint16_t mask, const BorderLayout& at) {
    if (at.superSource >= 0)
        body[static_cast<std::size_t>(at.superSource)] = border.superSource;
    if (mask & borderfield::kEnabled)
        body[at.enabled] = border.enabled ? 1 : 0;
    if (mask & borderfield::kBevel)
        body[at.bevel] = border.bevel;
    if (mask & borderfield::kOuterWidth)
        writeU16(body, at.outerWidth, border.outerWidth);
    if (mask & borderfield::kInnerWidth)
        writeU16(body, at.innerWidth, border.innerWidth);
    if (mask & borderfield::kOuterSoftness)
        body[at.outerSoftness] = border.outerSoftness;
    if (mask & borderfield::kInnerSoftness)
        body[at.innerSoftness] = border.innerSoftness;
    if (mask & borderfield::kBevelSoftness)
        body[at.bevelSoftness] = border.bevelSoftness;
    if (mask & borderfield::kBevelPosition)
        body[at.bevelPosition] = border.bevelPosition;
    if (mask & borderfield::kHue)
        writeU16(body, at.hue, border.hue);
    if (mask & borderfield::kSaturation)
        writeU16(body, at.saturation, border.saturation);
    if (mask & borderfield::kLuma)
        writeU16(body, at.luma, border.luma);
    if (mask & borderfield::kLightSourceDirection)
        writeU16(body, at.direction, border.lightSourceDirection);
    if (mask & borderfield::kLightSourceAltitude)
        body[at.altitude] = border.lightSourceAltitude;
}

// The one reader that converts units: the six widths arrive scaled to 65535 and become hundredths,
// at most 1600. Hue, saturation and luma are taken as they are.
BoxBorderState readBoxBorder(ByteView body, const BoxBorderLayout& at) {
    BoxBorderState border;
    border.superSource = body[at.superSource];
    border.box = body[at.box];
    border.enabled = body[at.enabled] != 0;
    border.outerVertical = boxBorderWidthFromWire(readU16(body, at.outerVertical));
    border.outerHorizontal = boxBorderWidthFromWire(readU16(body, at.outerHorizontal));
    border.innerLeft = boxBorderWidthFromWire(readU16(body, at.innerLeft));
    border.innerRight = boxBorderWidthFromWire(readU16(body, at.innerRight));
    border.innerTop = boxBorderWidthFromWire(readU16(body, at.innerTop));
    border.innerBottom = boxBorderWidthFromWire(readU16(body, at.innerBottom));
    border.hue = readU16(body, at.hue);
    border.saturation = readU16(body, at.saturation);
    border.luma = readU16(body, at.luma);
    return border;
}

Bytes writeBoxBorder(const BoxBorderState& border, std::uint16_t mask, const BoxBorderLayout& at) {
    Bytes body(kBoxBorderSize, 0);
    body[at.superSource] = border.superSource;
    body[at.box] = border.box;
    // Keeps the mask test and the unit conversion together, so that none of the six widths can go
    // out in hundredths.
    const auto width = [&](std::uint16_t bit, std::size_t offset, std::uint16_t hundredths) {
        if (mask & bit)
            writeU16(body, offset, boxBorderWidthToWire(hundredths));
    };
    if (mask & boxborderfield::kEnabled)
        body[at.enabled] = border.enabled ? 1 : 0;
    width(boxborderfield::kOuterVertical, at.outerVertical, border.outerVertical);
    width(boxborderfield::kOuterHorizontal, at.outerHorizontal, border.outerHorizontal);
    width(boxborderfield::kInnerLeft, at.innerLeft, border.innerLeft);
    width(boxborderfield::kInnerRight, at.innerRight, border.innerRight);
    width(boxborderfield::kInnerTop, at.innerTop, border.innerTop);
    width(boxborderfield::kInnerBottom, at.innerBottom, border.innerBottom);
    if (mask & boxborderfield::kHue)
        writeU16(body, at.hue, border.hue);
    if (mask & boxborderfield::kSaturation)
        writeU16(body, at.saturation, border.saturation);
    if (mask & boxborderfield::kLuma)
        writeU16(body, at.luma, border.luma);
    return body;
}

// `_top`: from 2.30 a multiviewer count at byte 6 pushes the SuperSource count from byte 10 to 11.
std::size_t topologySize(ProtocolVersion version) {
    if (version >= ProtocolVersion{2, 30})
        return 24;
    return 20;
}

// Shared by decoder and encoder, so the count is written where it will be read. Both offsets lie
// inside even the 20-byte body.
std::size_t superSourceCountAt(ProtocolVersion version) {
    return hasMultiviewerCount(version) ? 11 : 10;
}

} // namespace

// Refuses a datagram that is too short for a header or whose stated length is not its real one.
// What follows the header becomes the payload, which may be empty.
Decoded<Packet> readPacket(ByteView datagram) {
    if (datagram.size() < kHeaderSize) {
        return std::unexpected(message("datagram of ", datagram.size(), " bytes is shorter than the ",
                                       kHeaderSize, "-byte header"));
    }
    PacketHeader header;
    // First bytes 0x08 0x14 give flags 0x08 >> 3 = 1 and length 0x0814 & 0x07ff = 20.
    header.flags = static_cast<std::uint8_t>(datagram[0] >> 3);
    header.length = readU16(datagram, 0) & kLengthMask;
    header.sessionId = readU16(datagram, 2);
    header.ackedId = readU16(datagram, 4);
    header.retransmitFromId = readU16(datagram, 6);
    header.unused = readU16(datagram, 8);
    header.packetId = readU16(datagram, 10);
    if (header.length != datagram.size()) {
        return std::unexpected(
            message("datagram of ", datagram.size(), " bytes says it has ", header.length, "; dropped"));
    }
    return Packet{header, datagram.subspan(kHeaderSize)};
}

Bytes writePacket(PacketHeader header, ByteView payload) {
    Bytes datagram;
    // Room for the payload first: g++ 12 at -O3 misreads a growing insert after the header as out of bounds.
    datagram.reserve(kHeaderSize + payload.size());
    datagram.resize(kHeaderSize);
    // Header and payload together must stay within 2047 bytes. The mask keeps the length out of
    // the flag bits, and readPacket refuses a length that does not match the datagram.
    auto length = static_cast<std::uint16_t>((kHeaderSize + payload.size()) & kLengthMask);
    // Moves the flags to bits 11 to 15: flags 1 with length 20 gives 0x0814.
    writeU16(datagram, 0, static_cast<std::uint16_t>((header.flags << 11) | length));
    writeU16(datagram, 2, header.sessionId);
    writeU16(datagram, 4, header.ackedId);
    writeU16(datagram, 6, header.retransmitFromId);
    writeU16(datagram, 8, header.unused);
    writeU16(datagram, 10, header.packetId);
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    return datagram;
}

Bytes helloPayload(const Hello& hello) {
    Bytes payload(kHelloSize, 0);
    payload[0] = static_cast<std::uint8_t>(hello.opcode);
    writeU16(payload, 2, hello.assignedSession);
    return payload;
}

Decoded<Hello> readHello(ByteView payload) {
    if (payload.size() != kHelloSize) {
        return std::unexpected(
            message("hello payload has ", payload.size(), " bytes; expected ", kHelloSize));
    }
    auto opcode = payload[0];
    // Checked before the cast below, so a decoded Hello holds an opcode from 1 to 5.
    if (opcode < 1 || opcode > 5) {
        return std::unexpected(message("hello opcode ", opcode, " is unknown"));
    }
    return Hello{static_cast<HelloOpcode>(opcode), readU16(payload, 2)};
}

// Commands found before a bad length stay in the list, so a caller must look at `malformed` to
// learn that the rest was not split. An empty payload gives an empty, well-formed list.
CommandList splitCommands(ByteView payload) {
    CommandList list;
    std::size_t at = 0;
    while (at < payload.size()) {
        // Too little is left for a command header, so even the length field may not be there to
        // read.
        if (payload.size() - at < kCommandHeaderSize) {
            list.malformed = true;
            break;
        }
        std::size_t length = readU16(payload, at);
        // The stated length includes the header. A smaller one would make the body's size wrap,
        // and 0 would leave `at` where it is forever. Comparing with what is left, instead of
        // adding to `at`, cannot overflow.
        if (length < kCommandHeaderSize || length > payload.size() - at) {
            list.malformed = true;
            break;
        }
        RawCommand command;
        // The name sits at bytes 4 to 7 of the command; bytes 2 and 3 are skipped.
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at + 4), 4, command.name.begin());
        command.body = payload.subspan(at + kCommandHeaderSize, length - kCommandHeaderSize);
        list.commands.push_back(command);
        at += length;
    }
    return list;
}

// The length counts the 8 header bytes too: a 4-byte body gives 12, sent as 0x00 0x0c. The sum
// must fit in 16 bits.
void appendCommand(Bytes& payload, std::string_view name, ByteView body) {
    auto length = static_cast<std::uint16_t>(kCommandHeaderSize + body.size());
    payload.push_back(static_cast<std::uint8_t>(length >> 8));
    payload.push_back(static_cast<std::uint8_t>(length & 0xff));
    payload.push_back(0);
    payload.push_back(0);
    for (std::size_t i = 0; i < 4; ++i) {
        // A shorter name is padded with spaces and a longer one cut, so the header keeps its size
        // and the body starts where splitCommands expects it.
        payload.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : std::uint8_t{' '});
    }
    payload.insert(payload.end(), body.begin(), body.end());
}

Decoded<ProtocolVersion> decodeVersionCommand(ByteView body) {
    if (auto ok = checkSize("_ver", body, 4); !ok)
        return std::unexpected(ok.error());
    return ProtocolVersion{readU16(body, 0), readU16(body, 2)};
}

Bytes encodeVersionCommand(ProtocolVersion version) {
    Bytes body(4, 0);
    writeU16(body, 0, version.major);
    writeU16(body, 2, version.minor);
    return body;
}

Decoded<ProductInfo> decodeProductInfo(ByteView body) {
    if (auto ok = checkSize("_pin", body, 44); !ok)
        return std::unexpected(ok.error());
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
    // The upper bound limits what is accepted and is not a layout of its own; bytes beyond the
    // counts read below are ignored.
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
    topology.multiviewers = hasMultiviewerCount(version) ? body[6] : 0;
    topology.superSources = body[superSourceCountAt(version)];
    return topology;
}

// Writes the smallest body for the version, so a longer one that was decoded comes back shorter
// but with the same counts.
Bytes encodeTopology(const Topology& topology, ProtocolVersion version) {
    Bytes body(topologySize(version), 0);
    body[0] = topology.mixEffects;
    body[1] = topology.sources;
    body[2] = topology.downstreamKeyers;
    body[3] = topology.auxiliaries;
    body[4] = topology.mixMinusOutputs;
    body[5] = topology.mediaPlayers;
    if (hasMultiviewerCount(version))
        body[6] = topology.multiviewers;
    body[superSourceCountAt(version)] = topology.superSources;
    return body;
}

Decoded<SuperSourceConfig> decodeSuperSourceConfig(ByteView body, ProtocolVersion version) {
    if (auto ok = checkSize("_SSC", body, 4, version); !ok)
        return std::unexpected(ok.error());
    // With ids, the id is at byte 0 and the count at byte 2; before, the count is at byte 0 and
    // the id is taken as 0. Bytes 1 0 4 0 thus mean SuperSource 1 with 4 boxes, or 1 box in the
    // old layout.
    if (hasSuperSourceIds(version))
        return SuperSourceConfig{body[0], body[2]};
    return SuperSourceConfig{0, body[0]};
}

Bytes encodeSuperSourceConfig(const SuperSourceConfig& config, ProtocolVersion version) {
    Bytes body(4, 0);
    if (hasSuperSourceIds(version)) {
        body[0] = config.superSource;
        body[2] = config.boxCount;
    } else {
        body[0] = config.boxCount;
    }
    return body;
}

Decoded<std::uint8_t> decodeVideoMode(ByteView body) {
    if (auto ok = checkSize("VidM", body, 4); !ok)
        return std::unexpected(ok.error());
    return body[0];
}

Bytes encodeVideoMode(std::uint8_t mode) {
    return Bytes{mode, 0, 0, 0};
}

// The long name takes bytes 2 to 21 and the short one 22 to 25, so the flag at 26 follows
// directly. Bytes 27 and 33 are not read.
Decoded<InputProperties> decodeInputProperties(ByteView body) {
    if (auto ok = checkSize("InPr", body, 36); !ok)
        return std::unexpected(ok.error());
    InputProperties input;
    input.id = readU16(body, 0);
    input.longName = readText(body, 2, kLongNameSize);
    input.shortName = readText(body, 22, kShortNameSize);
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

Decoded<BoxState> decodeBoxState(ByteView body, ProtocolVersion version) {
    const auto& layout = boxStateLayout(version);
    if (auto ok = checkSize("SSBP", body, layout.size, version); !ok)
        return std::unexpected(ok.error());
    return readBox(body, layout);
}

Bytes encodeBoxState(const BoxState& box, ProtocolVersion version) {
    return writeBox(box, boxfield::kAll, boxStateLayout(version));
}

// Both change layouts have 24 bytes, so unlike `SSBP`, with 20 or 24, the size cannot reveal a
// wrong version: fields would be read one or two bytes off. The caller must pass the version the
// sender uses.
Decoded<BoxChange> decodeBoxChange(ByteView body, ProtocolVersion version) {
    const auto& layout = boxChangeLayout(version);
    if (auto ok = checkSize("CSBP", body, layout.size, version); !ok)
        return std::unexpected(ok.error());
    // Mask bits that name no known field are cleared, so they do not reach whoever uses the
    // change.
    BoxChange change{static_cast<std::uint16_t>(readU16(body, 0) & boxfield::kAll), readBox(body, layout)};
    // Fields outside the mask carry nothing; keep them at their defaults rather than whatever was sent.
    BoxState values;
    values.superSource = change.values.superSource;
    values.box = change.values.box;
    // With just the x bit set, `values` ends up with the address, the x that was sent and defaults
    // for the rest.
    applyBoxChange(values, change);
    change.values = values;
    return change;
}

// The mask goes in after writeBox has made the body, into two bytes that its change layouts leave
// free.
Bytes encodeBoxChange(const BoxChange& change, ProtocolVersion version) {
    const auto& layout = boxChangeLayout(version);
    auto body = writeBox(change.values, change.mask, layout);
    writeU16(body, 0, change.mask & boxfield::kAll);
    return body;
}

// Leaves `superSource` and `box` alone, so the caller must have picked the box that the change
// addresses. An empty mask changes nothing. decodeBoxChange uses the same function as its filter.
void applyBoxChange(BoxState& box, const BoxChange& change) {
    const auto mask = change.mask;
    const auto& from = change.values;
    if (mask & boxfield::kEnabled)
        box.enabled = from.enabled;
    if (mask & boxfield::kSource)
        box.source = from.source;
    if (mask & boxfield::kX)
        box.x = from.x;
    if (mask & boxfield::kY)
        box.y = from.y;
    if (mask & boxfield::kSize)
        box.size = from.size;
    if (mask & boxfield::kCropped)
        box.cropped = from.cropped;
    if (mask & boxfield::kCropTop)
        box.cropTop = from.cropTop;
    if (mask & boxfield::kCropBottom)
        box.cropBottom = from.cropBottom;
    if (mask & boxfield::kCropLeft)
        box.cropLeft = from.cropLeft;
    if (mask & boxfield::kCropRight)
        box.cropRight = from.cropRight;
}

// 32768 gives (52428800 + 32767) / 65535 = 800, and 65535 gives 1600; the largest product fits in
// 32 bits. About 41 raw values share one hundredth, so a raw value may change in a round trip
// while the hundredths stay.
std::uint16_t boxBorderWidthFromWire(std::uint16_t raw) {
    // round(raw * 1600 / 65535) in integers: add half the divisor before dividing.
    return static_cast<std::uint16_t>((std::uint32_t{raw} * 1600 + 65535 / 2) / 65535);
}

std::uint16_t boxBorderWidthToWire(std::uint16_t hundredths) {
    // Also caps larger widths: 1601 would come to 65576, which wraps to 40 in 16 bits.
    if (hundredths >= 1600)
        return 0xffff;
    // 800 gives (52428000 + 800) / 1600 = 32768, which boxBorderWidthFromWire turns back into 800.
    return static_cast<std::uint16_t>((std::uint32_t{hundredths} * 65535 + 1600 / 2) / 1600);
}

// The border is std::nullopt in the newer layout, which lets a caller tell a border that is not in
// this command from one whose values are all defaults.
Decoded<SuperSourceProperties> decodeSuperSourceProperties(ByteView body, ProtocolVersion version) {
    if (hasSuperSourceIds(version)) {
        if (auto ok = checkSize("SSrc", body, kArtStateNewSize, version); !ok)
            return std::unexpected(ok.error());
        return SuperSourceProperties{readArt(body, kArtStateNew), std::nullopt};
    }
    if (auto ok = checkSize("SSrc", body, kArtStateOldSize, version); !ok)
        return std::unexpected(ok.error());
    return SuperSourceProperties{readArt(body, kArtStateOld), readBorder(body, kBorderInOldArtState)};
}

Bytes encodeSuperSourceProperties(const SuperSourceProperties& properties, ProtocolVersion version) {
    // A border in `properties` is left out here; the caller sends it through encodeBorderState, as
    // `SSBd`.
    if (hasSuperSourceIds(version)) {
        Bytes body(kArtStateNewSize, 0);
        writeArt(body, properties.art, artfield::kAll, kArtStateNew);
        return body;
    }
    Bytes body(kArtStateOldSize, 0);
    writeArt(body, properties.art, artfield::kAll, kArtStateOld);
    // The old body has the border's bytes in any case, so a missing border goes out as the default
    // one, and the receiver cannot tell the difference.
    writeBorder(body, properties.border.value_or(BorderState{}), borderfield::kAll, kBorderInOldArtState);
    return body;
}

Decoded<BorderState> decodeBorderState(ByteView body) {
    if (auto ok = checkSize("SSBd", body, kBorderSize); !ok)
        return std::unexpected(ok.error());
    return readBorder(body, kBorderState);
}

Bytes encodeBorderState(const BorderState& border) {
    Bytes body(kBorderSize, 0);
    writeBorder(body, border, borderfield::kAll, kBorderState);
    return body;
}

Decoded<BoxBorderState> decodeBoxBorderState(ByteView body) {
    if (auto ok = checkSize("SSSB", body, kBoxBorderSize); !ok)
        return std::unexpected(ok.error());
    return readBoxBorder(body, kBoxBorderState);
}

Bytes encodeBoxBorderState(const BoxBorderState& border) {
    return writeBoxBorder(border, boxborderfield::kAll, kBoxBorderState);
}

namespace {

// Fields outside the mask carry nothing: a decoded change keeps them at their defaults, whatever was sent.
ArtChange maskedArt(std::uint8_t mask, const ArtState& read) {
    // Starts from defaults plus the SuperSource id, which is an address and so kept whatever the
    // mask says.
    ArtChange change{static_cast<std::uint8_t>(mask & artfield::kAll),
                     ArtState{.superSource = read.superSource}};
    applyArtChange(change.values, {change.mask, read});
    return change;
}

// Expects the border's own bits from bit 0 up; the mask of an old `CSSc` must be shifted down
// first.
BorderChange maskedBorder(std::uint16_t mask, const BorderState& read) {
    BorderChange change{static_cast<std::uint16_t>(mask & borderfield::kAll),
                        BorderState{.superSource = read.superSource}};
    applyBorderChange(change.values, {change.mask, read});
    return change;
}

} // namespace

Decoded<SuperSourcePropertiesChange> decodeSuperSourcePropertiesChange(ByteView body,
                                                                       ProtocolVersion version) {
    if (hasSuperSourceIds(version)) {
        if (auto ok = checkSize("CSSc", body, kArtChangeNewSize, version); !ok)
            return std::unexpected(ok.error());
        // The mask is the single byte 0 here, and the border part stays empty because `CSBd`
        // carries it.
        return SuperSourcePropertiesChange{maskedArt(body[0], readArt(body, kArtChangeNew)), {}};
    }
    if (auto ok = checkSize("CSSc", body, kArtChangeOldSize, version); !ok)
        return std::unexpected(ok.error());
    // Seven art fields and thirteen border fields need 20 bits, so the mask spans four bytes, high
    // half first. Border bit 0 is bit 7 of the whole and border bit 12 is bit 19, which lies in
    // the high half.
    const std::uint32_t mask = (std::uint32_t{readU16(body, 0)} << 16) | readU16(body, 2);
    return SuperSourcePropertiesChange{
        maskedArt(static_cast<std::uint8_t>(mask & artfield::kAll), readArt(body, kArtChangeOld)),
        maskedBorder(static_cast<std::uint16_t>(mask >> kOldBorderMaskShift),
                     readBorder(body, kBorderInOldArtChange))};
}

Bytes encodeSuperSourcePropertiesChange(const SuperSourcePropertiesChange& change, ProtocolVersion version) {
    // Unknown bits are cleared first: in the old layout, bit 7 of an art mask would land on the
    // first border bit.
    const auto artMask = static_cast<std::uint8_t>(change.art.mask & artfield::kAll);
    if (hasSuperSourceIds(version)) {
        Bytes body(kArtChangeNewSize, 0);
        body[0] = artMask;
        writeArt(body, change.art.values, artMask, kArtChangeNew);
        return body;
    }
    const auto borderMask = static_cast<std::uint16_t>(change.border.mask & borderfield::kAll);
    Bytes body(kArtChangeOldSize, 0);
    // The reverse of the decoder's split: art mask 0x01 with border mask 0x0001 gives 0x81, so the
    // first four bytes are 00 00 00 81.
    const std::uint32_t mask = artMask | (std::uint32_t{borderMask} << kOldBorderMaskShift);
    writeU16(body, 0, static_cast<std::uint16_t>(mask >> 16));
    writeU16(body, 2, static_cast<std::uint16_t>(mask & 0xffff));
    writeArt(body, change.art.values, artMask, kArtChangeOld);
    writeBorder(body, change.border.values, borderMask, kBorderInOldArtChange);
    return body;
}

// An `SSBd` body has the same 24 bytes and would pass the size check, so the caller must tell the
// two apart by the command's name.
Decoded<BorderChange> decodeBorderChange(ByteView body) {
    if (auto ok = checkSize("CSBd", body, kBorderSize); !ok)
        return std::unexpected(ok.error());
    return maskedBorder(readU16(body, 0), readBorder(body, kBorderChange));
}

Bytes encodeBorderChange(const BorderChange& change) {
    // The same cleaned mask goes on the wire and to writeBorder, so a bit is set exactly when its
    // field is filled in.
    const auto mask = static_cast<std::uint16_t>(change.mask & borderfield::kAll);
    Bytes body(kBorderSize, 0);
    writeU16(body, 0, mask);
    writeBorder(body, change.values, mask, kBorderChange);
    return body;
}

Decoded<BoxBorderChange> decodeBoxBorderChange(ByteView body) {
    if (auto ok = checkSize("CSSB", body, kBoxBorderSize); !ok)
        return std::unexpected(ok.error());
    // The widths are converted while reading, before the mask is applied, so those that are kept
    // are already in hundredths.
    const auto read = readBoxBorder(body, kBoxBorderChange);
    BoxBorderChange change{static_cast<std::uint16_t>(readU16(body, 0) & boxborderfield::kAll),
                           BoxBorderState{.superSource = read.superSource, .box = read.box}};
    applyBoxBorderChange(change.values, {change.mask, read});
    return change;
}

Bytes encodeBoxBorderChange(const BoxBorderChange& change) {
    const auto mask = static_cast<std::uint16_t>(change.mask & boxborderfield::kAll);
    auto body = writeBoxBorder(change.values, mask, kBoxBorderChange);
    writeU16(body, 0, mask);
    return body;
}

// Spares callers the version split: the changes go out as one `CSSc` in the old layout and as up
// to two commands in the new one, art first. If neither mask has a known bit, `payload` is
// untouched and no empty command is sent.
void appendSuperSourceChanges(Bytes& payload, const ArtChange& art, const BorderChange& border,
                              ProtocolVersion version) {
    const bool hasArt = (art.mask & artfield::kAll) != 0;
    const bool hasBorder = (border.mask & borderfield::kAll) != 0;
    if (!hasSuperSourceIds(version)) {
        // One command carries both, even if just one side changed; the other side then has no mask
        // bits and its bytes are zero.
        if (hasArt || hasBorder)
            appendCommand(payload, "CSSc", encodeSuperSourcePropertiesChange({art, border}, version));
        return;
    }
    if (hasArt)
        appendCommand(payload, "CSSc", encodeSuperSourcePropertiesChange({art, {}}, version));
    if (hasBorder)
        appendCommand(payload, "CSBd", encodeBorderChange(border));
}

// Copies the masked fields and leaves the SuperSource id as it is, so the caller picks the target.
// Values are taken without a check against limits.hpp.
void applyArtChange(ArtState& art, const ArtChange& change) {
    const auto mask = change.mask;
    const auto& from = change.values;
    if (mask & artfield::kFillSource)
        art.fillSource = from.fillSource;
    if (mask & artfield::kCutSource)
        art.cutSource = from.cutSource;
    if (mask & artfield::kPlacement)
        art.placement = from.placement;
    if (mask & artfield::kPreMultiplied)
        art.preMultiplied = from.preMultiplied;
    if (mask & artfield::kClip)
        art.clip = from.clip;
    if (mask & artfield::kGain)
        art.gain = from.gain;
    if (mask & artfield::kInvertKey)
        art.invertKey = from.invertKey;
}

// Each bit covers one field, so a change of the outer width alone keeps the hue that an earlier
// change set. maskedBorder relies on this to keep defaults outside the mask.
void applyBorderChange(BorderState& border, const BorderChange& change) {
    const auto mask = change.mask;
    const auto& from = change.values;
    if (mask & borderfield::kEnabled)
        border.enabled = from.enabled;
    if (mask & borderfield::kBevel)
        border.bevel = from.bevel;
    if (mask & borderfield::kOuterWidth)
        border.outerWidth = from.outerWidth;
    if (mask & borderfield::kInnerWidth)
        border.innerWidth = from.innerWidth;
    if (mask & borderfield::kOuterSoftness)
        border.outerSoftness = from.outerSoftness;
    if (mask & borderfield::kInnerSoftness)
        border.innerSoftness = from.innerSoftness;
    if (mask & borderfield::kBevelSoftness)
        border.bevelSoftness = from.bevelSoftness;
    if (mask & borderfield::kBevelPosition)
        border.bevelPosition = from.bevelPosition;
    if (mask & borderfield::kHue)
        border.hue = from.hue;
    if (mask & borderfield::kSaturation)
        border.saturation = from.saturation;
    if (mask & borderfield::kLuma)
        border.luma = from.luma;
    if (mask & borderfield::kLightSourceDirection)
        border.lightSourceDirection = from.lightSourceDirection;
    if (mask & borderfield::kLightSourceAltitude)
        border.lightSourceAltitude = from.lightSourceAltitude;
}

// Both sides hold widths in hundredths, so nothing is converted here. The SuperSource id and the
// box number stay untouched; decodeBoxBorderChange sets them itself before it calls this.
void applyBoxBorderChange(BoxBorderState& border, const BoxBorderChange& change) {
    const auto mask = change.mask;
    const auto& from = change.values;
    if (mask & boxborderfield::kEnabled)
        border.enabled = from.enabled;
    if (mask & boxborderfield::kOuterVertical)
        border.outerVertical = from.outerVertical;
    if (mask & boxborderfield::kOuterHorizontal)
        border.outerHorizontal = from.outerHorizontal;
    if (mask & boxborderfield::kInnerLeft)
        border.innerLeft = from.innerLeft;
    if (mask & boxborderfield::kInnerRight)
        border.innerRight = from.innerRight;
    if (mask & boxborderfield::kInnerTop)
        border.innerTop = from.innerTop;
    if (mask & boxborderfield::kInnerBottom)
        border.innerBottom = from.innerBottom;
    if (mask & boxborderfield::kHue)
        border.hue = from.hue;
    if (mask & boxborderfield::kSaturation)
        border.saturation = from.saturation;
    if (mask & boxborderfield::kLuma)
        border.luma = from.luma;
}

} // namespace orbitcast::switcher
