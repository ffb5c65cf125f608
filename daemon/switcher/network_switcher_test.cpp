// The network switcher against a switcher played by hand on a loopback socket: flow control of frames,
// echoes that must not undo them, boxes moved by others, and held boxes, art and borders resent until the
// switcher confirms them. And the state it reads from a dump, art and both kinds of border included.
#include "protocol/commands.hpp"
#include "switcher/box_frames.hpp"
#include "switcher/network_switcher.hpp"
#include "switcher/simulated_switcher.hpp"

#include <arpa/inet.h>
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

Bytes boxStates(const SuperSourceBoxes& boxes, ProtocolVersion version) {
    Bytes payload;
    for (const Box& box : boxes) {
        appendCommand(payload, "SSBP", encodeBoxState(boxStateOf(box, 0), version));
    }
    return payload;
}

constexpr ProtocolVersion kVersion{2, 30};

// A switcher that has accepted the daemon and sent its dump: the factory quad.
class NetworkSwitcherTest : public ::testing::Test {
protected:
    explicit NetworkSwitcherTest(SessionTiming timing = {})
        : switcher_{io_, clock_, "127.0.0.1", peer_.port(), timing} {}

    void SetUp() override {
        switcher_.start();
        accept();
    }

    // Answers the next hello and sends a whole dump of `boxes` on the new session.
    void accept(const SuperSourceBoxes& boxes = quadLayout()) {
        std::optional<std::pair<PacketHeader, Bytes>> hello;
        while ((hello = peer_.next(io_, 2000ms)) && !(hello->first.flags & flag::kHello)) {
        }
        ASSERT_TRUE(hello);
        peer_.send({.flags = flag::kHello, .sessionId = hello->first.sessionId},
                   helloPayload({HelloOpcode::Accepted, kAssigned & 0x7fff}));
        nextId_ = 1;
        Bytes dump;
        appendCommand(dump, "_ver", encodeVersionCommand(kVersion));
        appendCommand(dump, "_pin", encodeProductInfo({"Hand Played", 1}));
        appendCommand(dump, "_SSC", encodeSuperSourceConfig({0, 4}, kVersion));
        const Bytes states = boxStates(boxes, kVersion);
        dump.insert(dump.end(), states.begin(), states.end());
        appendCommand(dump, "InCm", encodeInitComplete());
        sendReliable(dump);
        ASSERT_TRUE(runUntil([&] { return switcher_.link() == Link::Connected; }));
        ASSERT_EQ(shownBoxes(), boxes);
    }

    // SuperSource 0's boxes as the daemon has them from the switcher.
    std::optional<SuperSourceBoxes> shownBoxes() const {
        const auto shown = switcher_.readSuperSource(0);
        return shown ? std::optional(shown->boxes) : std::nullopt;
    }

    void sendReliable(const Bytes& payload) {
        peer_.send({.flags = flag::kReliable, .sessionId = kAssigned, .packetId = nextId_++}, payload);
    }

    void ack(std::uint16_t id) { peer_.send({.flags = flag::kAck, .sessionId = kAssigned, .ackedId = id}); }

    // Runs the daemon's loop until `done` holds, for at most `limit`.
    template <typename Done> bool runUntil(Done done, std::chrono::milliseconds limit = 2000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            io_.run_for(1ms);
        }
        return true;
    }

    struct Frame {
        std::uint16_t id;
        std::vector<BoxChange> changes;
        std::chrono::steady_clock::time_point receivedAt;
        std::vector<std::pair<std::string, Bytes>> others; // commands other than box changes
    };

    // The reliable packets the daemon sends within `quiet` of each other, for at most two seconds; acks,
    // hellos and resends left out. With `acknowledge` each is acked at once, as a switcher does.
    std::vector<Frame> framesSent(std::chrono::milliseconds quiet = 20ms, bool acknowledge = false) {
        std::vector<Frame> frames;
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < end) {
            auto datagram = peer_.next(io_, quiet);
            if (!datagram) {
                break;
            }
            if (!(datagram->first.flags & flag::kReliable) ||
                (datagram->first.flags & flag::kRetransmission)) {
                continue;
            }
            if (acknowledge) {
                ack(datagram->first.packetId);
            }
            Frame frame{datagram->first.packetId, {}, std::chrono::steady_clock::now()};
            for (const RawCommand& command : splitCommands(datagram->second).commands) {
                if (command.nameView() != "CSBP") {
                    frame.others.emplace_back(std::string(command.nameView()),
                                              Bytes(command.body.begin(), command.body.end()));
                    continue;
                }
                auto change = decodeBoxChange(command.body, kVersion);
                EXPECT_TRUE(change);
                frame.changes.push_back(*change);
            }
            frames.push_back(std::move(frame));
        }
        return frames;
    }

    // The next reliable packet the daemon sends within `limit`, acked.
    std::optional<Frame> nextFrame(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            std::vector<Frame> frames = framesSent(1ms, true);
            if (!frames.empty()) {
                return frames.front();
            }
        }
        return std::nullopt;
    }

    boost::asio::io_context io_;
    SteadyClock clock_;
    HandPlayedSwitcher peer_;
    NetworkSwitcher switcher_;
    std::uint16_t nextId_ = 1;
};

