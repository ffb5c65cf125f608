// The session against a scripted switcher on a stepped clock: every datagram it sends is inspected.
#include "switcher/session.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

using namespace std::chrono_literals;

// Passed to the constructor in place of the default first temporary id; the session opened after a
// failure is expected on kTemporary + 1.
constexpr std::uint16_t kTemporary = 0x1234;
// Reaches the session through the packets that reliable() makes: hello() answers on the temporary
// id unless told otherwise.
constexpr std::uint16_t kAssigned = 0x8042;

struct Sent {
    PacketHeader header;
    Bytes payload;
};

class SessionTest : public ::testing::Test {
protected:
    // The hooks capture `this` and append to sent_, delivered_ and changes_. Payloads are copied
    // out of their view, so the record does not depend on the buffer behind it.
    SessionTest()
        : session_(
              SessionHooks{
                  .send = [this](const Bytes& datagram) { record(datagram); },
                  .payload =
                      [this](ByteView payload) { delivered_.emplace_back(payload.begin(), payload.end()); },
                  .changed = [this](SessionState state,
                                    SessionFailure failure) { changes_.emplace_back(state, failure); }},
              SessionTiming{}, kTemporary) {}

    // A failed ASSERT leaves this function alone, not the test: the unreadable datagram is marked
    // as a failure and is missing from sent_.
    void record(const Bytes& datagram) {
        auto packet = readPacket(datagram);
        ASSERT_TRUE(packet) << packet.error();
        sent_.push_back({packet->header, Bytes(packet->payload.begin(), packet->payload.end())});
    }

    // Expects the datagram to be accepted, so the test for malformed input calls
    // session_.receive() itself.
    void receive(PacketHeader header, const Bytes& payload = {}) {
        EXPECT_TRUE(session_.receive(writePacket(header, payload), now_));
    }

    // Answers on the first temporary id by default; after a reconnect the caller has to pass the
    // new one.
    void hello(HelloOpcode opcode, std::uint16_t session = kTemporary) {
        receive({.flags = flag::kHello, .sessionId = session}, helloPayload({opcode, 0x0042}));
    }

    // The first such packet after a handshake is what moves the session from the temporary id to
    // kAssigned.
    void reliable(std::uint16_t id, const Bytes& payload = {}) {
        receive({.flags = flag::kReliable, .sessionId = kAssigned, .packetId = id}, payload);
    }

    // Opens a session and reads the empty dump, leaving nothing sent on record.
    void establish() {
        session_.open(now_);
        hello(HelloOpcode::Accepted);
        ASSERT_EQ(session_.state(), SessionState::Open);
        // Drops the opening hello and its ack. changes_ keeps its Open entry, which is why later
        // tests count one change before anything has failed. No reliable packet has passed yet, so
        // ids start at 1 both ways.
        sent_.clear();
    }

    // Jumps the clock in one go and polls once at the end, so a timer that ran out on the way is
    // served late, at the new time.
    void step(SessionDuration by) {
        now_ += by;
        session_.poll(now_);
    }

    // Moves the clock on by `by`, polling only when the session's deadline says, as the daemon's timer does.
    void runByDeadlines(SessionDuration by) {
        // The end is inclusive: a deadline falling exactly on `until` is still polled, as the 5 ms
        // ack and the 60 ms resend need.
        const SessionTime until = now_ + by;
        std::optional<SessionTime> polledAt;
        while (const auto deadline = session_.nextDeadline()) {
            if (*deadline > until) {
                break;
            }
            // A deadline at or before the last poll would spin this loop for ever, so it fails the
            // test instead.
            ASSERT_FALSE(polledAt && *deadline <= *polledAt) << "a deadline that polling does not move on";
            // A deadline may already have passed when the run starts; the maximum keeps the clock
            // from going backwards.
            now_ = std::max(now_, *deadline);
            session_.poll(now_);
            polledAt = now_;
        }
        // The last deadline may lie before the end, so the rest of the time is added here and
        // consecutive runs sum up exactly.
        now_ = until;
    }

