// How the real daemon starts and stops: signals, closed output pipes, a port already in use.
#include "testing/daemon_process.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace orbitcast::testing {
namespace {

DaemonOptions optionsIn(const TempDir& dir, std::uint16_t port, bool pipeOutput) {
    return DaemonOptions{.presetDirectory = dir.path() / "presets",
                         .settingsPath = dir.path() / "settings.json",
                         .port = port,
                         .extraEnvironment = {},
                         .pipeOutput = pipeOutput};
}

TEST(Lifetime, SigintAndSigtermEndTheDaemonWithStatusZero) {
    for (const int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        DaemonProcess daemon(optionsIn(dir, freePort(), false));
        ASSERT_TRUE(daemon.waitUntilListening());
        // End of standard input (closed at start) did not stop it.
        EXPECT_EQ(get(daemon.port(), "/api/v1/status").status, 200);
        EXPECT_EQ(daemon.stop(signal), 0) << strsignal(signal);
    }
}

TEST(Lifetime, KeepsServingAfterItsOutputLosesItsReader) {
    TempDir dir;
    DaemonProcess daemon(optionsIn(dir, freePort(), true));
    ASSERT_TRUE(daemon.waitUntilListening());
    daemon.closeOutputReaders();
    // A broken preset file makes the daemon write to standard error, which now has no reader.
    std::filesystem::create_directories(dir.path() / "presets");
    std::ofstream(dir.path() / "presets" / "0b0e6f3c-1111-4aaa-8bbb-123456789abc.json") << "{";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(get(daemon.port(), "/api/v1/presets").status, 200);
    }
    EXPECT_EQ(get(daemon.port(), "/api/v1/status").status, 200);
    EXPECT_EQ(daemon.stop(SIGTERM), 0);
}

TEST(Lifetime, ASecondDaemonOnTheSamePortExitsWithStatusThree) {
    TempDir dir;
    const std::uint16_t port = freePort();
    DaemonProcess first(optionsIn(dir, port, false));
    ASSERT_TRUE(first.waitUntilListening());

    DaemonProcess second(optionsIn(dir, port, true));
    // It exits as soon as it finds the port taken; the limit only ends a hung run.
    const auto status = second.waitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "still running after 20 s";
    EXPECT_EQ(*status, 3);
    EXPECT_EQ(second.readStandardErrorToEnd(),
              "orbitcast-daemon: port " + std::to_string(port) +
                  " on 127.0.0.1 is already in use; is another orbitcast-daemon "
                  "running?\n");
    EXPECT_EQ(get(port, "/api/v1/status").status, 200);
    EXPECT_EQ(first.stop(SIGTERM), 0);
}

TEST(Lifetime, BadSettingsInTheEnvironmentAreRefused) {
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
        {{{"ORBITCAST_PORT", "0"}}, "ORBITCAST_PORT must be a whole number from 1 to 65535, not \"0\""},
        {{{"ORBITCAST_DEV_ORIGINS", "yes"}},
         "ORBITCAST_DEV_ORIGINS must be 1 (trust the development server's origins) or 0, not \"yes\""},
    };
    for (const auto& [environment, message] : cases) {
        TempDir dir;
        DaemonOptions options = optionsIn(dir, freePort(), true);
        options.extraEnvironment = environment;
        DaemonProcess daemon(options);
        EXPECT_EQ(daemon.waitForExit(std::chrono::seconds(5)), 2) << message;
        EXPECT_EQ(daemon.readStandardErrorToEnd(), "orbitcast-daemon: " + message + "\n");
    }
}

} // namespace
} // namespace orbitcast::testing
