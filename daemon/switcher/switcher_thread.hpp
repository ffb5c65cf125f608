// The switcher side of the daemon (the switcher, its session and the recall animation) on a thread of its
// own, so that frames keep their schedule whatever the HTTP side is doing: reading a large list, parsing a
// large body, waiting for a disk. Everything on that side is touched only on this thread.
#pragma once

#include "asio.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace orbitcast {

class SwitcherThread {
public:
    SwitcherThread() : work_(boost::asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
    ~SwitcherThread() { stop(); }
    SwitcherThread(const SwitcherThread&) = delete;
    SwitcherThread& operator=(const SwitcherThread&) = delete;

    boost::asio::io_context& io() { return io_; }

    /// Runs `work` on the switcher's thread and returns its result (or throws what it threw); the caller
    /// waits, which costs microseconds: the switcher's own handlers are short.
    template <typename Work> std::invoke_result_t<Work&> call(Work&& work) {
        if (std::this_thread::get_id() == thread_.get_id()) {
            return work();
        }
        std::packaged_task<std::invoke_result_t<Work&>()> task(std::forward<Work>(work));
        auto result = task.get_future();
        boost::asio::post(io_, [&task] { task(); });
        return result.get();
    }

    /// Ends the thread; handlers still queued are dropped.
    void stop() {
        if (thread_.joinable()) {
            work_.reset();
            io_.stop();
            thread_.join();
        }
    }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

} // namespace orbitcast