    // Ids in the order their acks were sent. The flags must equal kAck exactly, so a packet that
    // carried an ack along with other flags would not be counted.
    std::vector<std::uint16_t> ackedIds() const {
        std::vector<std::uint16_t> ids;
        for (const Sent& sent : sent_) {
            if (sent.header.flags == flag::kAck) {
                ids.push_back(sent.header.ackedId);
            }
        }
        return ids;
    }

    // Starts an hour in, which keeps it apart from the zero time that the session's own time
    // fields begin with.
    SessionTime now_{std::chrono::hours(1)};
    std::vector<Sent> sent_;
    std::vector<Bytes> delivered_;
    std::vector<std::pair<SessionState, SessionFailure>> changes_;
    // Declared last, so it is built after the vectors its hooks write to and destroyed before
    // them.
    Session session_;
};

TEST_F(SessionTest, HandshakeOpensOnTheTemporarySessionAndAdoptsTheAssignedOne) {
    session_.open(now_);
    ASSERT_EQ(sent_.size(), 1u);
    // The length counts the whole datagram: 12 bytes of header and the 8 of the hello payload
    // checked below. The ack further down has no payload and is 12.
    EXPECT_EQ(sent_[0].header,
              (PacketHeader{.flags = flag::kHello, .length = 20, .sessionId = kTemporary, .unused = 0x3a}));
    EXPECT_EQ(sent_[0].payload, (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));

    hello(HelloOpcode::Accepted);
    ASSERT_EQ(sent_.size(), 2u);
    // The hello's ack goes out inside receive(), with no poll and no ack delay, and still on the
    // temporary id.
    EXPECT_EQ(sent_[1].header, (PacketHeader{.flags = flag::kAck, .length = 12, .sessionId = kTemporary}));
    EXPECT_EQ(session_.state(), SessionState::Open);
    EXPECT_EQ(changes_, (decltype(changes_){{SessionState::Open, SessionFailure::None}}));

    // The switcher repeats its answer until it sees the ack: each repeat is acked, the session stays.
    hello(HelloOpcode::Accepted);
    EXPECT_EQ(sent_.size(), 3u);
    EXPECT_EQ(changes_.size(), 1u);

    // Adopting the id takes a packet that carries it. The session's own packets then use it as
    // well, beginning with id 1.
    reliable(1, {0xaa});
    EXPECT_EQ(session_.sessionId(), kAssigned);
    ASSERT_TRUE(session_.sendReliable(Bytes{0xbb}, now_));
    EXPECT_EQ(sent_.back().header.sessionId, kAssigned);
    EXPECT_EQ(sent_.back().header.packetId, 1);
    EXPECT_EQ(sent_.back().header.flags, flag::kReliable);
}

TEST_F(SessionTest, AcksAfterFiveMillisecondsOrSixteenPacketsNeverPastAGap) {
    establish();
    reliable(1, {1});
    reliable(2, {2});
    EXPECT_TRUE(ackedIds().empty());
    // The ack delay is 5 ms: nothing is due after 4, and one more brings a single ack for 2 that
    // covers 1 as well.
    step(4ms);
    EXPECT_TRUE(ackedIds().empty());
    step(1ms);
    EXPECT_EQ(ackedIds(), (std::vector<std::uint16_t>{2}));

    // Packet 3 is lost: 4 and 5 wait, undelivered and unacked, until it comes.
    sent_.clear();
    reliable(4, {4});
    reliable(5, {5});
    // Twice the ack delay passes, yet no ack goes out: 4 and 5 do not count as received in order
    // while 3 is missing.
    step(10ms);
    EXPECT_TRUE(ackedIds().empty());
    EXPECT_EQ(delivered_, (std::vector<Bytes>{{1}, {2}}));
    reliable(3, {3});
    EXPECT_EQ(delivered_, (std::vector<Bytes>{{1}, {2}, {3}, {4}, {5}}));
    // Packet 3 released 4 and 5 with it, which makes three unacked; 6 to 18 add thirteen, so the
    // sixteenth is 18. The clock stands still here, so the ack can come from the count alone.
    for (std::uint16_t id = 6; id <= 18; ++id) {
        reliable(id, {static_cast<std::uint8_t>(id)});
    }
    EXPECT_EQ(ackedIds(), (std::vector<std::uint16_t>{18}))
        << "acked at the sixteenth packet, without waiting";
    EXPECT_EQ(delivered_.size(), 18u);
    EXPECT_EQ(delivered_.back(), Bytes{18});
}

