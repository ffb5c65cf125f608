/*
 * Tests the emulator by playing its clients over plain byte vectors, with no sockets and no real
 * waiting. Bench holds an emulator and a clock that moves only when a test steps it, so resends
 * and timeouts can be checked to the millisecond. Replies are parsed back into headers and
 * payloads by look() and lookAll() before they are compared. Most tests begin with
 * Bench::connect(), which goes through the handshake and returns the session id that later packets
 * must carry, together with the state dump, whose last id tells where the emulator's packet
 * numbering stands.
 */
#include "emulator.hpp"
#include "protocol/commands.hpp"

#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace orbitcast::emulator {
namespace {

namespace sw = switcher;
using namespace std::chrono_literals;

// The three share an IP address and differ by port alone, so the emulator has to tell clients
// apart by the whole address.
constexpr ClientAddress kAlice{0x7f000001, 50001};
constexpr ClientAddress kBob{0x7f000001, 50002};
constexpr ClientAddress kCarol{0x7f000001, 50003};

// Owns a copy of the payload. The parsed packet only views the datagram's bytes, and these often
// belong to a temporary that is gone by the time a test looks at the result.
struct Seen {
    sw::PacketHeader header;
    sw::Bytes payload;
};

// A reply that does not parse makes value() throw, which fails the test at once.
Seen look(const Datagram& datagram) {
    const auto packet = sw::readPacket(datagram.bytes).value();
    return {packet.header, sw::Bytes(packet.payload.begin(), packet.payload.end())};
}

std::vector<Seen> lookAll(const std::vector<Datagram>& datagrams) {
    std::vector<Seen> seen;
    for (const auto& datagram : datagrams) {
        // Checked here so that the size limit holds for the replies of every test that goes
        // through lookAll(), state dumps included.
        EXPECT_LE(datagram.bytes.size(), 1416u);
        seen.push_back(look(datagram));
    }
    return seen;
}

// Leaves out hellos and bare acks, which carry no packet id of their own, and keeps the order of
// sending. Resends still count, since they keep the reliable flag next to the retransmission flag.
std::vector<std::uint16_t> reliableIds(const std::vector<Seen>& seen) {
    std::vector<std::uint16_t> ids;
    for (const auto& s : seen) {
        if ((s.header.flags & sw::flag::kReliable) != 0) {
            ids.push_back(s.header.packetId);
        }
    }
    return ids;
}

sw::Bytes helloDatagram(std::uint16_t session, sw::HelloOpcode opcode) {
    return sw::writePacket({.flags = sw::flag::kHello, .sessionId = session, .unused = 0x3a},
                           sw::helloPayload({.opcode = opcode}));
}

// The emulator and a stepped clock; the test plays the clients.
struct Bench {
    explicit Bench(const char* model = "duo", EmulatorOptions options = {})
        : emulator(initialState(findModel(model).value()), options) {}

    Received send(ClientAddress from, const sw::Bytes& datagram) {
        return emulator.receive(from, datagram, now);
    }
    std::vector<Seen> tick(Duration step) {
        // Time moves first, so tick(60ms) right after a send finds that packet exactly 60 ms old.
        now += step;
        return lookAll(emulator.tick(now));
    }

    // Opens a session; returns the session id and the state dump's packets.
    std::pair<std::uint16_t, std::vector<Seen>> connect(ClientAddress from,
                                                        std::uint16_t temporary = 0x1234) {
        const auto accepted = lookAll(send(from, helloDatagram(temporary, sw::HelloOpcode::Open)).replies);
        EXPECT_EQ(accepted.size(), 1u);
        const auto hello = sw::readHello(accepted.at(0).payload).value();
        EXPECT_EQ(hello.opcode, sw::HelloOpcode::Accepted);
        // This ack still uses the temporary session from the hello. It is what makes the emulator
        // send the dump, so the replies to it are the dump packets and nothing else.
        const auto dump =
            lookAll(send(from, sw::writePacket({.flags = sw::flag::kAck, .sessionId = temporary})).replies);
        // The accepting hello names the session without its top bit; the client sets that bit
        // itself to get the id used from here on.
        return {static_cast<std::uint16_t>(0x8000 | hello.assignedSession), dump};
    }