// The same switcher, patient with packets it leaves unacked for a while: a switcher acks within milliseconds,
// but a test on a busy machine may take longer than the ten resends (600 ms) after which the session gives
// up.
class PatientNetworkSwitcherTest : public NetworkSwitcherTest {
protected:
    PatientNetworkSwitcherTest() : NetworkSwitcherTest(SessionTiming{.resendsBeforeReconnect = 1000}) {}
};

TEST_F(PatientNetworkSwitcherTest, AFullLinkSendsTheNewestFrameNextAndEchoesDoNotUndoFrames) {
    // Forty frames at once, nothing acked: sixteen go out, the rest wait as one frame, the newest.
    SuperSourceBoxes frame = quadLayout();
    for (int n = 1; n <= 40; ++n) {
        frame[0].x = n;
        switcher_.setSuperSource({.id = 0, .boxes = frame});
    }
    std::vector<std::int16_t> sentX;
    for (const Frame& sent : framesSent()) {
        ASSERT_EQ(sent.changes.size(), 1u);
        EXPECT_EQ(sent.changes[0].mask, boxfield::kX);
        sentX.push_back(sent.changes[0].values.x);
    }
    EXPECT_EQ(sentX, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));

    // The echo of an early frame arrives: it is what the switcher reports, but the frames go on from
    // where the last one put the box.
    frame[0].x = 3;
    sendReliable(boxStates(frame, kVersion));
    EXPECT_TRUE(runUntil([&] { return shownBoxes()->at(0).x == 3; }));

    ack(16);
    const std::vector<Frame> next = framesSent();
    ASSERT_EQ(next.size(), 1u);
    ASSERT_EQ(next[0].changes.size(), 1u);
    EXPECT_EQ(next[0].changes[0].mask, boxfield::kX);
    EXPECT_EQ(next[0].changes[0].values.x, 40);
}

TEST_F(NetworkSwitcherTest, AReportOlderThanTheLastFrameCannotConfirmAHeldBox) {
    // Box 0 goes to x 100; the switcher acks the frame, but its echo is lost for now.
    SuperSourceBoxes moved = quadLayout();
    moved[0].x = 100;
    switcher_.setSuperSource({.id = 0, .boxes = moved});
    ASSERT_EQ(framesSent(20ms, true).size(), 1u);
    // A report from before that frame comes late (resent after a loss): box 0's x as it was, with box 3 as
    // another client moved it.
    std::this_thread::sleep_for(200ms);
    SuperSourceBoxes quad = quadLayout();
    quad[3].y = 123;
    sendReliable(boxStates(quad, kVersion));
    ASSERT_TRUE(runUntil([&] { return shownBoxes()->at(3).y == 123; }));

    // The next recall brings x back. The report says it is there already; the switcher has 100, so the held
    // boxes go out whole once, and only its acknowledgement confirms them.
    const SuperSourceTargets back{.id = 0,
                                  .boxes = boxesById(Layout{.id = 0, .boxes = {quad.begin(), quad.end()}})};
    switcher_.setSuperSource({.id = 0, .boxes = quad});
    switcher_.hold(back);
    const Result<void> early = switcher_.confirms(back);
    ASSERT_FALSE(early) << "the report alone does not confirm it";
    EXPECT_EQ(early.error(), "The switcher at 127.0.0.1 has not acknowledged the last changes sent to it");
    std::vector<Frame> frames;
    ASSERT_TRUE(runUntil([&] {
        for (Frame& frame : framesSent(20ms)) {
            frames.push_back(std::move(frame));
        }
        return !frames.empty();
    }));
    const auto x = std::ranges::find_if(frames.back().changes, [](const BoxChange& change) {
        return change.values.box == 0 && (change.mask & boxfield::kX);
    });
    ASSERT_NE(x, frames.back().changes.end()) << "box 0's x is sent";
    EXPECT_EQ(x->values.x, quad[0].x);
    EXPECT_FALSE(switcher_.confirms(back)) << "not before the switcher has acknowledged it";
    ack(frames.back().id);
    EXPECT_TRUE(runUntil([&] { return switcher_.confirms(back).has_value(); }));
}

