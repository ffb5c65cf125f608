// The network switcher against a switcher played by hand on a loopback socket: flow control of frames and
// echoes that must not undo them.
#include "switcher/box_frames.hpp"
#include "switcher/network_switcher.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orbitcast::switcher {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kAssigned = 0x8042;

class HandPlayedSwitcher {
public:
    HandPlayedSwitcher() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~HandPlayedSwitcher() { ::close(fd_); }

    std::uint16_t port() const { return port_; }

    /// The next datagram from the daemon while its loop runs, for at most `limit`.
    std::optional<std::pair<PacketHeader, Bytes>> next(boost::asio::io_context& io,
                                                       std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            io.run_for(1ms);
            std::array<std::uint8_t, 2048> buffer{};
            socklen_t length = sizeof client_;
            const ssize_t size = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&client_), &length);
            if (size > 0) {
                auto packet = readPacket(ByteView(buffer.data(), static_cast<std::size_t>(size)));
                EXPECT_TRUE(packet.has_value());
                return std::pair{packet->header, Bytes(packet->payload.begin(), packet->payload.end())};
            }
        }
        return std::nullopt;
    }

    void send(const PacketHeader& header, const Bytes& payload = {}) {
        const Bytes datagram = writePacket(header, payload);
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&client_),
                 sizeof client_);
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    sockaddr_in client_{};
};

Bytes boxStates(const SuperSourceBoxes& boxes, ProtocolVersion version) {
    Bytes payload;
    for (const Box& box : boxes) {
        appendCommand(payload, "SSBP", encodeBoxState(boxStateOf(box, 0), version));
    }
    return payload;
}

TEST(NetworkSwitcher, AFullLinkSendsTheNewestFrameNextAndEchoesDoNotUndoFrames) {
    boost::asio::io_context io;
    SteadyClock clock;
    HandPlayedSwitcher peer;
    NetworkSwitcher switcher(io, clock, "127.0.0.1", peer.port());
    switcher.start();

    const auto hello = peer.next(io, 2000ms);
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->first.flags, flag::kHello);
    peer.send({.flags = flag::kHello, .sessionId = hello->first.sessionId},
              helloPayload({HelloOpcode::Accepted, 0x42}));
    const ProtocolVersion version{2, 30};
    Bytes dump;
    appendCommand(dump, "_ver", encodeVersionCommand(version));
    appendCommand(dump, "_pin", encodeProductInfo({"Hand Played", 1}));
    appendCommand(dump, "_SSC", encodeSuperSourceConfig({0, 4}, version));
    const Bytes boxes = boxStates(quadLayout(), version);
    dump.insert(dump.end(), boxes.begin(), boxes.end());
    appendCommand(dump, "InCm", encodeInitComplete());
    peer.send({.flags = flag::kReliable, .sessionId = kAssigned, .packetId = 1}, dump);
    for (int n = 0; n < 100 && switcher.link() != Link::Connected; ++n) {
        io.run_for(1ms);
    }
    ASSERT_EQ(switcher.link(), Link::Connected);
    ASSERT_EQ(switcher.readSuperSource(), quadLayout());

    // Forty frames at once, nothing acked: sixteen go out, the rest wait as one frame, the newest.
    SuperSourceBoxes frame = quadLayout();
    for (int n = 1; n <= 40; ++n) {
        frame[0].x = n;
        switcher.setSuperSource(frame);
    }
    std::vector<std::int16_t> sentX;
    while (auto datagram = peer.next(io, 20ms)) {
        if (datagram->first.flags & flag::kReliable) {
            const CommandList commands = splitCommands(datagram->second);
            ASSERT_EQ(commands.commands.size(), 1u);
            const auto change = decodeBoxChange(commands.commands[0].body, version);
            ASSERT_TRUE(change);
            EXPECT_EQ(change->mask, boxfield::kX);
            sentX.push_back(change->values.x);
        }
    }
    EXPECT_EQ(sentX, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));

    // The echo of an early frame arrives: the boxes stay where the last frame put them.
    frame[0].x = 3;
    peer.send({.flags = flag::kReliable, .sessionId = kAssigned, .packetId = 2}, boxStates(frame, version));
    peer.next(io, 10ms);
    EXPECT_EQ(switcher.readSuperSource()->at(0).x, 40);

    peer.send({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = 16});
    sentX.clear();
    while (auto datagram = peer.next(io, 20ms)) {
        if (datagram->first.flags & flag::kReliable) {
            const auto change = decodeBoxChange(splitCommands(datagram->second).commands.at(0).body, version);
            ASSERT_TRUE(change);
            sentX.push_back(change->values.x);
        }
    }
    EXPECT_EQ(sentX, std::vector<std::int16_t>{40});
}

} // namespace
} // namespace orbitcast::switcher
