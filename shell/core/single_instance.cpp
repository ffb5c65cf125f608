#include "single_instance.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace orbitcast {
namespace {

constexpr std::string_view kRaiseRequest = "raise\n";
constexpr std::string_view kRaisedAnswer = "raised\n";
constexpr std::chrono::milliseconds kRetryPause{50};
// A connection that sends nothing in this time is dropped, so that it cannot hold up the window.
constexpr int kRequestReadMs = 1000;

std::string systemError(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::expected<sockaddr_un, std::string> socketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) {
        return std::unexpected("the path " + path.string() + " is too long for a socket");
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

// Reads up to `limit` bytes until a line ends, the peer closes, or `timeoutMs` passes.
std::string readLine(int fd, std::size_t limit, int timeoutMs) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.size() < limit && !text.ends_with('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char chunk[64];
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, limit - text.size()));
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::expected<int, std::string> listenAt(const sockaddr_un& address) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return std::unexpected(systemError("cannot make the instance socket"));
    }
    // The lock is ours, so a socket file left here is one a crashed instance left.
    unlink(address.sun_path);
    // Only this user may ask: the socket's mode is set before anyone can connect to it.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(address.sun_path, 0600) != 0 || listen(fd, 8) != 0) {
        std::string error = systemError(std::string("cannot listen at ") + address.sun_path);
        close(fd);
        return std::unexpected(std::move(error));
    }
    return fd;
}

// One attempt to reach the first instance, which succeeds once it says it raised its window.
std::expected<void, std::string> askToRaise(const sockaddr_un& address, std::chrono::milliseconds wait) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::unexpected(systemError("cannot make a socket"));
    }
    std::expected<void, std::string> result;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        result = std::unexpected(systemError("cannot reach it"));
    } else if (!writeAll(fd, kRaiseRequest)) {
        result = std::unexpected(systemError("cannot ask it"));
    } else if (readLine(fd, kRaisedAnswer.size(), static_cast<int>(wait.count())) != kRaisedAnswer) {
        result = std::unexpected("it did not answer");
    }
    close(fd);
    return result;
}

} // namespace

PrimaryInstance::PrimaryInstance(PrimaryInstance&& other) noexcept
    : lockFd_(std::exchange(other.lockFd_, -1)), listenFd_(std::exchange(other.listenFd_, -1)) {}

PrimaryInstance& PrimaryInstance::operator=(PrimaryInstance&& other) noexcept {
    std::swap(lockFd_, other.lockFd_);
    std::swap(listenFd_, other.listenFd_);
    return *this;
}

PrimaryInstance::~PrimaryInstance() {
    if (listenFd_ >= 0) {
        close(listenFd_);
    }
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
}

bool PrimaryInstance::answerRequest() const {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool raise = readLine(fd, kRaiseRequest.size(), kRequestReadMs) == kRaiseRequest;
    if (raise) {
        (void)writeAll(fd, kRaisedAnswer);
    }
    close(fd);
    return raise;
}

std::expected<std::variant<PrimaryInstance, RaisedOther>, InstanceClaimFailure>
claimInstance(const std::filesystem::path& dataDir, std::chrono::milliseconds answerWait) {
    const auto unguarded = [](std::string message) {
        return std::unexpected(InstanceClaimFailure{.anotherRuns = false, .message = std::move(message)});
    };
    const auto address = socketAddress(dataDir / "instance.socket");
    if (!address) {
        return unguarded(address.error());
    }
    const auto lockPath = dataDir / "instance.lock";
    const int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        return unguarded(systemError("cannot open " + lockPath.string()));
    }
    const auto deadline = std::chrono::steady_clock::now() + answerWait;
    std::string lastError;
    // The first instance may be between taking the lock and listening, or just ending: ask again until the
    // lock is free or it answers.
    for (;;) {
        if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            auto listening = listenAt(*address);
            if (!listening) {
                close(lockFd);
                return unguarded(listening.error());
            }
            return PrimaryInstance(lockFd, *listening);
        }
        if (errno != EWOULDBLOCK) {
            std::string error = systemError("cannot lock " + lockPath.string());
            close(lockFd);
            return unguarded(std::move(error));
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        auto asked = askToRaise(*address, std::max(left, std::chrono::milliseconds(1)));
        if (asked) {
            close(lockFd);
            return RaisedOther{};
        }
        lastError = asked.error();
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    close(lockFd);
    return std::unexpected(InstanceClaimFailure{
        .anotherRuns = true,
        .message = "Orbitcast is already running with the data directory " + dataDir.string() +
                   ", but it did not raise its window: " + lastError});
}

} // namespace orbitcast
