// Files in a store's directory that are not regular files: FIFOs that would hold a reader up forever.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orbitcast::testing {

inline void makeFifo(const std::filesystem::path& path) {
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

/// Runs `run`, which is to return at once. Should it wait on one of `fifos` instead, a writer comes and
/// goes on each so that it can end, and the test fails.
inline void returnsAtOnce(const std::function<void()>& run, const std::vector<std::filesystem::path>& fifos) {
    std::promise<void> done;
    auto returned = done.get_future();
    std::thread runner([&] {
        run();
        done.set_value();
    });
    if (returned.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "it waited on a FIFO";
        while (returned.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            for (const auto& fifo : fifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
    }
    runner.join();
}

} // namespace orbitcast::testing
