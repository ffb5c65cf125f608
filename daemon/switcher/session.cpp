/*
 * Keeps one session with the switcher alive over UDP: handshake, acks, resends, in-order delivery
 * and reconnects. It reads no clock and owns no socket; the caller passes in the time and the
 * datagrams, and output leaves through the hooks. open starts the handshake, receive moves the
 * session to Open, and poll does whatever has come due, with nextDeadline telling when to call it
 * next. Received data passes from receive through onReliable to deliver; sent data waits in the
 * outbox until acked. When a session is beyond repair, fail starts a new one and reports why.
 */
#include "switcher/session.hpp"

#include <algorithm>

namespace orbitcast::switcher {

namespace {

constexpr std::uint16_t kHelloUnused = 0x003a;
// How far past a gap packets are kept: a switcher resends everything unacked, so under heavy loss most of
// what arrives comes after a gap, and dropping it would let the switcher's reports fall seconds behind.
constexpr std::size_t kEarlyPackets = 256;

std::uint16_t nextId(std::uint16_t id) {
    return static_cast<std::uint16_t>((id + 1) % kPacketIdModulo);
}

} // namespace

// Compares ids on a circle: a counts as before b when b is less than half the range ahead. With a
// = 32767 and b = 0 the distance is 1, so the order survives the wrap; a plain comparison would
// turn it round.
bool idAtOrBefore(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>((b - a + kPacketIdModulo) % kPacketIdModulo) < kPacketIdModulo / 2;
}

Session::Session(SessionHooks hooks, SessionTiming timing, std::uint16_t firstTemporaryId)
    : hooks_(std::move(hooks)), timing_(timing), temporaryId_(firstTemporaryId & 0x7fff) {}

// Resets all state of the previous session, so no old packet, ack or deadline carries over. Ids
// start at 1 in both directions: lastReceivedId_ at 0 makes 1 the next one expected.
void Session::open(SessionTime now) {
    state_ = SessionState::Opening;
    sessionId_ = temporaryId_;
    nextOwnId_ = 1;
    lastReceivedId_ = 0;
    unacked_ = 0;
    ackDueAt_.reset();
    outbox_.clear();
    early_.clear();
    lastHeardAt_ = now;
    helloRetry_ = timing_.firstHelloRetry;
    helloRetryAt_ = now + helloRetry_;
    sendHello(HelloOpcode::Open);
}

void Session::close() {
    if (state_ == SessionState::Closed) {
        return;
    }
    // The switcher's slots are few: an abandoned session would hold one until it times out.
    sendHello(HelloOpcode::Close);
    state_ = SessionState::Closed;
    outbox_.clear();
    ackDueAt_.reset();
}

// close must come first, because it says goodbye under the old session id, which open then
// replaces.
void Session::reopen(SessionTime now) {
    close();
    fail(SessionFailure::None, now);
}

// Returns false only for a datagram that can't be read. One that is ignored because of the
// session's state still gives true.
bool Session::receive(ByteView datagram, SessionTime now) {
    auto packet = readPacket(datagram);
    if (!packet) {
        ++malformed_;
        return false;
    }
    if (state_ == SessionState::Closed) {
        return true;
    }
    const PacketHeader& header = packet->header;
    // Anything with a readable header counts as a sign of life, whatever its flags. The session id
    // is taken over from the header as well; this is how the id the switcher assigned gets into
    // use, since onHello doesn't read it from the answer.
    lastHeardAt_ = now;
    sessionId_ = header.sessionId;
    if (header.flags & flag::kHello) {
        auto hello = readHello(packet->payload);
        if (!hello) {
            ++malformed_;
            return false;
        }
        onHello(*packet, now);
        return true;
    }
    if (state_ != SessionState::Open) {
        return true;
    }
    if (header.flags & flag::kAck) {
        onAck(header.ackedId);
    }
    // On false the session has already been replaced by a new one, so the rest of this packet must
    // not be applied to it.
    if ((header.flags & flag::kRetransmitRequest) && !onRetransmitRequest(header.retransmitFromId, now)) {
        return true;
    }
    if (header.flags & flag::kReliable) {
        onReliable(*packet, now);
    }
    return true;
}

void Session::onHello(const Packet& packet, SessionTime now) {
    // Dereferenced unchecked: receive has already read this payload successfully.
    const Hello hello = *readHello(packet.payload);
    switch (hello.opcode) {
    case HelloOpcode::Accepted: {
        // The switcher resends its answer until it sees this ack, on the temporary session.
        sendAck(0);
        // A repeated answer is acked again, but the change is reported only once.
        if (state_ == SessionState::Opening) {
            state_ = SessionState::Open;
            lastFailure_ = SessionFailure::None;
            if (hooks_.changed) {
                hooks_.changed(state_, lastFailure_);
            }
        }
        break;
    }
    case HelloOpcode::Rejected:
        if (state_ == SessionState::Opening) {
            lastFailure_ = SessionFailure::Rejected;
            // The session stays in Opening, so poll tries again after the current retry interval.
            helloRetryAt_ = now + helloRetry_;
            if (hooks_.changed) {
                hooks_.changed(state_, lastFailure_);
            }
        }
        break;
    case HelloOpcode::Close:
        if (state_ == SessionState::Open) {
            fail(SessionFailure::Silent, now);
        }
        break;
    case HelloOpcode::Open:
    case HelloOpcode::Closed:
        break;
    }
}

// early_ is a window onto the ids after lastReceivedId_: slot 0 stands for the next one, and an
// empty slot is a packet still missing. Its front must therefore be removed whenever
// lastReceivedId_ advances.
void Session::onReliable(const Packet& packet, SessionTime now) {
    const std::uint16_t id = packet.header.packetId;
    if (id == nextId(lastReceivedId_)) {
        if (!early_.empty()) {
            early_.pop_front(); // its own place
        }
        if (!deliver(packet.payload, now)) {
            return;
        }
        // The packets kept after this gap follow, up to the next gap.
        while (!early_.empty() && early_.front()) {
            // Moved out before delivery, because the payload hook may reopen the session, which
            // clears early_ while the bytes are still being read.
            const Bytes payload = std::move(*early_.front());
            early_.pop_front();
            if (!deliver(payload, now)) {
                return;
            }
        }
    } else if (idAtOrBefore(id, lastReceivedId_)) {
        // Our ack was lost: say again how far we are.
        flushAck();
    } else {
        // After a gap: kept, unacked, until the switcher has resent what is missing.
        const auto ahead =
            static_cast<std::size_t>((id - lastReceivedId_ - 1 + kPacketIdModulo) % kPacketIdModulo);
        // With 10 received last, packet 13 gives ahead = 2: slots 0 and 1 stay empty for 11 and
        // 12. Packets further ahead are dropped without an ack.
        if (ahead <= kEarlyPackets) {
            if (early_.size() <= ahead) {
                early_.resize(ahead + 1);
            }
            early_[ahead] = Bytes(packet.payload.begin(), packet.payload.end());
        }
    }
}

bool Session::deliver(ByteView payload, SessionTime now) {
    lastReceivedId_ = nextId(lastReceivedId_);
    if (hooks_.payload) {
        hooks_.payload(payload);
    }
    if (state_ != SessionState::Open) {
        return false; // the payload's reader closed the session
    }
    if (++unacked_ >= timing_.ackAfterPackets) {
        // An ack covers everything up to its id, so it can wait for several packets. The deadline
        // is set by the first unacked one and not pushed back by later ones, which bounds the
        // delay.
        flushAck();
    } else if (!ackDueAt_) {
        ackDueAt_ = now + timing_.ackDelay;
    }
    return true;
}

// An ack releases all packets up to its id. The second condition ignores acks for ids not sent
// yet: with nextOwnId_ at 0 the last one sent is 32767.
void Session::onAck(std::uint16_t ackedId) {
    while (!outbox_.empty() && idAtOrBefore(outbox_.front().id, ackedId) &&
           idAtOrBefore(ackedId,
                        static_cast<std::uint16_t>((nextOwnId_ + kPacketIdModulo - 1) % kPacketIdModulo))) {
        outbox_.pop_front();
    }
}

bool Session::onRetransmitRequest(std::uint16_t fromId, SessionTime now) {
    const auto from =
        std::find_if(outbox_.begin(), outbox_.end(), [&](const Sent& sent) { return sent.id == fromId; });
    if (from == outbox_.end()) {
        if (fromId == nextOwnId_) {
            return true; // nothing after the last acked packet: nothing to resend
        }
        fail(SessionFailure::RetransmitUnavailable, now);
        return false;
    }
    // Everything from the requested packet on is resent, in order.
    for (auto it = from; it != outbox_.end(); ++it) {
        resend(*it, now);
    }
    return true;
}

void Session::poll(SessionTime now) {
    if (state_ == SessionState::Opening) {
        if (now >= helloRetryAt_) {
            sendHello(HelloOpcode::Open);
            // The wait doubles up to a limit, so an absent switcher isn't flooded with hellos.
            helloRetry_ = std::min(helloRetry_ * 2, timing_.longestHelloRetry);
            helloRetryAt_ = now + helloRetry_;
        }
        return;
    }
    if (state_ != SessionState::Open) {
        return;
    }
    if (now - lastHeardAt_ >= timing_.silenceBeforeReconnect) {
        return fail(SessionFailure::Silent, now);
    }
    if (ackDueAt_ && now >= *ackDueAt_) {
        flushAck();
    }
    for (Sent& sent : outbox_) {
        if (now - sent.sentAt >= timing_.resendAfter) {
            if (sent.resends >= timing_.resendsBeforeReconnect) {
                // fail clears the outbox this loop is walking, so it has to return at once.
                return fail(SessionFailure::ResendsFailed, now);
            }
            resend(sent, now);
        }
    }
}

// Mirrors the conditions in poll; a new timer there needs its deadline here, or the caller would
// wake too late. A closed session has none.
std::optional<SessionTime> Session::nextDeadline() const {
    switch (state_) {
    case SessionState::Closed:
        return std::nullopt;
    case SessionState::Opening:
        return helloRetryAt_;
    case SessionState::Open:
        break;
    }
    SessionTime next = lastHeardAt_ + timing_.silenceBeforeReconnect;
    if (ackDueAt_) {
        next = std::min(next, *ackDueAt_);
    }
    for (const Sent& sent : outbox_) {
        next = std::min(next, sent.sentAt + timing_.resendAfter);
    }
    return next;
}

bool Session::canSend() const {
    return state_ == SessionState::Open && outbox_.size() < timing_.maxInFlight;
}

// Gives no id when the session isn't open or too many packets are unacked; the payload is then not
// queued.
std::optional<std::uint16_t> Session::sendReliable(ByteView payload, SessionTime now) {
    if (!canSend()) {
        return std::nullopt;
    }
    const std::uint16_t id = nextOwnId_;
    nextOwnId_ = nextId(nextOwnId_);
    PacketHeader header{.flags = flag::kReliable, .sessionId = sessionId_, .packetId = id};
    outbox_.push_back(Sent{id, writePacket(header, payload), now});
    hooks_.send(outbox_.back().datagram);
    return id;
}

void Session::resend(Sent& sent, SessionTime now) {
    // Patches the stored bytes instead of building the packet again. The flags sit in the top five
    // bits, so 0x04 becomes 0x20 and a first byte of 0x08 turns into 0x28. The session id is
    // rewritten because it may have changed since the first sending; the packet id must stay the
    // same.
    sent.datagram[0] = static_cast<std::uint8_t>(sent.datagram[0] | (flag::kRetransmission << 3));
    sent.datagram[2] = static_cast<std::uint8_t>(sessionId_ >> 8);
    sent.datagram[3] = static_cast<std::uint8_t>(sessionId_ & 0xff);
    sent.sentAt = now;
    ++sent.resends;
    hooks_.send(sent.datagram);
}

void Session::fail(SessionFailure failure, SessionTime now) {
    // A new temporary id sets the new attempt apart from the old one; the mask keeps it within 15
    // bits.
    temporaryId_ = static_cast<std::uint16_t>((temporaryId_ + 1) & 0x7fff);
    open(now);
    // Set after open and before the hook, so the reason is in place when the hook runs.
    lastFailure_ = failure;
    if (hooks_.changed) {
        hooks_.changed(state_, failure);
    }
}

void Session::sendHello(HelloOpcode opcode) {
    PacketHeader header{.flags = flag::kHello, .sessionId = sessionId_, .unused = kHelloUnused};
    hooks_.send(writePacket(header, helloPayload(Hello{.opcode = opcode})));
}

void Session::sendAck(std::uint16_t id) {
    PacketHeader header{.flags = flag::kAck, .sessionId = sessionId_, .ackedId = id};
    hooks_.send(writePacket(header));
}

void Session::flushAck() {
    sendAck(lastReceivedId_);
    unacked_ = 0;
    ackDueAt_.reset();
}

} // namespace orbitcast::switcher
