// Measures how far the animation's frames land from their ideal 60 Hz grid during a recall, with the
// daemon's HTTP server in the same process (a load generator may hammer it meanwhile).
// Usage: orbitcast-daemon-tick-bench <port> <data directory> <recall seconds>
#include "api/api.hpp"
#include "asio.hpp"
#include "http/server.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// NOLINTNEXTLINE(bugprone-exception-escape): a start that fails this way ends with the message
int main(int argc, char** argv) {
    using namespace orbitcast;
    using namespace std::chrono;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <port> <data directory> <recall seconds>\n", argv[0]);
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const std::string directory = argv[2];
    const double seconds = std::atof(argv[3]);
    constexpr double frameRateHz = 60;

    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), port},
                                            /*reuse_address=*/true);
    SteadyClock clock;
    SwitcherThread switcherThread;
    switcher::ActiveSwitcher switcher(switcherThread.io(), clock, 9910);
    Animator animator(switcherThread.io(), clock, switcher);
    PresetStore presets(directory + "/presets", [](const std::string&) {});
    SettingsStore settings(directory + "/settings.json", [](const std::string&) {});
    Api api(DaemonParts{io, switcherThread, switcher, presets, settings, animator, AccessRules{port},
                        milliseconds(5000)});
    HttpServer server(io, std::move(acceptor), api, milliseconds(15000), ConnectionLimits{});
    server.start();

    std::vector<double> lateness; // microseconds after the grid point each frame was due at; switcher thread
    animator.onFrame = [&](Clock::TimePoint shownAt, Clock::TimePoint dueAt) {
        lateness.push_back(duration<double, std::micro>(shownAt - dueAt).count());
    };

    boost::asio::steady_timer waitForEnd(io);
    std::function<void()> stopAtTheEnd = [&]() {
        if (!switcherThread.call([&] { return animator.running(); })) {
            return io.stop();
        }
        waitForEnd.expires_after(milliseconds(100));
        waitForEnd.async_wait([&](const boost::system::error_code&) { stopAtTheEnd(); });
    };

    // Every box moves for the whole recall, so every frame does the full work.
    boost::asio::steady_timer begin(io, milliseconds(500));
    begin.async_wait([&](const boost::system::error_code&) {
        Json layout{{"id", 0}, {"boxes", Json::array()}};
        Json motion{{"masterDurationMs", seconds * 1000}, {"boxes", Json::array()}};
        for (int i = 0; i < kBoxCount; ++i) {
            const Box target{.id = i,
                             .enabled = i != 3,
                             .source = 5 + i,
                             .x = -1200.0 + 800 * i,
                             .y = 300,
                             .size = 300,
                             .cropLeft = 1000};
            layout["boxes"].push_back(boxToJson(target));
            motion["boxes"].push_back(
                Json{{"live", boxToJson(target)}, {"sourceTransition", "zero-scale-swap"}});
        }
        const Json body{{"live", false}, {"superSource", layout}, {"motion", motion}};
        switcherThread.call([&] {
            animator.start(planRecall(switcher.readSuperSource(0).value(), readRecallRequest(body).value()),
                           frameRateHz);
        });
        stopAtTheEnd();
    });
    io.run();
    switcherThread.stop();

    if (lateness.size() < 2) {
        std::fprintf(stderr, "no frames\n");
        return 1;
    }
    const std::size_t frames = lateness.size();
    lateness.erase(lateness.begin()); // the first frame is shown as the recall starts
    std::sort(lateness.begin(), lateness.end());
    auto percentile = [&](double p) {
        return lateness[static_cast<std::size_t>(p * static_cast<double>(lateness.size() - 1))];
    };
    std::printf("frames %zu (expected about %.0f)\n", frames, seconds * frameRateHz);
    std::printf("tick lateness after the 60 Hz grid: median %.1f us, p99 %.1f us, max %.1f us\n",
                percentile(0.5), percentile(0.99), lateness.back());
    return 0;
}
