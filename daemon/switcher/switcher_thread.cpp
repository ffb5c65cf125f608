/*
 * Runs the switcher's event loop on its own thread and keeps a per-thread flag that tells whether
 * the caller is on it. PlaysSwitcherThread sets the flag and puts the earlier value back at its
 * end, so it can be nested.
 */
#include "switcher/switcher_thread.hpp"

#include "switcher/thread_check.hpp"

#include <cstdio>
#include <exception>
#include <string>

namespace orbitcast {

namespace {

thread_local bool onTheSwitcherThread = false;

} // namespace

bool onSwitcherThread() {
    return onTheSwitcherThread;
}

PlaysSwitcherThread::PlaysSwitcherThread() : before_(onTheSwitcherThread) {
    onTheSwitcherThread = true;
}

PlaysSwitcherThread::~PlaysSwitcherThread() {
    onTheSwitcherThread = before_;
}

SwitcherThread::SwitcherThread(const Clock& clock)
    : work_(boost::asio::make_work_guard(io_)), driver_(io_, clock), thread_([this] { run(); }) {}

void SwitcherThread::run() {
    const PlaysSwitcherThread playing;
    for (;;) {
        std::string what;
        try {
            // run() returns normally once the context is stopped or has no work left. A throwing
            // handler leaves the context unstopped, so the loop can call run() again without
            // restart().
            io_.run();
            return;
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
            what = "an unknown error";
        }
        // A show goes on: one bad datagram or timer must not end the daemon.
        const std::string line = "orbitcast-daemon: the switcher's thread caught an error (" + what +
                                 "); the session with the switcher is being reset\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        driver_.reset(what);
    }
}

} // namespace orbitcast
