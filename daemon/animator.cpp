/*
 * Plays a recall by asking the plan for the poses at the elapsed time and sending them to the
 * switcher. start() runs the first tick itself; a tick shows, reports and then sets the timer,
 * whose handler comes back through tickIfDue(). A finished plan makes show() call stop(), so
 * running_ must be tested again after it.
 */
#include "animator.hpp"

#include <cmath>

namespace orbitcast {

Animator::Animator(boost::asio::io_context& io, const Clock& clock, Switcher& switcher)
    : clock_(clock), switcher_(switcher), timer_(io) {}

void Animator::start(RecallPlan plan, double frameRateHz) {
    // The rate must be positive and the interval must not truncate to zero, since tick() divides
    // by it.
    const auto interval =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(1.0 / frameRateHz));
    running_ = Running{std::move(plan), clock_.now(), interval, 0};
    ++generation_;
    tick();
}

void Animator::tick() {
    if (!running_) {
        return;
    }
    const auto now = clock_.now();
    // Read before show(), which clears running_ when the recall ends.
    const auto dueAt = *nextFrameAt();
    show(now);
    if (onFrame) {
        onFrame(now, dueAt);
    }
    if (!running_) {
        return;
    }
    // The next frame is the first grid point after now: a late tick skips frames instead of drifting.
    const auto elapsed = now - running_->startedAt;
    // With 20 ms frames and 47 ms elapsed this is 2 + 1, so the next frame is due at 60 ms.
    running_->frame = elapsed / running_->frameInterval + 1;
    schedule();
}

void Animator::tickIfDue() {
    if (running_ && clock_.now() >= *nextFrameAt()) {
        tick();
    }
}

void Animator::catchUp() {
    if (running_) {
        show(clock_.now());
    }
}

void Animator::stop() {
    running_.reset();
    // cancel() cannot take back a handler that is already queued; the changed generation makes it
    // do nothing.
    ++generation_;
    timer_.cancel();
}

std::optional<Clock::TimePoint> Animator::nextFrameAt() const {
    if (!running_) {
        return std::nullopt;
    }
    return running_->startedAt + running_->frame * running_->frameInterval;
}

void Animator::show(Clock::TimePoint now) {
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - running_->startedAt).count();
    switcher_.setSuperSource(posesAt(running_->plan, elapsedMs));
    if (finishedAt(running_->plan, elapsedMs)) {
        stop();
    }
}

void Animator::schedule() {
    timer_.expires_at(*nextFrameAt());
    timer_.async_wait([this, generation = generation_](const boost::system::error_code& error) {
        // A request handler may have shown this frame already and set the timer for the next one.
        if (!error && generation == generation_) {
            tickIfDue();
        }
    });
}

} // namespace orbitcast
