// The switcher's thread and its driver on a loopback socket, against a switcher played by hand: the
// datagrams reach the network switcher and its own go out, only the switcher is heard, and an error out of a
// handler resets the session while the thread goes on.
#include "protocol/commands.hpp"
#include "switcher/active_switcher.hpp"
#include "switcher/box_frames.hpp"
#include "switcher/simulated_switcher.hpp"
#include "switcher/switcher_thread.hpp"

#include <arpa/inet.h>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace orbitcast::switcher {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kAssigned = 0x8042;
constexpr ProtocolVersion kVersion{2, 30};

class HandPlayedSwitcher {
public:
    HandPlayedSwitcher() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            const std::string reason = std::strerror(errno);
            if (fd_ >= 0) {
                ::close(fd_);
            }
            throw std::runtime_error("the hand-played switcher has no loopback port: " + reason);
        }
        port_ = ntohs(address.sin_port);
    }
    ~HandPlayedSwitcher() { ::close(fd_); }

    std::uint16_t port() const { return port_; }

    /// The next datagram from the daemon, whose loop runs on its own thread, within `limit`.
    std::optional<std::pair<PacketHeader, Bytes>> next(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            std::array<std::uint8_t, 2048> buffer{};
            socklen_t length = sizeof client_;
            const ssize_t size = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&client_), &length);
            if (size > 0) {
                auto packet = readPacket(ByteView(buffer.data(), static_cast<std::size_t>(size)));
                EXPECT_TRUE(packet.has_value());
                return std::pair{packet->header, Bytes(packet->payload.begin(), packet->payload.end())};
            }
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

    /// Sends from another socket, as a stranger on this machine would.
    void sendAsStranger(const PacketHeader& header, const Bytes& payload = {}) {
        const int stranger = ::socket(AF_INET, SOCK_DGRAM, 0);
        const Bytes datagram = writePacket(header, payload);
        ::sendto(stranger, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&client_),
                 sizeof client_);
        ::close(stranger);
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

Bytes dumpWithBox0At(std::int16_t x) {
    Bytes dump;
    appendCommand(dump, "_ver", encodeVersionCommand(kVersion));
    appendCommand(dump, "_pin", encodeProductInfo({"Hand Played", 1}));
    appendCommand(dump, "_SSC", encodeSuperSourceConfig({0, 4}, kVersion));
    SuperSourceBoxes boxes = quadLayout();
    boxes[0].x = x;
    for (const Box& box : boxes) {
        appendCommand(dump, "SSBP", encodeBoxState(boxStateOf(box, 0), kVersion));
    }
    appendCommand(dump, "InCm", encodeInitComplete());
    return dump;
}

class SwitcherThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        thread_.call([&] {
            thread_.driver().add(switcher_);
            network_ = &switcher_.connect("127.0.0.1");
        });
        accept();
    }

    void TearDown() override {
        thread_.call([&] {
            switcher_.disconnect();
            thread_.driver().remove(switcher_);
        });
        thread_.stop();
    }

    // Answers the next open hello and sends the dump on the new session.
    void accept() {
        std::optional<std::pair<PacketHeader, Bytes>> hello;
        while ((hello = peer_.next(2000ms)) && !(hello->first.flags & flag::kHello &&
                                                 readHello(hello->second)->opcode == HelloOpcode::Open)) {
        }
        ASSERT_TRUE(hello);
        peer_.send({.flags = flag::kHello, .sessionId = hello->first.sessionId},
                   helloPayload({HelloOpcode::Accepted, kAssigned & 0x7fff}));
        nextId_ = 1;
        sendReliable(dumpWithBox0At(10));
        ASSERT_TRUE(waitFor([&] { return network_->link() == Link::Connected; }));
    }

    void sendReliable(const Bytes& payload) {
        peer_.send({.flags = flag::kReliable, .sessionId = kAssigned, .packetId = nextId_++}, payload);
    }

    // Asks the switcher's thread until `done` holds there, for at most two seconds.
    template <typename Done> bool waitFor(Done done) {
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (!thread_.call(done)) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    HandPlayedSwitcher peer_;
    SteadyClock clock_;
    SwitcherThread thread_{clock_};
    ActiveSwitcher switcher_{thread_.driver(), clock_, peer_.port()};
    NetworkSwitcher* network_ = nullptr;
    std::uint16_t nextId_ = 1;
};

TEST_F(SwitcherThreadTest, HearsOnlyTheSwitcher) {
    SuperSourceBoxes moved = quadLayout();
    moved[0].x = 99;
    Bytes states;
    for (const Box& box : moved) {
        appendCommand(states, "SSBP", encodeBoxState(boxStateOf(box, 0), kVersion));
    }
    peer_.sendAsStranger({.flags = flag::kReliable, .sessionId = kAssigned, .packetId = nextId_}, states);
    // The switcher's own next packet is the proof that the stranger's was not taken for it.
    sendReliable(dumpWithBox0At(55));
    EXPECT_TRUE(waitFor([&] { return network_->readSuperSource(0)->boxes[0].x == 55; }));
    EXPECT_EQ(thread_.call([&] { return network_->droppedDatagrams(); }), 0u)
        << "the stranger's datagram never reached the daemon";
}

TEST_F(SwitcherThreadTest, AnErrorInAHandlerResetsTheSessionAndTheThreadGoesOn) {
    ::testing::internal::CaptureStderr();
    boost::asio::post(thread_.io(), [] { throw std::runtime_error("a handler failed"); });

    // The session is closed on the switcher and a new one opened, as after a lost link.
    std::optional<std::pair<PacketHeader, Bytes>> close;
    while ((close = peer_.next(2000ms)) && !(close->first.flags & flag::kHello)) {
    }
    ASSERT_TRUE(close);
    EXPECT_EQ(readHello(close->second)->opcode, HelloOpcode::Close);
    accept();
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        "orbitcast-daemon: the switcher's thread caught an error (a handler failed); the session with the "
        "switcher is being reset\n");
    EXPECT_EQ(thread_.call([&] { return network_->linkLosses(); }), 1u);

    // The thread goes on: what the switcher sends next is read.
    sendReliable(dumpWithBox0At(77));
    EXPECT_TRUE(waitFor([&] { return network_->readSuperSource(0)->boxes[0].x == 77; }));
}

} // namespace
} // namespace orbitcast::switcher