    // Acks are cumulative, so passing the last id of the dump settles the whole dump. The packet
    // has no reliable flag and gets no answer from a connected client's session.
    Received ack(ClientAddress from, std::uint16_t session, std::uint16_t id) {
        return send(from, sw::writePacket({.flags = sw::flag::kAck, .sessionId = session, .ackedId = id}));
    }

    Emulator emulator;
    // Starts well after the clock's zero, so a time point left at its default would look an hour
    // old and not current.
    TimePoint now{std::chrono::hours(1)};
};

TEST(Emulator, AHandshakeIsFollowedByTheStateDumpOnTheNewSessionWithIdsFromOne) {
    Bench bench;
    const auto [session, dump] = bench.connect(kAlice, 0x1234);
    const auto expected = stateDumpPayloads(bench.emulator.state());
    const auto notes = bench.emulator.takeNotes();
    // One note, not two: accepting the hello writes none, and the client counts as connected from
    // its ack onwards.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].event, ClientEvent::Connected);
    EXPECT_EQ(notes[0].address, kAlice);
    ASSERT_EQ(dump.size(), expected.size());
    for (std::size_t i = 0; i < dump.size(); ++i) {
        EXPECT_EQ(dump[i].header.flags, sw::flag::kReliable);
        EXPECT_EQ(dump[i].header.sessionId, session);
        // The first dump packet sits at index 0 and has id 1.
        EXPECT_EQ(dump[i].header.packetId, i + 1);
        EXPECT_EQ(dump[i].payload, expected[i]);
    }
}

TEST(Emulator, ResendsTheAcceptingHelloTenTimesThenFreesTheSlot) {
    // With a single slot, the connect at the end can succeed only if the unanswered client has
    // really been removed.
    Bench bench("duo", {.slots = 1});
    const auto first = lookAll(bench.send(kAlice, helloDatagram(0x0042, sw::HelloOpcode::Open)).replies);
    ASSERT_EQ(first.size(), 1u);
    // Half of the 100 ms resend interval: nothing is due yet.
    EXPECT_TRUE(bench.tick(50ms).empty());
    // The hello sent at 0 ms counts as the first, so the loop sees numbers 2 to 10, at 100, 200
    // and so on up to 900 ms. The second tick of each round lands halfway to the next and must
    // stay silent.
    for (int resend = 2; resend <= 10; ++resend) {
        const auto again = bench.tick(50ms);
        ASSERT_EQ(again.size(), 1u) << resend;
        EXPECT_EQ(again[0].header.sessionId, 0x0042);
        EXPECT_EQ(again[0].payload, first[0].payload); // the same assigned session
        EXPECT_TRUE(bench.tick(50ms).empty());
    }
    // The clock now reads 1000 ms. All ten hellos are used up and the last is 100 ms old, so the
    // client is removed without an eleventh being sent.
    EXPECT_TRUE(bench.tick(50ms).empty());
    EXPECT_EQ(bench.emulator.clientCount(), 0u);
    EXPECT_EQ(bench.connect(kBob).second.size(), stateDumpPayloads(bench.emulator.state()).size());
}

TEST(Emulator, RejectsAClientWhenTheSlotsAreFullAndAcceptsItAgainAfterAClose) {
    Bench bench("studio", {.slots = 2});
    bench.connect(kAlice);
    const auto [bobSession, bobDump] = bench.connect(kBob);
    const auto rejected = lookAll(bench.send(kCarol, helloDatagram(0x0777, sw::HelloOpcode::Open)).replies);
    ASSERT_EQ(rejected.size(), 1u);
    // A rejection goes back under the session id the client chose, since it was never given
    // another.
    EXPECT_EQ(rejected[0].header.sessionId, 0x0777);
    EXPECT_EQ(sw::readHello(rejected[0].payload).value().opcode, sw::HelloOpcode::Rejected);

    // Closing frees Bob's slot at once, with no tick in between, which is why Carol's second try
    // succeeds.
    const auto closed = lookAll(bench.send(kBob, helloDatagram(bobSession, sw::HelloOpcode::Close)).replies);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(sw::readHello(closed[0].payload).value().opcode, sw::HelloOpcode::Closed);
    EXPECT_EQ(bench.connect(kCarol).second.empty(), false);
    EXPECT_EQ(bench.emulator.clientCount(), 2u);
    std::vector<std::pair<ClientAddress, ClientEvent>> events;
    for (const auto& note : bench.emulator.takeNotes()) {
        events.emplace_back(note.address, note.event);
    }
    // Carol appears twice, first turned away and then connected. The notes come in the order in
    // which things happened, and taking them empties the list.
    EXPECT_EQ(events, (std::vector<std::pair<ClientAddress, ClientEvent>>{{kAlice, ClientEvent::Connected},
                                                                          {kBob, ClientEvent::Connected},
                                                                          {kCarol, ClientEvent::Rejected},
                                                                          {kBob, ClientEvent::Closed},
                                                                          {kCarol, ClientEvent::Connected}}));
}

TEST(Emulator, AcksTheClientsPacketsInOrderOnlyAndAppliesEachChangeOnce) {
    Bench bench("duo");
    const auto [session, dump] = bench.connect(kAlice);
    // Settles the dump, so the only packet left open during the steps is the echo of a change.
    bench.ack(kAlice, session, dump.back().header.packetId);
    // Sends a box change under a packet id picked by the test, so that duplicates and gaps can be
    // made at will. The indices in the command count from zero: superSource 1 and box 2 are the
    // second SuperSource and its third box.
    const auto change = [&](std::uint16_t id, std::int16_t x) {
        sw::Bytes payload;
        sw::appendCommand(
            payload, "CSBP",
            sw::encodeBoxChange({.mask = sw::boxfield::kX, .values = {.superSource = 1, .box = 2, .x = x}},
                                sw::ProtocolVersion{2, 31}));
        return bench.send(
            kAlice,
            sw::writePacket({.flags = sw::flag::kReliable, .sessionId = session, .packetId = id}, payload));
    };
    struct Step {
        std::uint16_t id;
        std::int16_t x;
        std::uint16_t expectedAck;
        std::int16_t expectedX; // of SuperSource 2, box 3, afterwards
        bool echoed;
    };
    // Traced from a last received id of 0: id 1 is next and is taken, id 1 again is not next, and
    // id 3 is not either while 2 is missing. Then 2 is taken, and 3 after it. The dropped 300
    // never shows, because the later packet 3 brings its own value of 500.
    const std::vector<Step> steps{
        {1, 100, 1, 100, true},  {1, 200, 1, 100, false}, // duplicate: re-acked, not applied again
        {3, 300, 1, 100, false},                          // after a gap: never acked past it, dropped
        {2, 400, 2, 400, true},  {3, 500, 3, 500, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        const auto received = change(step.id, step.x);
        const auto replies = lookAll(received.replies);
        ASSERT_FALSE(replies.empty());
        EXPECT_EQ(replies[0].header.flags, sw::flag::kAck);
        EXPECT_EQ(replies[0].header.ackedId, step.expectedAck);
        // Boxes are stored four to a SuperSource, so superSource 1 and box 2 are at 1 * 4 + 2 = 6.
        EXPECT_EQ(bench.emulator.state().boxes[6].x, step.expectedX);
        EXPECT_EQ(replies.size(), step.echoed ? 2u : 1u);
        // A packet that is not taken is not decoded for the log either, so it reports no changes.
        EXPECT_EQ(received.changes.boxes.size(), step.echoed ? 1u : 0u);
        // The size is tested again because a failed EXPECT does not stop the test, and replies[1]
        // would then be out of range.
        if (step.echoed && replies.size() == 2) {
            const auto echo = sw::splitCommands(replies[1].payload).commands.at(0);
            EXPECT_EQ(echo.nameView(), "SSBP");
            EXPECT_EQ(sw::decodeBoxState(echo.body, {2, 31}).value(), bench.emulator.state().boxes[6]);
        }
    }
}

TEST(Emulator, TellsEveryConnectedClientOfAChangeWhoeverMadeIt) {
    Bench bench("duo");
    const auto [alice, aliceDump] = bench.connect(kAlice, 0x1111);
    const auto [bob, bobDump] = bench.connect(kBob, 0x2222);
    // Carol has a slot but has not acked the accepting hello yet: she gets the state with her dump.
    bench.send(kCarol, helloDatagram(0x3333, sw::HelloOpcode::Open));
    sw::Bytes payload;
    sw::appendCommand(
        payload, "CSBP",
        sw::encodeBoxChange({.mask = sw::boxfield::kX, .values = {.superSource = 0, .box = 1, .x = -77}},
                            sw::ProtocolVersion{2, 31}));
    const auto received = bench.send(
        kBob, sw::writePacket({.flags = sw::flag::kReliable, .sessionId = bob, .packetId = 1}, payload));

    // The port is enough as a key here, since the three clients have the same IP address.
    std::map<std::uint32_t, std::vector<Seen>> byClient;
    for (const auto& datagram : received.replies) {
        byClient[datagram.to.port].push_back(look(datagram));
    }
    EXPECT_FALSE(byClient.contains(kCarol.port));
    for (const auto& [client, session, dump] :
         {std::tuple{kAlice, alice, aliceDump}, std::tuple{kBob, bob, bobDump}}) {
        SCOPED_TRACE(client.port);
        std::vector<sw::BoxState> echoes;
        for (const Seen& seen : byClient[client.port]) {
            // Bob made the change, so his replies also contain a bare ack, which is no echo and is
            // skipped.
            if ((seen.header.flags & sw::flag::kReliable) == 0) {
                continue;
            }
            EXPECT_EQ(seen.header.sessionId, session);
            // Packet ids are counted per client: the same echo continues Alice's numbering in one
            // copy and Bob's in the other, each just after the end of that client's dump.
            EXPECT_EQ(seen.header.packetId, dump.back().header.packetId + 1)
                << "the next id of its own stream";
            for (const auto& command : sw::splitCommands(seen.payload).commands) {
                echoes.push_back(sw::decodeBoxState(command.body, {2, 31}).value());
            }
        }
        ASSERT_EQ(echoes.size(), 1u);
        EXPECT_EQ(echoes[0].box, 1);
        // A negative position, so the sign has to survive encoding, applying and echoing.
        EXPECT_EQ(echoes[0].x, -77);
    }
}

TEST(Emulator, TellsEveryClientOfArtAndBorderChangesInOnePacketWithTheBoxes) {
    struct Case {
        const char* model;
        sw::ProtocolVersion version;
        bool boxBorders;
    };
    // The two models cover both kinds of border: "duo" keeps one border for a SuperSource, "grand"
    // keeps one for each box. Both are sent the same four changes.
    for (const Case& c : {Case{"duo", {2, 31}, false}, Case{"grand", {2, 32}, true}}) {
        SCOPED_TRACE(c.model);
        Bench bench(c.model);
        const auto [alice, aliceDump] = bench.connect(kAlice, 0x1111);
        const auto [bob, bobDump] = bench.connect(kBob, 0x2222);
        sw::Bytes payload;
        sw::appendCommand(
            payload, "CSBP",
            sw::encodeBoxChange({sw::boxfield::kX, {.superSource = 1, .box = 0, .x = 10}}, c.version));
        sw::appendSuperSourceChanges(payload, {sw::artfield::kClip, {.superSource = 1, .clip = 250}},
                                     {sw::borderfield::kEnabled, {.superSource = 1, .enabled = true}},
                                     c.version);
        sw::appendCommand(payload, "CSSB",
                          sw::encodeBoxBorderChange(
                              {sw::boxborderfield::kEnabled, {.superSource = 1, .box = 3, .enabled = true}}));
        const auto received = bench.send(
            kBob, sw::writePacket({.flags = sw::flag::kReliable, .sessionId = bob, .packetId = 1}, payload));
        // The change list reports all four, including the border change that the model has no
        // place for; what is applied is checked separately below.
        EXPECT_EQ(received.changes.boxes.size(), 1u);
        EXPECT_EQ(received.changes.art.size(), 1u);
        EXPECT_EQ(received.changes.borders.size(), 1u);
        EXPECT_EQ(received.changes.boxBorders.size(), 1u);

        // Only the border kind the model has is applied and echoed.
        const std::vector<std::string> expected{"SSBP", "SSrc", c.boxBorders ? "SSSB" : "SSBd"};
        for (const auto& [client, session] : {std::pair{kAlice, alice}, std::pair{kBob, bob}}) {
            SCOPED_TRACE(client.port);
            std::vector<std::string> names;
            int packets = 0;
            for (const auto& datagram : received.replies) {
                const Seen seen = look(datagram);
                if (datagram.to == client && (seen.header.flags & sw::flag::kReliable) != 0) {
                    ++packets;
                    EXPECT_EQ(seen.header.sessionId, session);
                    for (const auto& command : sw::splitCommands(seen.payload).commands) {
                        names.emplace_back(command.nameView());
                    }
                }
            }
            // All the echoes have to share one reliable packet, and so one packet id, for each
            // client.
            EXPECT_EQ(packets, 1);
            EXPECT_EQ(names, expected);
        }
        const auto& state = bench.emulator.state();
        EXPECT_EQ(state.art[1].clip, 250);
        // The other SuperSource keeps its clip of 500, so the change did not reach the wrong
        // entry.
        EXPECT_EQ(state.art[0].clip, 500);
        if (c.boxBorders) {
            // Four entries to a SuperSource again: superSource 1 and box 3 are at 1 * 4 + 3 = 7.
            EXPECT_TRUE(state.boxBorders[7].enabled);
            EXPECT_TRUE(state.borders.empty());
        } else {
            EXPECT_TRUE(state.borders[1].enabled);
            EXPECT_FALSE(state.borders[0].enabled);
        }
    }
}

TEST(Emulator, ResendsUnackedPacketsAfter60MsUntilAckedCumulatively) {
    Bench bench("large");
    const auto [session, dump] = bench.connect(kAlice);
    // At least three packets are needed, so that something is left to resend once ids 1 and 2 are
    // acked.
    ASSERT_GE(dump.size(), 3u);
    // One millisecond short of the resend interval; the next tick reaches 60 ms exactly, which
    // already counts as due.
    EXPECT_TRUE(bench.tick(59ms).empty());
    const auto resent = bench.tick(1ms);
    EXPECT_EQ(reliableIds(resent), reliableIds(dump));
    for (const auto& packet : resent) {
        EXPECT_NE(packet.header.flags & sw::flag::kRetransmission, 0);
    }
    // Acks id 1 as well, although only 2 is named, so the next resend starts at 3. The resend
    // restarted each packet's timer, and the remaining ones are therefore due another 60 ms later.
    bench.ack(kAlice, session, 2);
    const auto rest = bench.tick(60ms);
    EXPECT_EQ(reliableIds(rest).front(), 3);
    EXPECT_EQ(reliableIds(rest).size(), dump.size() - 2);
    bench.ack(kAlice, session, dump.back().header.packetId);
    EXPECT_TRUE(bench.tick(60ms).empty());
}

TEST(Emulator, AnswersARetransmitRequestWithThatPacketAndEveryLaterOne) {
    Bench bench("large");
    const auto [session, dump] = bench.connect(kAlice);
    // No tick comes before this, so the resends are caused by the request alone and do not wait
    // for the 60 ms. The packet carries no other flag, so the answer contains no ack.
    const auto resent = lookAll(bench
                                    .send(kAlice, sw::writePacket({.flags = sw::flag::kRetransmitRequest,
                                                                   .sessionId = session,
                                                                   .retransmitFromId = 2}))
                                    .replies);
    std::vector<std::uint16_t> expected;
    for (std::size_t id = 2; id <= dump.size(); ++id) {
        expected.push_back(static_cast<std::uint16_t>(id));
    }
    EXPECT_EQ(reliableIds(resent), expected);
    // Id 2 is the second dump packet, at index 1: a resend repeats the payload of the first
    // sending.
    EXPECT_EQ(resent.at(0).payload, dump.at(1).payload);
}

TEST(Emulator, SendsKeepAlivesTwiceASecondAndDropsAClientSilentFor4Seconds) {
    Bench bench("mini");
    const auto [session, dump] = bench.connect(kAlice);
    auto last = dump.back().header.packetId;
    bench.ack(kAlice, session, last);
    // Seven rounds of 500 ms. Each keep-alive is acked straight away; otherwise it would come
    // again as a resend in the next tick and the list would hold more than one id.
    for (int i = 0; i < 7; ++i) {
        const auto keepAlive = bench.tick(500ms);
        ASSERT_EQ(reliableIds(keepAlive), std::vector<std::uint16_t>{static_cast<std::uint16_t>(last + 1)});
        EXPECT_TRUE(keepAlive[0].payload.empty());
        last = keepAlive[0].header.packetId;
        bench.ack(kAlice, session, last);
    }
    EXPECT_EQ(bench.emulator.clientCount(), 1u);
    // The clock is now 7499 ms past the handshake, but only 3999 ms past the last ack, and it is
    // the ack that counts. One millisecond more reaches the 4 s limit.
    bench.tick(3999ms);
    EXPECT_EQ(bench.emulator.clientCount(), 1u);
    bench.tick(1ms);
    EXPECT_EQ(bench.emulator.clientCount(), 0u);
    EXPECT_EQ(bench.emulator.takeNotes().back().event, ClientEvent::TimedOut);
    EXPECT_TRUE(bench.tick(500ms).empty());
}

TEST(Emulator, PacketIdsWrapFrom32767ToZeroInBothDirections) {
    Bench bench("mini");
    const auto [session, dump] = bench.connect(kAlice);
    std::uint16_t last = dump.back().header.packetId;
    bench.ack(kAlice, session, last);
    std::vector<std::uint16_t> around;
    // Steps through tens of thousands of keep-alives to bring the emulator's own ids to the wrap,
    // and notes those next to it. The size condition keeps the loop going until the ids before the
    // wrap have been collected as well.
    while (around.size() < 3 || around.back() != 1) {
        const auto keepAlive = bench.tick(500ms);
        ASSERT_EQ(keepAlive.size(), 1u);
        last = keepAlive[0].header.packetId;
        if (last >= 32766 || last <= 1) {
            around.push_back(last);
        }
        bench.ack(kAlice, session, last);
    }
    EXPECT_EQ(around, (std::vector<std::uint16_t>{32766, 32767, 0, 1}));
    // An ack of 0 covers 32767: nothing is left to resend.
    EXPECT_TRUE(reliableIds(bench.tick(100ms)).empty());

    std::uint16_t acked = 0;
    // The other direction: the client's ids run from 1 through 32767 and on to 0 and 1. The
    // packets are empty, so each gets a bare ack. The clock stands still meanwhile, so the client
    // cannot time out.
    for (std::uint32_t id = 1; id <= 32769; ++id) {
        const auto replies =
            lookAll(bench
                        .send(kAlice, sw::writePacket({.flags = sw::flag::kReliable,
                                                       .sessionId = session,
                                                       .packetId = static_cast<std::uint16_t>(id % 32768)}))
                        .replies);
        acked = replies.at(0).header.ackedId;
    }
    EXPECT_EQ(acked, 1); // 32767, then 0, then 1 were taken in order
}

TEST(Emulator, IgnoresStrangersAndMalformedDatagrams) {
    Bench bench("studio");
    const auto [session, dump] = bench.connect(kAlice);
    // Bob never sent a hello, so his packet is ignored although it names a session that exists.
    EXPECT_TRUE(bench.ack(kBob, session, 1).replies.empty());
    auto truncated = sw::writePacket({.flags = sw::flag::kReliable, .sessionId = session, .packetId = 1});
    // Id 1 is the next in order and would be acked if the packet were whole. One byte short, it
    // does not parse, so the silence shows that it was refused.
    truncated.pop_back();
    EXPECT_TRUE(bench.send(kAlice, truncated).replies.empty());
    EXPECT_TRUE(bench.send(kAlice, {}).replies.empty());
    // Alice is still connected after her malformed datagrams, and Bob's packet did not earn him a
    // slot.
    EXPECT_EQ(bench.emulator.clientCount(), 1u);
}

} // namespace
} // namespace orbitcast::emulator