TEST_F(NetworkSwitcherTest, FollowsBoxesMovedByOthersAndDiffsTheNextFramesAgainstThem) {
    SuperSourceBoxes moved = quadLayout();
    moved[1].x = 123;
    moved[2].enabled = false;
    sendReliable(boxStates(moved, kVersion));
    ASSERT_TRUE(runUntil([&] { return shownBoxes() == moved; }));
    EXPECT_TRUE(switcher_.confirms({.id = 0, .boxes = {moved[0], moved[1], moved[2], std::nullopt}}));

    // Box 1 stays where the other client put it: only box 2's enable goes out.
    SuperSourceBoxes frame = moved;
    frame[2].enabled = true;
    switcher_.setSuperSource({.id = 0, .boxes = frame});
    const std::vector<Frame> sent = framesSent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].changes.size(), 1u);
    EXPECT_EQ(sent[0].changes[0].values.box, 2);
    EXPECT_EQ(sent[0].changes[0].mask, boxfield::kEnabled);
}

TEST_F(NetworkSwitcherTest, HeldBoxesAreResentWholeOnceTheEchoGraceHasPassedUntilConfirmed) {
    SuperSourceBoxes target = quadLayout();
    target[0].x = 40;
    target[3].enabled = false;
    const auto sentAt = std::chrono::steady_clock::now();
    switcher_.setSuperSource({.id = 0, .boxes = target});
    switcher_.hold({.id = 0, .boxes = {target[0], std::nullopt, std::nullopt, target[3]}});
    ASSERT_EQ(framesSent(20ms, true).size(), 1u);

    // Acked, but the switcher's report still shows box 0 elsewhere (its echo was lost, or another
    // client moved it): nothing is resent within the echo grace, then box 0 is, as whole values.
    SuperSourceBoxes stale = target;
    stale[0].x = 7;
    sendReliable(boxStates(stale, kVersion));
    ASSERT_TRUE(runUntil([&] { return shownBoxes()->at(0).x == 7; }));
    EXPECT_EQ(
        switcher_.confirms({.id = 0, .boxes = {target[0], std::nullopt, std::nullopt, target[3]}}).error(),
        "The switcher at 127.0.0.1 has not confirmed box 0 (x)");
    const std::optional<Frame> repaired = nextFrame(1000ms);
    ASSERT_TRUE(repaired);
    EXPECT_GE(repaired->receivedAt - sentAt, 150ms) << "not within the echo grace";
    ASSERT_EQ(repaired->changes.size(), 1u);
    EXPECT_EQ(repaired->changes[0].values.box, 0);
    EXPECT_EQ(repaired->changes[0].mask, boxfield::kX);
    EXPECT_EQ(repaired->changes[0].values.x, 40);

    // Confirmed: nothing more is sent.
    sendReliable(boxStates(target, kVersion));
    EXPECT_TRUE(runUntil([&] {
        return switcher_.confirms({.id = 0, .boxes = {target[0], std::nullopt, std::nullopt, target[3]}})
            .has_value();
    }));
    EXPECT_TRUE(framesSent(300ms).empty());
}