TEST_F(SessionTest, PacketsAfterAGapAreKeptSoThatResendsFillItInOneRound) {
    establish();
    // Every other packet is lost on the way; the rest come after a gap and are kept.
    for (std::uint16_t id = 2; id <= 40; id += 2) {
        // With nothing received in order yet, packet 2 is kept at early_[1] and packet 40 at
        // early_[39]; the even places stay empty for the missing ones.
        reliable(id, {static_cast<std::uint8_t>(id)});
    }
    EXPECT_TRUE(delivered_.empty());
    // Each missing one, when it comes, lets the kept one after it follow.
    reliable(1, {1});
    EXPECT_EQ(delivered_, (std::vector<Bytes>{{1}, {2}}));
    // Packet 5 fills a later gap while 3 is still missing, so it has to wait too. Packet 3 then
    // releases 3, 4, 5 and 6 together.
    reliable(5, {5});
    reliable(3, {3});
    EXPECT_EQ(delivered_, (std::vector<Bytes>{{1}, {2}, {3}, {4}, {5}, {6}}));
    // One round of resends brings the rest: all forty are read, in order, once.
    for (std::uint16_t id = 1; id <= 40; ++id) {
        // Packets 1 to 6 are duplicates by now and must not be delivered again, or the count below
        // would exceed forty.
        reliable(id, {static_cast<std::uint8_t>(id)});
    }
    ASSERT_EQ(delivered_.size(), 40u);
    for (std::uint8_t id = 1; id <= 40; ++id) {
        EXPECT_EQ(delivered_[id - 1], Bytes{id});
    }
    step(5ms);
    EXPECT_EQ(ackedIds().back(), 40);

    // Across the wrap of the ids too.
    delivered_.clear();
    // Stops at 32766, so that the next id expected is 32767, the last before the wrap.
    for (std::uint16_t id = 41; id < 32767; ++id) {
        reliable(id);
    }
    delivered_.clear();
    // Both arrive early although their numbers are smaller: after 32766, packet 0 is two ahead and
    // packet 1 three ahead. Compared as plain numbers they would pass for old duplicates and be
    // lost.
    reliable(1, {1});
    reliable(0, {0});
    reliable(32767, {0xff});
    EXPECT_EQ(delivered_, (std::vector<Bytes>{{0xff}, {0}, {1}}));
}

