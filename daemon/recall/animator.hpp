// Plays a recall on the switcher: one frame per tick of the frame rate, then waits until the switcher has
// confirmed what was recalled, on the switcher's event loop.
#pragma once

#include "asio.hpp"
#include "recall/planning.hpp"
#include "switcher/clock.hpp"

#include <functional>
#include <optional>

namespace orbitcast {

/// How long after the transition's end the switcher may take to confirm the recalled boxes.
inline constexpr std::chrono::seconds kConfirmationLimit{3};
/// The same when the link to the switcher was lost during the recall: its target is held until the link
/// is back, and finished then.
inline constexpr std::chrono::seconds kReconnectLimit{10};

enum class RecallState { Running, Completed, Failed };

/// The latest recall: running until the switcher has confirmed every recalled box (completed), or until it
/// has not done so kConfirmationLimit (kReconnectLimit after a lost link) after the transition's end
/// (failed, with the cause).
struct RecallOutcome {
    Json presetId; // text or null, as the recall was asked for
    RecallState state = RecallState::Running;
    std::string startedAt;
    std::optional<std::string> finishedAt;
    std::optional<std::string> error;
    /// What the switcher cannot show of the recall, and whether it was finished only after a reconnect.
    std::vector<std::string> warnings;
};

/// {"presetId", "state", "startedAt", "finishedAt", "error", "warnings"}; null before the first recall.
Json recallOutcomeJson(const std::optional<RecallOutcome>& outcome);

class Animator {
public:
    Animator(boost::asio::io_context& io, const Clock& clock, Switcher& switcher);

    /// Replaces any running recall; the first frame is shown at once.
    void start(RecallPlan plan, double frameRateHz, Json presetId = nullptr);

    /// Shows the frame of this instant, the end of the transition when its time has passed, and then
    /// checks whether the switcher has confirmed the recalled boxes.
    void tick();

    /// Ticks if a frame or a check is due.
    void tickIfDue();

    /// Brings the switcher to this instant between ticks, so readers see the boxes as they are now.
    void catchUp();

    /// Ends the recall (the switcher is being replaced): one that has not been confirmed has failed.
    void stop();
    /// Whether the transition is still being played.
    bool running() const { return running_.has_value(); }

    /// When the next frame is due, while the transition is played.
    std::optional<Clock::TimePoint> nextFrameAt() const;

    const std::optional<RecallOutcome>& outcome() const { return outcome_; }

    /// Called for every frame shown, with the time it was shown and the grid point it was due at (the
    /// tick-jitter measurement listens here).
    std::function<void(Clock::TimePoint shownAt, Clock::TimePoint dueAt)> onFrame;

private:
    struct Running {
        RecallPlan plan;
        Clock::TimePoint startedAt;
        Clock::Duration frameInterval;
        long long frame = 0; // index of the next frame on the grid startedAt + frame * frameInterval
    };
    struct Confirming {
        SuperSourceTargets targets;
        Clock::TimePoint transitionEnd;
        Clock::Duration checkInterval;
        Clock::TimePoint nextCheckAt;
    };

    void show(Clock::TimePoint now);
    void check(Clock::TimePoint now);
    void finish(RecallState state, std::optional<std::string> error);
    std::optional<Clock::TimePoint> nextWakeAt() const;
    void schedule();

    const Clock& clock_;
    Switcher& switcher_;
    boost::asio::steady_timer timer_;
    std::optional<Running> running_;
    std::optional<Confirming> confirming_;
    std::optional<RecallOutcome> outcome_;
    std::uint64_t linkLossesAtStart_ = 0; // a recall that sees more has lived through a reconnect
    unsigned long generation_ = 0;        // wake-ups scheduled for an earlier recall are dropped
};

} // namespace orbitcast
