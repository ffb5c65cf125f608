// A recall's outcome on a clock stepped by hand, while the link to the switcher drops and comes back.
#include "recall/animator.hpp"
#include "testing/boxes.hpp"

#include <gtest/gtest.h>

namespace orbitcast {
namespace {

using namespace std::chrono_literals;
using testing::box;

// A switcher on a link that can be cut: frames sent while it is down are lost, and what is held is sent
// again once it is back, as the switcher on the network does.
class LinkedSwitcher final : public Switcher {
public:
    // Box 0 starts with source 1 at x 0, so a recall to source 1 at x 800 changes its position
    // alone.
    LinkedSwitcher() {
        for (int i = 0; i < kBoxCount; ++i) {
            shown_.boxes[i] = box(i, true, i + 1, 0);
        }
    }

    // Calling it again while the link is down counts no second loss; runTo relies on that, as it
    // calls this on each frame of the outage.
    void cut() {
        if (up_) {
            up_ = false;
            ++losses_;
        }
    }
    // Boxes without a held target keep the last frame that arrived before the cut, because frames
    // sent in between were dropped.
    void restore() {
        up_ = true;
        for (int i = 0; i < kBoxCount; ++i) {
            if (held_.boxes[i]) {
                shown_.boxes[i] = *held_.boxes[i];
            }
        }
    }
    /// A switcher that takes no frames: the link stays, nothing is confirmed.
    bool applies = true;
    bool holding() const { return !held_.empty(); }
    const SuperSourceState& shown() const { return shown_; }

    std::vector<int> superSourceIds() const override { return {0}; }
    std::expected<SuperSourceState, SwitcherError> readSuperSource(std::int64_t) const override {
        return shown_;
    }
    // A lost frame is neither queued nor reported, so the animator learns of it through confirms
    // and linkLosses.
    void setSuperSource(const SuperSourceState& frame) override {
        if (up_ && applies) {
            shown_.boxes = frame.boxes;
        }
    }
    void hold(const SuperSourceTargets& targets) override { held_ = targets; }
    void release() override { held_ = {}; }
    // A link that is down is reported first, whatever the boxes show. Both messages become the
    // opening of the animator's failure text, which the tests compare word for word.
    Result<void> confirms(const SuperSourceTargets& targets) const override {
        if (!up_) {
            return std::unexpected("The switcher is not answering");
        }
        if (std::string missing = unconfirmedParts(shown_, targets); !missing.empty()) {
            return std::unexpected("The switcher has not confirmed " + missing);
        }
        return {};
    }
    std::uint64_t linkLosses() const override { return losses_; }
    bool live() const override { return true; }
    Json stateJson() const override { return nullptr; }
    Json statusJson(const std::string&) const override { return nullptr; }

private:
    SuperSourceState shown_;
    SuperSourceTargets held_;
    bool up_ = true;
    std::uint64_t losses_ = 0;
};

// Written out again because the animator's own constant is local to its source file. The two must
// match exactly.
const char* const kReconnected = "The connection to the switcher was lost during the recall: the layout was "
                                 "finished once the daemon had reconnected, so the transition did not play "
                                 "in full";

// The clock, the switcher and the animator are shared by the steps of a test. Time moves only in
// runTo, and times given to it count from started_, even after a second recall has begun.
class RecallOverALink : public ::testing::Test {
protected:
    // Box 0 moves to x 800 over one second.
    void startRecall() {
        const Json body{
            {"superSource", {{"id", 0}, {"boxes", Json::array({boxToJson(box(0, true, 1, 800))})}}},
            {"motion", {{"masterDurationMs", 1000}, {"boxes", Json::array()}}}};
        // 50 frames a second makes a frame every 20 ms, the same step by which runTo advances the
        // clock, so each step lands on a frame.
        animator_.start(planRecall(*switcher_.readSuperSource(0), readRecallRequest(body).value()), 50);
    }

    // Ticks every frame up to `elapsed` after the start, cutting and restoring the link on the way.
    void runTo(std::chrono::milliseconds elapsed, std::optional<std::chrono::milliseconds> cutAt = {},
               std::optional<std::chrono::milliseconds> backAt = {}) {
        // `elapsed` is a point on the timeline and not a further span: runTo(980ms) followed by
        // runTo(1000ms) takes one more step.
        while (clock_.now() < started_ + elapsed) {
            clock_.advance(20ms);
            const auto at = clock_.now() - started_;
            // The link is down from cutAt up to but not including backAt, and for good without a
            // backAt. It changes before the tick, so a tick at 2800 ms already sees a link
            // restored at 2800 ms.
            if (cutAt && at >= *cutAt && (!backAt || at < *backAt)) {
                switcher_.cut();
            }
            if (backAt && at >= *backAt) {
                // Without an earlier loss there is nothing to bring back, and restoring would copy
                // held boxes into the switcher without any frame having carried them.
                if (switcher_.linkLosses() > 0) {
                    switcher_.restore();
                }
            }
            animator_.tickIfDue();
        }
    }

    // Valid only after a recall has been started, since the outcome is empty before that.
    const RecallOutcome& outcome() const { return *animator_.outcome(); }

