// The emulator as a process on loopback: the faults it injects on its socket, and its signals.
#include "emulator/testing/emulator_process.hpp"
#include "protocol/art_and_borders.hpp"
#include "protocol/boxes.hpp"
#include "protocol/commands.hpp"
#include "protocol/topology.hpp"
#include "protocol/transport.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace orbitcast::emulator {
namespace {

namespace sw = switcher;
using namespace std::chrono_literals;
using testing::EmulatorProcess;
using Clock = std::chrono::steady_clock;

// A UDP client that speaks just enough of the protocol to open and close sessions. The tests judge
// the emulator by whether, and how soon, handshake sees its hello accepted.
class Client {
public:
    explicit Client(std::uint16_t port, std::uint32_t ip = INADDR_LOOPBACK)
        : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(ip);
        // Connecting a datagram socket sends nothing. It fixes the peer for send and makes the
        // kernel deliver only datagrams from that address and port.
        EXPECT_EQ(::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~Client() { ::close(socket_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void sendHello(std::uint16_t session, sw::HelloOpcode opcode) {
        const auto bytes = sw::writePacket({.flags = sw::flag::kHello, .sessionId = session, .unused = 0x3a},
                                           sw::helloPayload({.opcode = opcode}));
        EXPECT_EQ(::send(socket_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

    // The sessions of the accepting hellos that arrive within `limit`.
    std::set<std::uint16_t> acceptedWithin(std::chrono::milliseconds limit) {
        // A set, so an acceptance that arrives twice for one session counts once.
        std::set<std::uint16_t> sessions;
        const auto deadline = Clock::now() + limit;
        std::array<std::uint8_t, 2048> buffer{};
        for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
            pollfd descriptor{socket_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            // The cast to whole milliseconds rounds down, so with 0.4 ms left the timeout would be
            // 0 and the loop would spin; the added 1 rounds it up. A timeout or a poll error ends
            // the wait with what was collected.
            if (::poll(&descriptor, 1, static_cast<int>(left.count()) + 1) <= 0) {
                break;
            }
            const ssize_t got = ::recv(socket_, buffer.data(), buffer.size(), 0);
            // A failed recv gives -1, which is raised to 0 so that the view is empty rather than
            // enormous.
            const auto packet = sw::readPacket(
                sw::ByteView(buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0))));
            if (packet && (packet->header.flags & sw::flag::kHello) != 0 &&
                sw::readHello(packet->payload).value_or(sw::Hello{}).opcode == sw::HelloOpcode::Accepted) {
                sessions.insert(packet->header.sessionId);
            }
        }
        return sessions;
    }

    // Opens a session and closes it again; the time until it was accepted, or nothing within `limit`.
    std::optional<Clock::duration> handshake(std::chrono::milliseconds limit = 500ms) {
        // A fresh session for each attempt keeps a late answer to an earlier one from counting for
        // this one.
        const auto session = nextSession_++;
        const auto start = Clock::now();
        sendHello(session, sw::HelloOpcode::Open);
        const auto deadline = start + limit;
        while (Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // acceptedWithin uses up its whole limit even after an answer has come, so waiting in
            // slices of 10 ms keeps the measured time close to the real one.
            if (acceptedWithin(std::min(left, 10ms)).contains(session)) {
                const auto took = Clock::now() - start;
                // The time is taken before the close is sent, and no answer to the close is
                // awaited.
                sendHello(session, sw::HelloOpcode::Close);
                return took;
            }
        }
        return std::nullopt;
    }

private:
    // Owned by this object and closed in the destructor; a copy would close the same descriptor
    // twice, hence the deleted copy operations.
    int socket_;
    std::uint16_t nextSession_ = 0x1000;
};

TEST(EmulatorProcess, AnswersOnLoopbackAndEndsWithStatus0OnSigterm) {
    EmulatorProcess emulator({"--model", "mini"});
    Client client(emulator.port());
    EXPECT_TRUE(client.handshake());
    EXPECT_EQ(emulator.stop(), 0);
}

TEST(EmulatorProcess, ListensOn127001Only) {
    EmulatorProcess emulator;
    Client here(emulator.port());
    // Without this first answer, silence on the other address could just mean that the emulator
    // was not up.
    ASSERT_TRUE(here.handshake(2000ms)) << "the probe gets an answer where the emulator listens";
    Client elsewhere(emulator.port(), 0x7f000002); // 127.0.0.2: loopback too, but another address
    EXPECT_FALSE(elsewhere.handshake(300ms));
}

TEST(EmulatorProcess, DropsOrDelaysDatagramsAsTold) {
    struct Case {
        std::vector<std::string> arguments;
        bool answered;
        Clock::duration atLeast;
    };
    const std::vector<Case> cases{
        {{"--drop", "0"}, true, {}}, // the probe itself gets answers
        {{"--drop-in", "100"}, false, {}}, {{"--drop-out", "100"}, false, {}},
        {{"--drop", "100"}, false, {}},    {{"--delay", "100"}, true, 200ms}, // 100 ms in, 100 ms out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        EmulatorProcess emulator(c.arguments);
        Client client(emulator.port());
        // An expected answer gets a generous limit, since it returns as soon as it comes. Expected
        // silence always costs the full limit, so that one is short.
        const auto took = client.handshake(c.answered ? 2000ms : 300ms);
        ASSERT_EQ(took.has_value(), c.answered);
        if (took) {
            // The cases without a delay have a zero duration here, which any time meets.
            EXPECT_GE(*took, c.atLeast);
        }
    }
}

TEST(EmulatorProcess, DropsAboutTheGivenShareOfSentDatagrams) {
    EmulatorProcess emulator({"--drop-out", "50", "--slots", "1"});
    Client client(emulator.port());
    // Each hello replaces the one before from the same client, so each is answered at most once, except the
    // last.
    for (std::uint16_t session = 0; session < 200; ++session) {
        client.sendHello(session, sw::HelloOpcode::Open);
    }
    // Counts distinct sessions, so repeated answers to the last hello do not raise the number.
    const auto answered = client.acceptedWithin(300ms).size();
    // Half of 200 is 100, with a standard deviation of about 7 for independent drops, so bounds 40
    // away leave ample room for chance.
    EXPECT_GT(answered, 60u);
    EXPECT_LT(answered, 140u);
}

TEST(EmulatorProcess, FallsSilentOnSigusr1AndSpeaksAgainOnTheNext) {
    EmulatorProcess emulator;
    Client client(emulator.port());
    ASSERT_TRUE(client.handshake());
    // The signal is handled on the emulator's loop: wait until a handshake goes unanswered, then it stays so.
    emulator.toggleSilence();
    // Repeats handshakes until one ends as wanted, for about 10 s at most. Each attempt that goes
    // unanswered takes the full limit.
    auto answersWithin = [&](std::chrono::milliseconds limit, bool wanted) {
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (client.handshake(limit).has_value() == wanted) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(answersWithin(300ms, false)) << "still answering";
    // One lost answer could be chance; three more unanswered handshakes show that the silence
    // lasts.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(client.handshake(300ms)) << i;
    }
    emulator.toggleSilence();
    EXPECT_TRUE(answersWithin(500ms, true)) << "silent after the second signal";
}

TEST(EmulatorProcess, FallsSilentForTheScheduledTime) {
    // Taken before the process starts, so the silence cannot have begun earlier and the 700 ms
    // below is a true lower bound.
    const auto start = Clock::now();
    EmulatorProcess emulator({"--silent-after", "0", "--silent-for", "700"});
    Client client(emulator.port());
    EXPECT_FALSE(client.handshake(300ms));
    std::optional<Clock::duration> answered;
    // The 5 s cap makes an emulator that never speaks again fail the test instead of hanging it.
    while (!answered && Clock::now() - start < 5s) {
        answered = client.handshake(100ms);
    }
    EXPECT_TRUE(answered);
    EXPECT_GE(Clock::now() - start, 700ms);
}

} // namespace
} // namespace orbitcast::emulator