TEST_F(SessionTest, ReAcksADuplicateAtOnce) {
    establish();
    reliable(1);
    reliable(2);
    step(5ms);
    sent_.clear();
    // A repeat suggests that the switcher missed the ack. The answer comes inside receive(), with
    // no step of the clock, and the payload is not handed on twice.
    reliable(2);
    EXPECT_EQ(ackedIds(), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(delivered_.size(), 2u);
}

TEST_F(SessionTest, KeepAlivesAreAckedAndKeepTheSessionOpen) {
    establish();
    // Ten steps of 500 ms make 5 s, longer than the 3 s of silence allowed, so the session
    // survives because each packet restarts that timer. A step also exceeds the ack delay, hence
    // one ack per packet.
    for (std::uint16_t id = 1; id <= 10; ++id) {
        reliable(id);
        step(500ms);
    }
    EXPECT_EQ(ackedIds(), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(session_.state(), SessionState::Open);
    EXPECT_EQ(changes_.size(), 1u);
}

TEST_F(SessionTest, ResendsAfterSixtyMillisecondsUntilAckedThenReconnects) {
    establish();
    ASSERT_TRUE(session_.sendReliable(Bytes{7}, now_));
    ASSERT_TRUE(session_.sendReliable(Bytes{8}, now_));
    sent_.clear();
    // Both packets were sent at the same moment, so both fall due at 60 ms and go out oldest
    // first, with the retransmission flag added and the id and payload unchanged.
    step(59ms);
    EXPECT_TRUE(sent_.empty());
    step(1ms);
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].header.flags, flag::kReliable | flag::kRetransmission);
    EXPECT_EQ(sent_[0].header.packetId, 1);
    EXPECT_EQ(sent_[0].payload, Bytes{7});
    EXPECT_EQ(sent_[1].header.packetId, 2);

    // Acking packet 1 stops its resends; packet 2 goes on until ten resends have failed.
    receive({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = 1});
    EXPECT_EQ(session_.inFlight(), 1u);
    sent_.clear();
    // The first resend happened above, so this loop covers the second to the tenth, the nine
    // counted below.
    for (int resend = 2; resend <= 10; ++resend) {
        step(60ms);
        reliable(static_cast<std::uint16_t>(resend - 1)); // the switcher is still talking
    }
    EXPECT_EQ(std::count_if(sent_.begin(), sent_.end(), [](const Sent& s) { return s.header.packetId == 2; }),
              9);
    sent_.clear();
    // The tenth resend has gone unanswered for its 60 ms as well. In place of an eleventh the
    // session gives up, empties its outbox and says hello under the next temporary id.
    step(60ms);
    EXPECT_EQ(changes_.back(), (std::pair{SessionState::Opening, SessionFailure::ResendsFailed}));
    ASSERT_FALSE(sent_.empty());
    EXPECT_EQ(sent_.back().header.flags, flag::kHello);
    EXPECT_EQ(sent_.back().header.sessionId, kTemporary + 1) << "a new session";
    EXPECT_EQ(session_.inFlight(), 0u);
}

// Nothing but its deadlines wakes the session in the daemon: each of its timers must be among them.
TEST_F(SessionTest, PolledOnlyAtItsDeadlinesItAcksResendsAndReconnectsInTime) {
    establish();
    ASSERT_TRUE(session_.sendReliable(Bytes{7}, now_));
    reliable(1);
    sent_.clear();
    // Packet and send share one start time: the ack falls due at 5 ms, and the 55 ms run
    // afterwards ends exactly on the resend at 60.
    runByDeadlines(5ms);
    EXPECT_EQ(ackedIds(), (std::vector<std::uint16_t>{1})) << "the ack 5 ms after the packet";
    sent_.clear();
    runByDeadlines(55ms);
    ASSERT_EQ(sent_.size(), 1u) << "the resend 60 ms after the send";
    EXPECT_EQ(sent_[0].header.flags, flag::kReliable | flag::kRetransmission);

    // Empties the outbox so that no resend interferes, and counts as hearing from the switcher:
    // the 3 s of silence run from here.
    receive({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = 1});
    sent_.clear();
    runByDeadlines(3000ms);
    EXPECT_EQ(changes_.back(), (std::pair{SessionState::Opening, SessionFailure::Silent}))
        << "a new session 3 s after the switcher was last heard";
    runByDeadlines(250ms);
    // The reconnect sent the first hello and the retry the second, with nothing else in between.
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[1].header.flags, flag::kHello) << "its hello again 250 ms later";
}

