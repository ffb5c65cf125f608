/*
 * Splits a datagram into header and payload and builds one from them, then does the same for the
 * hello payload that such a packet can carry. Both readers check sizes before they use the content
 * and return an error text on failure. Nothing is remembered between calls, so sessions, acks and
 * packet order are the caller's concern.
 */
#include "protocol/transport.hpp"

#include "protocol/fields.hpp"

namespace orbitcast::switcher {

using namespace fields;

namespace {

constexpr std::uint16_t kLengthMask = 0x07ff;
constexpr std::size_t kHelloSize = 8;

} // namespace

Decoded<Packet> readPacket(ByteView datagram) {
    if (datagram.size() < kHeaderSize) {
        return std::unexpected(message("datagram of ", datagram.size(), " bytes is shorter than the ",
                                       kHeaderSize, "-byte header"));
    }
    PacketHeader header;
    // The first two bytes share flags and length: "10 14" gives flags 0x10 >> 3 = 2 and length
    // 0x014 = 20.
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
    // The payload is a view into the datagram, so the caller's buffer must outlive the packet.
    return Packet{header, datagram.subspan(kHeaderSize)};
}

Bytes writePacket(PacketHeader header, ByteView payload) {
    Bytes datagram;
    // Room for the payload first: g++ 12 at -O3 misreads a growing insert after the header as out of bounds.
    datagram.reserve(kHeaderSize + payload.size());
    datagram.resize(kHeaderSize);
    // The caller's header.length is ignored. Header and payload together must stay within 2047
    // bytes, the most that eleven bits hold, or readPacket will refuse the datagram.
    auto length = static_cast<std::uint16_t>((kHeaderSize + payload.size()) & kLengthMask);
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
    // Checked before the cast below, so the enum holds one of its five named values.
    if (opcode < 1 || opcode > 5) {
        return std::unexpected(message("hello opcode ", opcode, " is unknown"));
    }
    return Hello{static_cast<HelloOpcode>(opcode), readU16(payload, 2)};
}

} // namespace orbitcast::switcher
