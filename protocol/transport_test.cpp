/*
 * Checks packets and hellos against exact bytes, then reads them back, so that a mistake shared by
 * writer and reader still shows. Further cases cover the limits: a header word with all flags set,
 * datagrams cut short or too long, and hello opcodes just outside the known range.
 */
#include "protocol/testing/bytes.hpp"
#include "protocol/transport.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

TEST(Packet, WritesTheHandshakeBytesAndReadsThemBack) {
    struct Case {
        PacketHeader header;
        Bytes payload;
        std::string bytes;
    };
    // The first two bytes combine flags and total length. In the case with the payload aa, flags
    // 0x01 | 0x04 = 5 shifted by 11 give 0x2800, and 12 + 1 bytes give 0x0d, hence "28 0d". Packet
    // ids 0 and 32767 are the ends of the 15-bit range.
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
        const Bytes datagram = writePacket(c.header, c.payload);
        EXPECT_EQ(hex(datagram), c.bytes);
        auto packet = readPacket(datagram);
        ASSERT_TRUE(packet.has_value()) << packet.error();
        PacketHeader expected = c.header;
        // The cases leave the length at 0 because writePacket works it out; the header read back
        // has it filled in.
        expected.length = static_cast<std::uint16_t>(datagram.size());
        EXPECT_EQ(packet->header, expected) << c.bytes;
        EXPECT_EQ(hex(packet->payload), hex(c.payload));
    }
}

TEST(Packet, TheLengthFieldKeepsItsElevenBitsApartFromTheFlags) {
    // Every flag set and a length that uses the top length bit: neither spills into the other.
    Bytes payload(1422 - kHeaderSize, 0x5a);
    // 1422 is above 1024 and so needs the eleventh bit, right below the flags. It also exceeds
    // kMaxSendSize, a limit that writePacket does not apply.
    const Bytes datagram = writePacket({.flags = 0x1f, .packetId = 0x7fff}, payload);
    EXPECT_EQ(hex(ByteView(datagram).first(2)), "fd 8e"); // 0x1f << 11 | 1422
    auto packet = readPacket(datagram);
    ASSERT_TRUE(packet.has_value()) << packet.error();
    EXPECT_EQ(packet->header.flags, 0x1f);
    EXPECT_EQ(packet->header.length, 1422);
    EXPECT_EQ(packet->payload.size(), 1410u);
}

TEST(Packet, DropsDatagramsWhoseSizeDisagreesWithTheHeader) {
    // Twelve header bytes and three of payload, so the length field says 15. The copies below
    // change the size and leave that field alone.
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
        ASSERT_FALSE(packet.has_value()) << hex(c.bytes);
        EXPECT_EQ(packet.error(), c.error);
    }
}

TEST(Hello, CarriesTheOpcodeAndTheAssignedSession) {
    // The session id is in bytes 2 and 3, high byte first; byte 1 and the last four are not looked
    // at.
    auto accepted = readHello(Bytes{0x02, 0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x00});
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_EQ(accepted->opcode, HelloOpcode::Accepted);
    EXPECT_EQ(accepted->assignedSession, 0x17);
    EXPECT_EQ(hex(helloPayload({HelloOpcode::Accepted, 0x0123})), "02 00 01 23 00 00 00 00");
    EXPECT_EQ(hex(helloPayload({HelloOpcode::Close})), "04 00 00 00 00 00 00 00");

    // The opcode is a known one, so the size alone causes the refusal. The next two have the right
    // size and opcodes just below and just above the range 1 to 5.
    EXPECT_EQ(readHello(Bytes{0x02, 0, 0, 0}).error(), "hello payload has 4 bytes; expected 8");
    EXPECT_EQ(readHello(Bytes(8, 0)).error(), "hello opcode 0 is unknown");
    EXPECT_EQ(readHello(Bytes{0x06, 0, 0, 0, 0, 0, 0, 0}).error(), "hello opcode 6 is unknown");
}

} // namespace
} // namespace orbitcast::switcher
