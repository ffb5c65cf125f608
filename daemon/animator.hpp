// Plays a recall on the switcher: one frame per tick of the frame rate, on the daemon's event loop.
#pragma once

#include "asio.hpp"
#include "clock.hpp"
#include "recall.hpp"

#include <functional>
#include <optional>

namespace orbitcast {

class Animator {
public:
    Animator(boost::asio::io_context& io, const Clock& clock, Switcher& switcher);

    /// Replaces any running recall; the first frame is shown at once.
    void start(RecallPlan plan, double frameRateHz);

    /// Shows the frame of this instant; the end of the recall when its time has passed.
    void tick();

    /// Shows the next frame if it is due. Request handlers call this first, so that a frame waits for at
    /// most one request instead of a whole batch of ready connections.
    void tickIfDue();

    /// Brings the switcher to this instant between ticks, so readers see the boxes as they are now.
    void catchUp();

    void stop();
    bool running() const { return running_.has_value(); }

    /// When the next frame is due, while a recall runs.
    std::optional<Clock::TimePoint> nextFrameAt() const;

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

    void show(Clock::TimePoint now);
    void schedule();

    const Clock& clock_;
    Switcher& switcher_;
    boost::asio::steady_timer timer_;
    std::optional<Running> running_;
    unsigned long generation_ = 0; // frames scheduled for an earlier recall are dropped
};

} // namespace orbitcast
