// The switcher protocol's session, apart from sockets and clocks: the handshake, acks, the daemon's own
// reliable packets and their resends, and reconnecting. It is handed each received datagram and the time,
// hands datagrams to send to a callback, and says when it next needs to be polled.
#pragma once

#include "protocol/transport.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace orbitcast::switcher {

using SessionTime = std::chrono::steady_clock::time_point;
using SessionDuration = std::chrono::steady_clock::duration;

struct SessionTiming {
    SessionDuration ackDelay = std::chrono::milliseconds(5);
    std::size_t ackAfterPackets = 16;
    SessionDuration resendAfter = std::chrono::milliseconds(60);
    int resendsBeforeReconnect = 10;
    SessionDuration silenceBeforeReconnect = std::chrono::seconds(3);
    SessionDuration firstHelloRetry = std::chrono::milliseconds(250);
    SessionDuration longestHelloRetry = std::chrono::seconds(2);
    std::size_t maxInFlight = 16;
};

enum class SessionState { Closed, Opening, Open };

/// Why the last session ended or could not start.
enum class SessionFailure { None, Rejected, Silent, ResendsFailed, RetransmitUnavailable };

struct SessionHooks {
    std::function<void(const Bytes&)> send;
    /// The payload of each reliable packet, once, in order.
    std::function<void(ByteView)> payload;
    /// Called when the handshake completes and when a session ends (the session then opens a new one).
    std::function<void(SessionState, SessionFailure)> changed;
};

class Session {
public:
    Session(SessionHooks hooks, SessionTiming timing = {}, std::uint16_t firstTemporaryId = 0x1337);

    /// Starts a handshake now; any earlier session is forgotten.
    void open(SessionTime now);
    /// Sends the close hello on the current session and stops.
    void close();

    /// Reads one datagram from the switcher. False when it was malformed and dropped.
    bool receive(ByteView datagram, SessionTime now);
    /// Sends due acks and resends, and reconnects when the switcher fell silent.
    void poll(SessionTime now);
    std::optional<SessionTime> nextDeadline() const;

    /// Whether a reliable packet may be sent now: the session is open and fewer than the cap are in flight.
    bool canSend() const;
    /// Sends a payload as the next reliable packet; nothing when canSend() is false.
    std::optional<std::uint16_t> sendReliable(ByteView payload, SessionTime now);

    SessionState state() const { return state_; }
    SessionFailure lastFailure() const { return lastFailure_; }
    std::size_t inFlight() const { return outbox_.size(); }
    std::uint16_t sessionId() const { return sessionId_; }
    std::uint64_t malformedCount() const { return malformed_; }

private:
    struct Sent {
        std::uint16_t id;
        Bytes datagram;
        SessionTime sentAt;
        int resends = 0;
    };

    void sendHello(HelloOpcode opcode);
    void sendAck(std::uint16_t id);
    void onHello(const Packet& packet, SessionTime now);
    void onReliable(const Packet& packet, SessionTime now);
    /// Hands on the next packet in order; false when its reader closed the session.
    bool deliver(ByteView payload, SessionTime now);
    void onAck(std::uint16_t ackedId);
    bool onRetransmitRequest(std::uint16_t fromId, SessionTime now);
    void resend(Sent& sent, SessionTime now);
    void fail(SessionFailure failure, SessionTime now);
    void flushAck();

    SessionHooks hooks_;
    SessionTiming timing_;
    SessionState state_ = SessionState::Closed;
    SessionFailure lastFailure_ = SessionFailure::None;
    std::uint16_t temporaryId_;
    std::uint16_t sessionId_ = 0;
    std::uint16_t nextOwnId_ = 1;
    std::uint16_t lastReceivedId_ = 0; // the highest id received in order
    std::size_t unacked_ = 0;          // packets received in order since the last ack
    std::optional<SessionTime> ackDueAt_;
    SessionTime lastHeardAt_{};
    SessionTime helloRetryAt_{};
    SessionDuration helloRetry_{};
    std::deque<Sent> outbox_; // oldest first
    // Packets that came after a gap, kept until it is filled: early_[k] is packet lastReceivedId_ + 1 + k.
    std::deque<std::optional<Bytes>> early_;
    std::uint64_t malformed_ = 0;
};

/// Whether packet id `a` is at or before `b`, counting across the wrap at 32767.
bool idAtOrBefore(std::uint16_t a, std::uint16_t b);

} // namespace orbitcast::switcher