TEST_F(NetworkSwitcherTest, HeldBoxesAreSentAgainAfterTheSessionIsReset) {
    SuperSourceBoxes target = quadLayout();
    target[1] =
        Box{.id = 1, .enabled = true, .source = 1000, .x = -1234, .y = 567, .size = 300, .cropLeft = 4000};
    switcher_.setSuperSource({.id = 0, .boxes = target});
    switcher_.hold({.id = 0, .boxes = {std::nullopt, target[1], std::nullopt, std::nullopt}});
    ASSERT_EQ(framesSent().size(), 1u);

    // The switcher restarts before it applied the frame: a new session with the old boxes.
    peer_.send({.flags = flag::kHello, .sessionId = kAssigned}, helloPayload({HelloOpcode::Close, 0}));
    accept();
    EXPECT_FALSE(
        switcher_.confirms({.id = 0, .boxes = {std::nullopt, target[1], std::nullopt, std::nullopt}}));
    const std::optional<Frame> resent = nextFrame(1000ms);
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->id, 1) << "the first packet of the new session";
    std::array<BoxState, kBoxCount> applied;
    for (int n = 0; n < kBoxCount; ++n) {
        applied[n] = boxStateOf(quadLayout()[n], 0);
    }
    for (const BoxChange& change : resent->changes) {
        applyBoxChange(applied[change.values.box], change);
    }
    EXPECT_EQ(applied[1], boxStateOf(target[1], 0));
    EXPECT_EQ(applied[0], boxStateOf(quadLayout()[0], 0)) << "boxes not held are left alone";
}

TEST_F(NetworkSwitcherTest, HearsOnlyTheSwitcher) {
    SuperSourceBoxes moved = quadLayout();
    moved[0].x = 99;
    peer_.sendAsStranger({.flags = flag::kReliable, .sessionId = kAssigned, .packetId = nextId_},
                         boxStates(moved, kVersion));
    // The switcher's own next packet is the proof that the stranger's was not taken for it.
    SuperSourceBoxes other = quadLayout();
    other[0].x = 55;
    sendReliable(boxStates(other, kVersion));
    EXPECT_TRUE(runUntil([&] { return shownBoxes()->at(0).x == 55; }));
    EXPECT_EQ(switcher_.droppedDatagrams(), 0u) << "the stranger's datagram never reached the daemon";
}

Bytes artAndBorder(const Art& art, const Border& border) {
    Bytes payload;
    appendCommand(payload, "SSrc", encodeSuperSourceProperties({artStateOf(art, 0), std::nullopt}, kVersion));
    appendCommand(payload, "SSBd", encodeBorderState(borderStateOf(border, 0)));
    return payload;
}

TEST_F(NetworkSwitcherTest, ArtAndBorderGoWithTheBoxesAndHeldOnesAreRepairedWhole) {
    sendReliable(artAndBorder(plainArt(), plainBorder()));
    ASSERT_TRUE(runUntil([&] { return switcher_.readSuperSource(0)->border.has_value(); }));
    EXPECT_EQ(switcher_.readSuperSource(0)->art, plainArt());

    SuperSourceState target{.id = 0, .boxes = quadLayout(), .art = plainArt(), .border = plainBorder()};
    target.boxes[0].x = 40;
    target.art->clip = 600;
    target.border->enabled = true;
    target.border->hue = 3500;
    const SuperSourceTargets held{.id = 0, .boxes = {}, .art = target.art, .border = target.border};
    const auto sentAt = std::chrono::steady_clock::now();
    switcher_.setSuperSource(target);
    switcher_.hold(held);
    const std::vector<Frame> frames = framesSent(20ms, true);
    ASSERT_EQ(frames.size(), 1u) << "one datagram for the boxes, the art and the border";
    ASSERT_EQ(frames[0].changes.size(), 1u);
    EXPECT_EQ(frames[0].changes[0].mask, boxfield::kX);
    ASSERT_EQ(frames[0].others.size(), 2u);
    EXPECT_EQ(frames[0].others[0].first, "CSSc");
    const auto art = decodeSuperSourcePropertiesChange(frames[0].others[0].second, kVersion);
    ASSERT_TRUE(art);
    EXPECT_EQ(art->art.mask, artfield::kClip);
    EXPECT_EQ(art->art.values.clip, 600);
    EXPECT_EQ(frames[0].others[1].first, "CSBd");
    const auto border = decodeBorderChange(frames[0].others[1].second);
    ASSERT_TRUE(border);
    EXPECT_EQ(border->mask, borderfield::kEnabled | borderfield::kHue);
    EXPECT_EQ(border->values.hue, 3500);

    // The switcher reports the border, but the art as it was: after the echo grace only the art's clip
    // goes out again, as its whole value.
    sendReliable(artAndBorder(plainArt(), *target.border));
    ASSERT_TRUE(runUntil([&] { return switcher_.readSuperSource(0)->border == target.border; }));
    EXPECT_EQ(switcher_.confirms(held).error(), "The switcher at 127.0.0.1 has not confirmed the art");
    const std::optional<Frame> repaired = nextFrame(1000ms);
    ASSERT_TRUE(repaired);
    EXPECT_GE(repaired->receivedAt - sentAt, 150ms) << "not within the echo grace";
    EXPECT_TRUE(repaired->changes.empty());
    ASSERT_EQ(repaired->others.size(), 1u);
    ASSERT_EQ(repaired->others[0].first, "CSSc");
    const auto again = decodeSuperSourcePropertiesChange(repaired->others[0].second, kVersion);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->art.mask, artfield::kClip);
    EXPECT_EQ(again->art.values.clip, 600);

    sendReliable(artAndBorder(*target.art, *target.border));
    EXPECT_TRUE(runUntil([&] { return switcher_.confirms(held).has_value(); }));
    EXPECT_TRUE(framesSent(300ms).empty());
}

