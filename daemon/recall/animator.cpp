/*
 * Plays one recall at a time as a small state machine driven by a timer. While a transition runs,
 * each tick sends the poses of that instant to the switcher; the frame at or past its end swaps
 * the running state for a confirming one and has the switcher hold the target. Later ticks ask
 * whether the target is confirmed, until it is or the time limit passes. Either result goes
 * through finish, which releases the hold and completes the outcome. All times come from the
 * injected clock, except the timestamps in the outcome.
 */
#include "recall/animator.hpp"

#include "records/ids_and_times.hpp"

#include <cmath>

namespace orbitcast {

namespace {

// Wall-clock time for the report. It is separate from clock_, so stepping a manual clock does not
// change it.
std::string isoNow() {
    return isoTimestamp(std::chrono::system_clock::now());
}

const char* stateName(RecallState state) {
    switch (state) {
    case RecallState::Running:
        return "running";
    case RecallState::Completed:
        return "completed";
    case RecallState::Failed:
        return "failed";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a state is added.
    return "running";
}

Json optionalText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

const char* const kFinishedAfterReconnect = "The connection to the switcher was lost during the recall: the "
                                            "layout was finished once the daemon had reconnected, so the "
                                            "transition did not play in full";

} // namespace

Json recallOutcomeJson(const std::optional<RecallOutcome>& outcome) {
    if (!outcome) {
        return nullptr;
    }
    Json json = Json::object();
    json["presetId"] = outcome->presetId;
    json["state"] = stateName(outcome->state);
    json["startedAt"] = outcome->startedAt;
    json["finishedAt"] = optionalText(outcome->finishedAt);
    json["error"] = optionalText(outcome->error);
    json["warnings"] = outcome->warnings;
    return json;
}

Animator::Animator(boost::asio::io_context& io, const Clock& clock, Switcher& switcher)
    : clock_(clock), switcher_(switcher), timer_(io) {}

// The frame rate must be above zero, because the interval is its reciprocal: 50 Hz gives 20 ms.
void Animator::start(RecallPlan plan, double frameRateHz, Json presetId) {
    const auto interval =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(1.0 / frameRateHz));
    // The recall this one replaces stops holding its boxes: its outcome no longer matters.
    switcher_.release();
    confirming_.reset();
    // The warnings are copied out of the plan here, before the plan is moved into running_ below.
    outcome_ = RecallOutcome{std::move(presetId), RecallState::Running, isoNow(),
                             std::nullopt,        std::nullopt,         plan.warnings};
    // Losses before this moment belong to earlier recalls; check compares against this count.
    linkLossesAtStart_ = switcher_.linkLosses();
    running_ = Running{std::move(plan), clock_.now(), interval, 0};
    // A wake-up of the previous recall may already be queued and can no longer be cancelled. The
    // new number makes its handler do nothing.
    ++generation_;
    tick();
}

void Animator::tick() {
    const auto now = clock_.now();
    if (running_) {
        // Read before show, which clears running_ on the last frame and with it the grid point.
        const auto dueAt = *nextFrameAt();
        show(now);
        if (onFrame) {
            onFrame(now, dueAt);
        }
        // Tested again because show may have ended the transition. With 20 ms frames and a tick at
        // 47 ms, 47 / 20 + 1 is 3, so the next frame is due at 60 ms.
        if (running_) {
            // The next frame is the first grid point after now: a late tick skips frames instead of drifting.
            running_->frame = (now - running_->startedAt) / running_->frameInterval + 1;
        }
    } else if (confirming_) {
        check(now);
    }
    // Once the recall is decided neither state is set, and the timer is not armed again.
    if (running_ || confirming_) {
        schedule();
    }
}

void Animator::tickIfDue() {
    if (const auto wake = nextWakeAt(); wake && clock_.now() >= *wake) {
        tick();
    }
}

// Neither calls onFrame nor moves the frame index, so the frame grid stays as the last tick left
// it.
void Animator::catchUp() {
    if (running_) {
        show(clock_.now());
    }
}

void Animator::stop() {
    // A recall that was already decided keeps its outcome; one still playing or waiting is marked
    // as failed.
    if (outcome_ && outcome_->state == RecallState::Running) {
        finish(RecallState::Failed,
               "The recall was stopped before the switcher confirmed it: the connection to the switcher was "
               "closed or replaced");
    }
    running_.reset();
    confirming_.reset();
    ++generation_;
    timer_.cancel();
}

std::optional<Clock::TimePoint> Animator::nextFrameAt() const {
    if (!running_) {
        return std::nullopt;
    }
    return running_->startedAt + running_->frame * running_->frameInterval;
}

std::optional<Clock::TimePoint> Animator::nextWakeAt() const {
    if (running_) {
        return nextFrameAt();
    }
    if (confirming_) {
        return confirming_->nextCheckAt;
    }
    return std::nullopt;
}

// Needs running_ to be set. Poses follow from elapsed time and not from the frame index, so a late
// call shows the right place.
void Animator::show(Clock::TimePoint now) {
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - running_->startedAt).count();
    const RecallPlan& plan = running_->plan;
    switcher_.setSuperSource(posesAt(plan, elapsedMs));
    if (!finishedAt(plan, elapsedMs)) {
        return;
    }
    // `plan` refers into running_, so what is needed after the transition is copied out before
    // running_ is reset.
    const SuperSourceTargets targets = plan.recalled;
    // Counted from the start and not from `now`, so a late last frame does not lengthen the time
    // allowed for confirmation.
    const auto transitionEnd =
        running_->startedAt +
        std::chrono::duration_cast<Clock::Duration>(
            std::chrono::duration<double, std::milli>(std::max(plan.masterDurationMs, 0.0)));
    confirming_ = Confirming{targets, transitionEnd, running_->frameInterval, now};
    running_.reset();
    // The hold comes before the check, because a check that decides the recall releases it. The
    // other way round, the hold would outlive the recall.
    switcher_.hold(targets);
    check(now);
}

