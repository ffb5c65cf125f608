// What the switcher's thread wakes up for: the network switcher and the recall animation say when they next
// want to run and do what is due then, and the driver on that thread owns the one timer that wakes them.
#pragma once

#include "switcher/clock.hpp"

#include <optional>
#include <string>

namespace orbitcast {

class Ticking {
public:
    virtual ~Ticking() = default;
    /// When something is next due; none while nothing is.
    virtual std::optional<Clock::TimePoint> nextWakeAt() const = 0;
    /// Does what is due at `now` and nothing else: a wake-up may come early or late, or twice.
    virtual void tick(Clock::TimePoint now) = 0;
    /// Starts over after an error escaped a handler on the switcher's thread, `what` saying which.
    virtual void reset(Clock::TimePoint now, const std::string& what) = 0;
};

} // namespace orbitcast
