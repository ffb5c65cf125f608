// Whose daemon it is: only its own user may use it, and its status says which daemon it is.
#include "testing/daemon_process.hpp"

#include <array>
#include <csignal>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbitcast::testing {
namespace {

// Starts the real daemon in a directory and on a port of its own for each test, then checks whom
// it serves, what its status reports and how it ends when asked over HTTP. Requests of another
// user come from a forked child that gives up root for uid 65534; its answer returns to the test
// through a pipe. The requests of the daemon's own user are sent from the test process itself, so
// both kinds can be compared against one running daemon.
constexpr unsigned kNobody = 65534;

DaemonOptions optionsIn(const TempDir& dir) {
    return DaemonOptions{.presetDirectory = dir.path() / "presets",
                         .settingsPath = dir.path() / "settings.json",
                         .port = freePort()};
}

// The status and body of the answer to `request` sent by a process of another user (status 0: no answer).
std::pair<int, std::string> sendAsOtherUser(std::uint16_t port, const HttpRequest& request) {
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0) {
        return {0, "no pipe"};
    }
    // Dropping root cannot be undone, so a child does it and the test process keeps its rights for
    // the requests that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string report = "0\n";
        // The other user may not write the exchanges' record, and its refusals are this test's to check.
        ::unsetenv("ORBITCAST_API_RECORD");
        // The order matters: once the user id has changed, the process may no longer change its
        // groups. Real, effective and saved ids are all set, so nothing of root is left to return
        // to.
        if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
            ::setresuid(kNobody, kNobody, kNobody) == 0) {
            // An exception must not leave the child's branch, or the child would carry on running
            // the parent's test; it becomes status 0 with the message as the body.
            try {
                const auto answer = send(port, request);
                report = std::to_string(answer.status) + "\n" + answer.body;
            } catch (const std::exception& error) {
                report = "0\n" + std::string(error.what());
            }
        } else {
            report = "0\ncannot become uid 65534";
        }
        // _exit runs no destructors or exit handlers, so the child never cleans up its copies of
        // the parent's daemon and directory objects.
        const bool written =
            ::write(pipe[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string report;
    std::array<char, 4096> buffer{};
    // Reading ends when no write end is open, which is why the parent closed its own first. It
    // reads before waitpid because a child whose report overfills the pipe would block in write
    // and never exit.
    for (ssize_t got = 0; (got = ::read(pipe[0], buffer.data(), buffer.size())) > 0;) {
        report.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    const auto newline = report.find('\n');
    // A report "403\n{...}" splits into 403 and the body. Without a number before the newline,
    // std::stoi would throw, so that case returns status 0 too.
    if (newline == std::string::npos || newline == 0) {
        return {0, report};
    }
    return {std::stoi(report.substr(0, newline)), report.substr(newline + 1)};
}

TEST(Owner, RequestsOfAnotherUserAreRefusedAndChangeNothing) {
    // The child's setgroups and id changes need root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can send a request as another user (uid 65534) here";
    }
    TempDir dir;
    DaemonProcess daemon(optionsIn(dir));
    ASSERT_TRUE(daemon.waitUntilListening());
    const std::string refusal = "{\"error\":\"This Orbitcast belongs to another user of this computer; start "
                                "Orbitcast as that user, or start your own Orbitcast, which listens on a "
                                "port of its own\"}";
    const std::vector<HttpRequest> requests = {
        {.method = "GET", .target = "/api/v1/status"},
        {.method = "GET", .target = "/api/v1/presets"},
        {.method = "POST",
         .target = "/api/v1/presets",
         .body = R"({"name":"Theirs"})",
         .headers = {{"Content-Type", "application/json"}}},
        {.method = "POST", .target = "/api/v1/shutdown"},
        {.method = "OPTIONS",
         .target = "/api/v1/presets",
         .headers = {{"Origin", "orbitcast://localhost"}, {"Access-Control-Request-Method", "POST"}}},
    };
    for (const HttpRequest& request : requests) {
        const auto [status, body] = sendAsOtherUser(daemon.port(), request);
        EXPECT_EQ(status, 403) << request.method << " " << request.target;
        EXPECT_EQ(body, refusal) << request.method << " " << request.target;
    }
    // Its own user is served, and the daemon did not end or store anything.
    EXPECT_EQ(get(daemon.port(), "/api/v1/status").status, 200);
    // The empty list shows that the POST of "Theirs" stored nothing; the status answered just
    // before shows that the refused shutdown ended nothing.
    EXPECT_EQ(get(daemon.port(), "/api/v1/presets").json(), Json::array());
    EXPECT_EQ(daemon.stop(SIGTERM), 0);
}

TEST(Owner, TheStatusNamesTheVersionAndTheAbsoluteDataDirectory) {
    TempDir dir;
    DaemonOptions options = optionsIn(dir);
    // Given relative to the daemon's working directory, reported whole.
    options.presetDirectory = std::filesystem::relative(dir.path() / "presets");
    DaemonProcess daemon(options);
    ASSERT_TRUE(daemon.waitUntilListening());
    const Json status = get(daemon.port(), "/api/v1/status").json();
    EXPECT_EQ(status["version"], ORBITCAST_VERSION);
    EXPECT_EQ(status["dataDir"], (dir.path() / "presets").string());
    EXPECT_EQ(daemon.stop(SIGTERM), 0);
}

TEST(Owner, AskedToEndTheDaemonAnswersThenEndsWithStatusZeroAndFreesItsPort) {
    TempDir dir;
    DaemonProcess daemon(optionsIn(dir));
    ASSERT_TRUE(daemon.waitUntilListening());
    const auto answer = send(daemon.port(), {.method = "POST", .target = "/api/v1/shutdown"});
    EXPECT_EQ(answer.status, 202);
    EXPECT_EQ(answer.body, R"({"ending":true})");
    // No signal is sent here: the exit with status 0 must come from the request alone.
    EXPECT_EQ(daemon.waitForExit(std::chrono::seconds(10)), 0);
    const int connection = connectTo(daemon.port());
    EXPECT_EQ(connection, -1) << "something still listens on the port";
    if (connection >= 0) {
        ::close(connection);
    }
}

} // namespace
} // namespace orbitcast::testing