void Animator::check(Clock::TimePoint now) {
    const Result<void> confirmed = switcher_.confirms(confirming_->targets);
    // A recall that lived through a lost link waits longer: its target goes out again once the link is back.
    const bool reconnected = switcher_.linkLosses() != linkLossesAtStart_;
    // Confirmation is tested before the deadline, so one that is there at the very limit still
    // counts.
    if (confirmed) {
        if (reconnected && outcome_) {
            outcome_->warnings.emplace_back(kFinishedAfterReconnect);
        }
        return finish(RecallState::Completed, std::nullopt);
    }
    const auto limit = reconnected ? kReconnectLimit : kConfirmationLimit;
    // A one-second transition gives up at 4 s, or at 11 s when the link was lost on the way.
    if (now >= confirming_->transitionEnd + limit) {
        return finish(RecallState::Failed,
                      confirmed.error() +
                          (reconnected ? "; the connection to the switcher was lost during the recall, and "
                                         "the recall gave up "
                                       : "; the recall gave up ") +
                          std::to_string(limit.count()) + " seconds after the transition ended");
    }
    confirming_->nextCheckAt = now + confirming_->checkInterval;
}

// Does not touch running_: show has cleared it before a check can get here, and stop clears it
// itself.
void Animator::finish(RecallState state, std::optional<std::string> error) {
    switcher_.release();
    confirming_.reset();
    if (outcome_) {
        outcome_->state = state;
        outcome_->finishedAt = isoNow();
        outcome_->error = std::move(error);
    }
}

// Needs a running or confirming recall, since nextWakeAt is empty otherwise. Setting the expiry
// also cancels a wait still pending, so one wake-up is armed at a time.
void Animator::schedule() {
    timer_.expires_at(*nextWakeAt());
    // The generation is captured by value, so the handler compares the recall it was armed for
    // with the one in place when it fires.
    timer_.async_wait([this, generation = generation_](const boost::system::error_code& error) {
        // A request handler may have shown this frame already and set the timer for the next one.
        if (!error && generation == generation_) {
            tickIfDue();
        }
    });
}

} // namespace orbitcast
