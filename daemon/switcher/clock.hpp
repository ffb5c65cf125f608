// The sense of time of the switcher's side (the session's timeouts, the resends, the animation): the steady
// clock in the daemon, a clock stepped by hand in tests.
#pragma once

#include <chrono>

namespace orbitcast {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

class ManualClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    void advance(std::chrono::steady_clock::duration step) { now_ += step; }

private:
    TimePoint now_{std::chrono::hours(1)};
};

} // namespace orbitcast
