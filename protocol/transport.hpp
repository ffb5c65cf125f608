// The switcher protocol's transport: the packet header with its flags and acks, and the hello that opens and
// closes a session.
#pragma once

#include "protocol/wire.hpp"

#include <cstddef>
#include <cstdint>

namespace orbitcast::switcher {

inline constexpr std::size_t kHeaderSize = 12;
/// The largest datagram this side sends.
inline constexpr std::size_t kMaxSendSize = 1416;
/// Packet ids are 15 bits and wrap to 0.
inline constexpr std::uint16_t kPacketIdModulo = 32768;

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

} // namespace orbitcast::switcher