TEST(SwitcherModelTest, ReadsArtAndTheBorderKindTheSwitcherReports) {
    const Art art{.fillSource = 3010, .cutSource = 3011, .placement = ArtPlacement::Foreground, .clip = 250};
    const Border border{.enabled = true, .bevel = Bevel::In, .outerWidth = 300, .hue = 1200, .luma = 700};
    const BoxBorder boxBorder{.enabled = true, .outerVertical = 1600, .innerTop = 25, .hue = 3599};
    struct Case {
        const char* what;
        ProtocolVersion version;
        std::function<void(Bytes&)> commands;
        std::optional<Border> border;
        std::optional<BoxBorder> boxBorder;
    };
    const std::vector<Case> cases = {
        {"before 2.28 the border comes with the art",
         {2, 27},
         [&](Bytes& p) {
             appendCommand(
                 p, "SSrc",
                 encodeSuperSourceProperties({artStateOf(art, 0), borderStateOf(border, 0)}, {2, 27}));
         },
         border,
         std::nullopt},
        {"from 2.28 the border is a command of its own",
         {2, 30},
         [&](Bytes& p) {
             appendCommand(p, "SSrc",
                           encodeSuperSourceProperties({artStateOf(art, 1), std::nullopt}, {2, 30}));
             appendCommand(p, "SSBd", encodeBorderState(borderStateOf(border, 1)));
         },
         border,
         std::nullopt},
        {"a switcher with a border per box reports no SuperSource-wide border",
         {2, 32},
         [&](Bytes& p) {
             appendCommand(p, "SSrc",
                           encodeSuperSourceProperties({artStateOf(art, 1), std::nullopt}, {2, 32}));
             for (std::uint8_t box = 0; box < kBoxCount; ++box) {
                 appendCommand(p, "SSSB", encodeBoxBorderState(boxBorderStateOf(boxBorder, 1, box)));
             }
         },
         std::nullopt,
         boxBorder},
    };
    for (const Case& test : cases) {
        const int id = test.version < kVersionWithSuperSourceIds ? 0 : 1;
        SwitcherModel model;
        Bytes dump;
        appendCommand(dump, "_ver", encodeVersionCommand(test.version));
        appendCommand(dump, "_SSC",
                      encodeSuperSourceConfig({static_cast<std::uint8_t>(id), 4}, test.version));
        test.commands(dump);
        for (const Box& box : quadLayout()) {
            appendCommand(dump, "SSBP",
                          encodeBoxState(boxStateOf(box, static_cast<std::uint8_t>(id)), test.version));
        }
        EXPECT_EQ(applyPayload(model, dump), 0u) << test.what;
        ASSERT_TRUE(model.superSources.contains(id)) << test.what;
        const SuperSourceState& read = model.superSources.at(id);
        EXPECT_EQ(read.id, id) << test.what;
        EXPECT_EQ(read.art, art) << test.what;
        EXPECT_EQ(read.border, test.border) << test.what;
        for (int n = 0; n < kBoxCount; ++n) {
            EXPECT_EQ(read.boxes[n].border, test.boxBorder) << test.what << ", box " << n;
            EXPECT_EQ(read.boxes[n].x, quadLayout()[n].x) << test.what << ", box " << n;
        }
    }
}

} // namespace
} // namespace orbitcast::switcher