TEST_F(SessionTest, RetransmitRequestResendsFromThatIdAndReconnectsWhenItIsGone) {
    establish();
    for (std::uint8_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(session_.sendReliable(Bytes{n}, now_));
    }
    receive({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = 1});
    sent_.clear();
    // Answered inside receive(), ahead of the 60 ms timer, with everything from id 2 onwards and
    // not just the packet named.
    receive({.flags = flag::kRetransmitRequest, .sessionId = kAssigned, .retransmitFromId = 2});
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].header.packetId, 2);
    EXPECT_EQ(sent_[1].header.packetId, 3);
    EXPECT_EQ(sent_[1].payload, Bytes{3});

    // Asking from the id after the last one sent asks for nothing: no resend, and the session stays.
    sent_.clear();
    receive({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = 3});
    receive({.flags = flag::kRetransmitRequest, .sessionId = kAssigned, .retransmitFromId = 4});
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(session_.state(), SessionState::Open);
    EXPECT_EQ(changes_.back(), (std::pair{SessionState::Open, SessionFailure::None}));

    // Packet 4 is in flight, but 1 was released by its ack and can no longer be resent. The gap
    // cannot be filled, so a new session is the way out.
    ASSERT_TRUE(session_.sendReliable(Bytes{4}, now_));
    receive({.flags = flag::kRetransmitRequest, .sessionId = kAssigned, .retransmitFromId = 1});
    EXPECT_EQ(changes_.back(), (std::pair{SessionState::Opening, SessionFailure::RetransmitUnavailable}));
}

TEST_F(SessionTest, AnAckForAnIdNeverSentReleasesNothing) {
    establish();
    for (std::uint8_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(session_.sendReliable(Bytes{n}, now_));
    }
    // The last id sent is 3, so 10 lies ahead of it. Taken as covering everything up to 10, it
    // would drop three packets that may never have arrived.
    receive({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = 10});
    EXPECT_EQ(session_.inFlight(), 3u);
    sent_.clear();
    step(60ms);
    EXPECT_EQ(sent_.size(), 3u) << "still resent: the switcher has not got them";
    // An ack covers all ids up to its own: 2 releases 1 and 2 and leaves 3.
    receive({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = 2});
    EXPECT_EQ(session_.inFlight(), 1u);
}

TEST_F(SessionTest, PacketIdsWrapFrom32767ToZeroBothWays) {
    establish();
    // Our own ids: step through a whole cycle, each packet acked.
    std::uint16_t last = 0;
    // 32768 sends use each id once: 1 to 32767, then 0. Acking each at once keeps the loop under
    // the in-flight cap, and the clock stands still, so no resend falls due.
    for (int n = 0; n < 32768; ++n) {
        auto id = session_.sendReliable(Bytes{}, now_);
        ASSERT_TRUE(id);
        last = *id;
        receive({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = last});
        ASSERT_EQ(session_.inFlight(), 0u) << "id " << last;
    }
    EXPECT_EQ(last, 0) << "ids run 1 … 32767, 0";
    sent_.clear();
    ASSERT_EQ(session_.sendReliable(Bytes{}, now_), 1);
    // An ack from before the wrap does not release the packet after it.
    receive({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = 32767});
    // As plain numbers 1 is below 32767 and would be released; counted across the wrap it comes
    // two after it and stays in flight.
    EXPECT_EQ(session_.inFlight(), 1u);

    // The switcher's ids: 32767 is followed by 0, which is delivered and acked.
    for (std::uint16_t id = 1; id <= 32767; ++id) {
        reliable(id);
    }
    reliable(0, {0x55});
    step(5ms);
    EXPECT_EQ(delivered_.size(), 32768u);
    EXPECT_EQ(delivered_.back(), Bytes{0x55});
    EXPECT_EQ(ackedIds().back(), 0);
}

TEST_F(SessionTest, CapsPacketsInFlight) {
    establish();
    // Sixteen is the default cap. The next send returns nothing and leaves the outbox as it was,
    // until the ack for 3 frees three places.
    for (int n = 0; n < 16; ++n) {
        ASSERT_TRUE(session_.sendReliable(Bytes{}, now_));
    }
    EXPECT_FALSE(session_.canSend());
    EXPECT_FALSE(session_.sendReliable(Bytes{}, now_));
    receive({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = 3});
    EXPECT_TRUE(session_.canSend());
}