    boost::asio::io_context io_; // never run: the test steps the clock and ticks by hand
    ManualClock clock_;
    LinkedSwitcher switcher_;
    // Keeps references to the members above, so it has to be declared after them.
    Animator animator_{io_, clock_, switcher_};
    Clock::TimePoint started_ = clock_.now();
};

TEST_F(RecallOverALink, IsHeldAcrossALostLinkForTenSecondsAfterTheTransition) {
    // Each case pins the moment of decision between two times: the recall must still be running at
    // stillRunningAt and have its final state by decidedBy. Apart from the steady link they lie
    // one 20 ms frame apart.
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> cutAt, backAt;
        bool applies;
        std::chrono::milliseconds stillRunningAt, decidedBy;
        RecallState state;
        std::vector<std::string> warnings;
        std::optional<std::string> error;
    };
    // The transition ends at 1000 ms, so the limits fall at 4000 ms with a steady link and at
    // 11,000 ms after a loss. A link back at 10,980 ms is thus one frame inside the limit, and one
    // back at 11,500 ms comes after the recall has failed.
    const std::vector<Case> cases{
        {"a steady link", {}, {}, true, 0ms, 1000ms, RecallState::Completed, {}, {}},
        {"the link back before the transition's end",
         300ms,
         700ms,
         true,
         980ms,
         1000ms,
         RecallState::Completed,
         {kReconnected},
         {}},
        {"the cable out for 2.5 s from 0.3 s",
         300ms,
         2800ms,
         true,
         2780ms,
         2800ms,
         RecallState::Completed,
         {kReconnected},
         {}},
        {"the link back just within the hold",
         300ms,
         10'980ms,
         true,
         10'960ms,
         10'980ms,
         RecallState::Completed,
         {kReconnected},
         {}},
        {"the link never back",
         300ms,
         {},
         true,
         10'980ms,
         11'000ms,
         RecallState::Failed,
         {},
         "The switcher is not answering; the connection to the switcher was lost during the recall, and the "
         "recall gave up 10 seconds after the transition ended"},
        {"the link back too late",
         300ms,
         11'500ms,
         true,
         10'980ms,
         11'000ms,
         RecallState::Failed,
         {},
         "The switcher is not answering; the connection to the switcher was lost during the recall, and the "
         "recall gave up 10 seconds after the transition ended"},
        // With the link there all along, the switcher has had its chance: 3 s, as without a loss.
        {"a switcher that ignores the frames",
         {},
         {},
         false,
         3980ms,
         4000ms,
         RecallState::Failed,
         {},
         "The switcher has not confirmed box 0 (x); the recall gave up 3 seconds after the transition ended"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The clock and the switcher are assigned new values instead of being replaced, so the
        // references inside the animator stay valid from case to case.
        clock_ = ManualClock();
        started_ = clock_.now();
        switcher_ = LinkedSwitcher();
        // Set after the switcher's reset, which would turn it back to true.
        switcher_.applies = test.applies;
        startRecall();
        runTo(test.stillRunningAt, test.cutAt, test.backAt);
        EXPECT_EQ(outcome().state, RecallState::Running);
        // The hold begins when the transition ends, so a case looked at before 1000 ms has nothing
        // held yet.
        EXPECT_TRUE(test.stillRunningAt < 1000ms || switcher_.holding()) << "the target is held meanwhile";
        runTo(test.decidedBy, test.cutAt, test.backAt);
        EXPECT_EQ(outcome().state, test.state);
        EXPECT_EQ(outcome().warnings, test.warnings);
        EXPECT_EQ(outcome().error, test.error);
        EXPECT_FALSE(switcher_.holding()) << "nothing is held once the recall is decided";
        // After a failure the boxes may stand anywhere on the way, so the final position is
        // checked for completed recalls alone.
        if (test.state == RecallState::Completed) {
            EXPECT_EQ(switcher_.shown().boxes[0].x, 800) << "the switcher is at the final values";
        }
    }
}

TEST_F(RecallOverALink, ANewerRecallOrADisconnectionEndsTheHold) {
    startRecall();
    // No time is given for the link to return, so it stays down. At 6000 ms the recall has 5 of
    // its 10 seconds left.
    runTo(6000ms, 300ms);
    ASSERT_TRUE(switcher_.holding()) << "still held 5 s after the transition's end";
    animator_.stop();
    EXPECT_EQ(outcome().state, RecallState::Failed);
    EXPECT_EQ(outcome().error,
              "The recall was stopped before the switcher confirmed it: the connection to the "
              "switcher was closed or replaced");
    EXPECT_FALSE(switcher_.holding());

    // A newer recall, while the link is still down, holds its own target and no other.
    const Json back{{"superSource", {{"id", 0}, {"boxes", Json::array({boxToJson(box(0, true, 1, -800))})}}},
                    {"motion", {{"masterDurationMs", 0}, {"boxes", Json::array()}}}};
    // With a master duration of 0 the first frame is also the last, so the new target is held as
    // soon as start returns. The loss came before this start and is not counted against it, which
    // leaves 3 seconds, until 9000 ms.
    animator_.start(planRecall(*switcher_.readSuperSource(0), readRecallRequest(back).value()), 50);
    // Without cut and return times runTo leaves the link as it is, so it is still down here.
    runTo(6500ms);
    // The switcher takes what is held at this moment. The next tick, at 6520 ms, finds it
    // confirmed.
    switcher_.restore();
    runTo(6600ms);
    EXPECT_EQ(outcome().state, RecallState::Completed);
    // 800 here would mean that the stopped recall's target had still been held.
    EXPECT_EQ(switcher_.shown().boxes[0].x, -800);
}

} // namespace
} // namespace orbitcast
