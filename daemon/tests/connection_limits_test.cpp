// The real daemon under pressure from clients that hold connections: idle ones beyond its descriptors, and
// ones that ask for large answers and never read them. A request from someone else is still answered.
#include "testing/boxes.hpp"
#include "testing/daemon_process.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

namespace orbitcast::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// A number from the daemon's /proc/<pid>/<file> after `label`, or -1.
long long procNumber(pid_t pid, const std::string& file, const std::regex& label) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_search(line, match, label)) {
            return std::stoll(match[1]);
        }
    }
    return -1;
}

// A client that will not read: its receive buffer is as small as the system allows.
int connectNotReading(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int smallest = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits until `fd` has something to read, or was closed; false after `limit`.
bool waitReadable(int fd, milliseconds limit) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, static_cast<int>(limit.count())) > 0;
}

// Whether the daemon has closed the connection (with or without bytes still unread here).
bool closedByDaemon(int fd) {
    pollfd waiting{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
}

class ConnectionLimits : public ::testing::Test {
protected:
    void start(std::map<std::string, std::string> environment, std::optional<OpenFileLimit> openFileLimit) {
        daemon_ = std::make_unique<DaemonProcess>(DaemonOptions{
            .presetDirectory = dir_.path() / "presets",
            .settingsPath = dir_.path() / "settings.json",
            .port = freePort(),
            .extraEnvironment = std::move(environment),
            .pipeOutput = false,
            .openFileLimit = openFileLimit,
        });
        ASSERT_TRUE(daemon_->waitUntilListening());
    }

    std::uint16_t port() const { return daemon_->port(); }

    ~ConnectionLimits() override {
        for (const int fd : held_) {
            ::close(fd);
        }
    }

    TempDir dir_;
    std::unique_ptr<DaemonProcess> daemon_;
    std::vector<int> held_;
};

TEST_F(ConnectionLimits, IdleConnectionsBeyondTheDescriptorLimitDoNotShutOutARequest) {
    start({}, OpenFileLimit{.soft = 128, .hard = 256});
    EXPECT_EQ(procNumber(daemon_->pid(), "limits", std::regex(R"(^Max open files\s+(\d+))")), 256)
        << "the soft limit is raised to the hard one";

    // More idle connections than the daemon has descriptors; the kernel completes them all.
    for (int i = 0; i < 320; ++i) {
        const int fd = connectTo(port());
        ASSERT_GE(fd, 0) << i;
        held_.push_back(fd);
    }
    const auto started = Clock::now();
    EXPECT_EQ(get(port(), "/api/v1/status").status, 200);
    // Without room made, it waits for idle connections to time out (15 s).
    // Blocked behind the stalled readers, it would wait for their 120 s timeout; the bound is loose so that a
    // sanitizer build on a busy machine makes it.
    EXPECT_LT(Clock::now() - started, seconds(30));
    // The connection idle longest made room.
    EXPECT_TRUE(readUntilClosed(held_.front(), seconds(5)).has_value());
}

TEST_F(ConnectionLimits, ReadersThatDoNotReadAreClosedBeforeTheirAnswersFillTheMemory) {
    // Closures are the limit's doing, not the request timeout's; AddressSanitizer's quarantine, which would
    // keep freed answers in the resident memory measured here, is off.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    start({{"ORBITCAST_REQUEST_TIMEOUT_MS", "120000"},
           {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=0"}},
          std::nullopt);

    // A list of about 20 MB: 1,600 presets with long names, copies of one made through the API.
    const HttpResponse created = sendJson(
        port(), "POST", "/api/v1/presets",
        Json{{"name", std::string(std::size_t{12} * 1024, 'n')}, {"superSource", layoutJson(quadBoxes())}});
    ASSERT_EQ(created.status, 201) << created.body;
    Json copy = created.json();
    for (int i = 1; i < 1600; ++i) {
        char id[37];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", i, i);
        copy["id"] = id;
        writeFile(dir_.path() / "presets" / (std::string(id) + ".json"), copy.dump());
    }
    // The first listing reads the 1,599 new files: on a busy machine that may take longer than a usual
    // answer.
    const auto wholeList = [this] {
        return send(port(),
                    HttpRequest{.target = "/api/v1/presets", .answerLimit = std::chrono::seconds(120)});
    };
    const HttpResponse list = wholeList();
    ASSERT_EQ(list.json().size(), 1600u);
    ASSERT_GT(list.body.size(), 20'000'000u);
    const long long baselineKiB = procNumber(daemon_->pid(), "status", std::regex(R"(^VmRSS:\s+(\d+) kB)"));

    // 40 answers of 20 MB, 800 MB, wait for readers that do not read.
    const std::string request = "GET /api/v1/presets HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                                "\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 40; ++i) {
        const int fd = connectNotReading(port());
        ASSERT_GE(fd, 0);
        writeAll(fd, request);
        held_.push_back(fd);
        // Each answer has begun before the next request: the daemon sees them in this order.
        ASSERT_TRUE(waitReadable(fd, seconds(20))) << i;
    }

    const auto started = Clock::now();
    EXPECT_EQ(get(port(), "/api/v1/status").status, 200);
    // Blocked behind the stalled readers, it would wait for their 120 s timeout; the bound is loose so that a
    // sanitizer build on a busy machine makes it.
    EXPECT_LT(Clock::now() - started, seconds(30));
    EXPECT_EQ(wholeList().body, list.body) << "a reader gets the whole list";

    const long long peakKiB = procNumber(daemon_->pid(), "status", std::regex(R"(^VmHWM:\s+(\d+) kB)"));
    // 256 MiB of unsent answers, the lists being built and read, and their strings' spare capacity; over
    // 800 MB without the limit.
    EXPECT_LT(peakKiB - baselineKiB, 500 * 1024)
        << "peak " << peakKiB << " kB, from " << baselineKiB << " kB";

    EXPECT_TRUE(closedByDaemon(held_.front())) << "the reader that waited longest was closed";
    const int newest = held_.back();
    EXPECT_FALSE(closedByDaemon(newest));
    const int reading = 1 << 20;
    ::setsockopt(newest, SOL_SOCKET, SO_RCVBUF, &reading, sizeof reading);
    const auto answer = readUntilClosed(newest, seconds(30));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(parseResponse(*answer).body, list.body) << "a reader that reads at last gets its whole answer";
}

} // namespace
} // namespace orbitcast::testing
