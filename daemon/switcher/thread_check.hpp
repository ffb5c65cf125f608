// The switcher's side is touched only on its own thread; debug and sanitizer builds check it where it
// matters, Release builds compile the check away.
#pragma once

#include <cassert>

namespace orbitcast {

/// Whether the caller runs on the switcher's thread (or in a test that plays it, see PlaysSwitcherThread).
bool onSwitcherThread();

inline void assertSwitcherThread() {
    assert(onSwitcherThread() && "the switcher's side is touched only on its own thread");
}

/// Marks the calling thread as the switcher's while it lives.
class PlaysSwitcherThread {
public:
    PlaysSwitcherThread();
    ~PlaysSwitcherThread();
    PlaysSwitcherThread(const PlaysSwitcherThread&) = delete;
    PlaysSwitcherThread& operator=(const PlaysSwitcherThread&) = delete;

private:
    bool before_;
};

} // namespace orbitcast
