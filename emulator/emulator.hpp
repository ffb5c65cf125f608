// The switcher side of the protocol for any number of clients: handshake, connection slots, the state dump,
// acks, resends, retransmit requests, keep-alives, timeouts, and SuperSource changes told to every client.
// Pure: datagrams in, datagrams out, and the time passed in by the caller, so a test steps it by hand.
#pragma once

#include "protocol/transport.hpp"
#include "switcher_state.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace orbitcast::emulator {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

struct ClientAddress {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;

    friend bool operator==(const ClientAddress&, const ClientAddress&) = default;
};

struct Datagram {
    ClientAddress to;
    switcher::Bytes bytes;
};

struct EmulatorOptions {
    std::size_t slots = 4;
    Duration helloResendAfter = std::chrono::milliseconds(100);
    int helloSends = 10;
    Duration resendAfter = std::chrono::milliseconds(60);
    Duration keepAliveAfter = std::chrono::milliseconds(500);
    Duration dropAfter = std::chrono::seconds(4);
};

/// What became of a client, for the emulator's own log.
enum class ClientEvent { Connected, Rejected, Closed, TimedOut };
struct ClientNote {
    ClientAddress address;
    ClientEvent event;
    std::uint16_t session = 0;
};

struct Received {
    std::vector<Datagram> replies;
    ChangeList changes; // every SuperSource change of the datagram, applied or not
};

class Emulator {
public:
    Emulator(SwitcherState state, EmulatorOptions options);

    Received receive(ClientAddress from, switcher::ByteView datagram, TimePoint now);
    /// Resends, keep-alives and timeouts due at `now`.
    std::vector<Datagram> tick(TimePoint now);

    const SwitcherState& state() const { return state_; }
    std::size_t clientCount() const { return clients_.size(); }
    /// The client events since the last call.
    std::vector<ClientNote> takeNotes() { return std::exchange(notes_, {}); }

private:
    struct Unacked {
        std::uint16_t id = 0;
        switcher::Bytes bytes;
        TimePoint sentAt;
    };
    struct Client {
        ClientAddress address;
        bool connected = false; // false while the accepting hello waits for its ack
        std::uint16_t helloSession = 0;
        std::uint16_t session = 0;
        int helloSends = 0;
        TimePoint lastHello;
        std::uint16_t nextId = 1;
        std::uint16_t lastReceivedId = 0;
        std::deque<Unacked> unacked;
        TimePoint lastAck;
        TimePoint lastSent;
    };

    Client* find(ClientAddress address);
    void open(ClientAddress from, std::uint16_t helloSession, TimePoint now, std::vector<Datagram>& out);
    void handleConnected(Client& client, const switcher::Packet& packet, std::size_t size, TimePoint now,
                         Received& result);
    void sendReliable(Client& client, switcher::ByteView payload, TimePoint now, std::vector<Datagram>& out);

    SwitcherState state_;
    EmulatorOptions options_;
    std::vector<Client> clients_;
    std::vector<ClientNote> notes_;
    std::uint16_t nextSession_ = 0x0b06;
};

} // namespace orbitcast::emulator
