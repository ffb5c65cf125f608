// The real daemon while it reads a large preset directory at start-up, with nothing but the preset files (no
// index): what needs no preset is answered meanwhile.
#include "testing/boxes.hpp"
#include "testing/daemon_process.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace orbitcast::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr int kPresets = 10'000;

bool readable(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

TEST(StartUp, RequestsThatNeedNoPresetsAreAnsweredWhileThePresetsAreRead) {
    TempDir dir;
    const DaemonOptions options{.presetDirectory = dir.path() / "presets",
                                .settingsPath = dir.path() / "settings.json",
                                .port = freePort()};
    Json record;
    {
        DaemonProcess first(options);
        ASSERT_TRUE(first.waitUntilListening());
        const HttpResponse created =
            sendJson(first.port(), "POST", "/api/v1/presets",
                     Json{{"name", "Copied"}, {"superSource", layoutJson(quadBoxes())}});
        ASSERT_EQ(created.status, 201) << created.body;
        record = created.json();
    }
    for (int i = 1; i < kPresets; ++i) {
        char id[37];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", i, i);
        record["id"] = id;
        writeFile(options.presetDirectory / (std::string(id) + ".json"), record.dump());
    }
    std::filesystem::remove(options.presetDirectory / "presets.index");

    DaemonProcess daemon(options);
    ASSERT_TRUE(daemon.waitUntilListening());
    // A listing comes first and waits for the presets; it must not hold up what comes after it.
    const int listing = connectTo(daemon.port());
    ASSERT_GE(listing, 0);
    writeAll(listing, "GET /api/v1/presets HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(daemon.port()) +
                          "\r\nConnection: close\r\n\r\n");
    std::this_thread::sleep_for(milliseconds(200)); // so that the daemon has taken the listing first

    for (const std::string target : {"/api/v1/status", "/api/v1/settings", "/api/v1/state"}) {
        const auto started = Clock::now();
        EXPECT_EQ(get(daemon.port(), target).status, 200) << target;
        // Waiting for the presets takes seconds; the bound is loose so that a sanitizer build on a busy
        // machine makes it.
        EXPECT_LT(Clock::now() - started, seconds(1)) << target;
    }
    EXPECT_FALSE(readable(listing)) << "the presets are still being read";

    const auto answer = readUntilClosed(listing, seconds(60));
    ::close(listing);
    ASSERT_TRUE(answer.has_value());
    const HttpResponse list = parseResponse(*answer);
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.json().size(), std::size_t{kPresets}) << "the waiting listing holds every preset";
}

} // namespace
} // namespace orbitcast::testing
