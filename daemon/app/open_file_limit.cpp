#include "app/open_file_limit.hpp"

#include <algorithm>
#include <limits>
#include <sys/resource.h>

namespace orbitcast {

namespace {

// Standard streams, the event loop's own descriptors, the signal pipe, the listening and switcher sockets,
// a preset being written and the preset directory being listed, with room to spare.
constexpr std::uint64_t kReservedDescriptors = 64;
constexpr std::size_t kMaxConnections = 1024;

} // namespace

std::uint64_t raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // An unlimited hard limit cannot be the soft one on Linux; what is in force stays then.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max() : limit.rlim_cur;
}

std::size_t connectionLimitFor(std::uint64_t openFileLimit) {
    if (openFileLimit <= 2 * kReservedDescriptors) {
        return static_cast<std::size_t>(std::max<std::uint64_t>(openFileLimit / 2, 1));
    }
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(openFileLimit - kReservedDescriptors, kMaxConnections));
}

} // namespace orbitcast