TEST_F(SessionTest, ReconnectsAfterSilenceWithGrowingPausesBetweenHellos) {
    establish();
    reliable(1);
    // Silence is counted from packet 1, received at the time of the handshake: the session is
    // still open at 2999 ms and ends at 3000.
    step(2999ms);
    EXPECT_EQ(session_.state(), SessionState::Open);
    sent_.clear();
    step(1ms);
    EXPECT_EQ(changes_.back(), (std::pair{SessionState::Opening, SessionFailure::Silent}));
    std::vector<SessionTime> hellos;
    // 400 steps of 25 ms cover 10 s. Each expected pause is a multiple of 25 ms, so the hello
    // times are read exactly; the first round picks up the hello sent by the reconnect itself.
    for (int n = 0; n < 400; ++n) {
        for (const Sent& sent : sent_) {
            if (sent.header.flags == flag::kHello) {
                hellos.push_back(now_);
            }
        }
        sent_.clear();
        step(25ms);
    }
    // 0, 250, 750, 1750, 3750, 5750, 7750 … ms: doubling, then every 2 s.
    ASSERT_GE(hellos.size(), 6u);
    // The pause starts at 250 ms and doubles; after 2000 it would be 4000, but the longest pause
    // allowed holds it at 2000.
    const std::vector<SessionDuration> gaps{250ms, 500ms, 1000ms, 2000ms, 2000ms};
    for (std::size_t n = 0; n < gaps.size(); ++n) {
        EXPECT_EQ(hellos[n + 1] - hellos[n], gaps[n]) << "gap " << n;
    }

    // When the switcher answers again, the new session starts its ids from 1.
    hello(HelloOpcode::Accepted, kTemporary + 1);
    EXPECT_EQ(session_.state(), SessionState::Open);
    // Id 1 was already received in the old session. Had the receive state survived the reconnect,
    // this packet would be dropped as a duplicate.
    reliable(1, {9});
    EXPECT_EQ(delivered_.back(), Bytes{9});
    EXPECT_EQ(session_.sendReliable(Bytes{}, now_), 1);
}

TEST_F(SessionTest, RejectedHandshakeIsReportedAndRetriedLater) {
    session_.open(now_);
    // A rejection does not trigger another hello at once, which would only hammer a switcher that
    // refuses: the session stays in Opening and waits 250 ms.
    hello(HelloOpcode::Rejected);
    EXPECT_EQ(session_.state(), SessionState::Opening);
    EXPECT_EQ(session_.lastFailure(), SessionFailure::Rejected);
    EXPECT_EQ(changes_, (decltype(changes_){{SessionState::Opening, SessionFailure::Rejected}}));
    sent_.clear();
    step(249ms);
    EXPECT_TRUE(sent_.empty());
    step(1ms);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].header.flags, flag::kHello);
}

TEST_F(SessionTest, CloseSendsTheCloseHelloOnTheCurrentSession) {
    establish();
    // Moves the session onto kAssigned and leaves an ack pending. close() sends its hello alone,
    // so the single datagram below also shows that this ack is not flushed.
    reliable(1);
    session_.close();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].header.flags, flag::kHello);
    EXPECT_EQ(sent_[0].header.sessionId, kAssigned);
    EXPECT_EQ(sent_[0].payload[0], 4);
    EXPECT_EQ(session_.state(), SessionState::Closed);
    // With no deadline left, no timer wakes a closed session and it stays closed until open().
    EXPECT_FALSE(session_.nextDeadline());
}

TEST_F(SessionTest, MalformedDatagramsAreDroppedAndCounted) {
    establish();
    // The header still declares the length of two payload bytes, but one is cut off: the mismatch
    // must drop the datagram before its payload is delivered.
    Bytes lying = writePacket({.flags = flag::kReliable, .sessionId = kAssigned, .packetId = 1}, Bytes{1, 2});
    lying.pop_back();
    EXPECT_FALSE(session_.receive(lying, now_));
    // Two bytes cannot hold the 12-byte header.
    EXPECT_FALSE(session_.receive(Bytes{0x08, 0x0c}, now_));
    EXPECT_EQ(session_.malformedCount(), 2u);
    EXPECT_TRUE(delivered_.empty());
}

} // namespace
} // namespace orbitcast::switcher
