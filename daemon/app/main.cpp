// orbitcast-daemon: the companion daemon. Serves the page's API on 127.0.0.1 until SIGINT or SIGTERM.
#include "api/api.hpp"
#include "app/command_line.hpp"
#include "app/config.hpp"
#include "app/open_file_limit.hpp"
#include "asio.hpp"
#include "http/server.hpp"

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitBadEnvironment = 2;
constexpr int kExitBadArguments = 2;
constexpr int kExitPortInUse = 3;
constexpr int kExitCannotListen = 4;

// Whether all of `text` was written.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Nobody may be reading once the application has quit: a failed write is dropped.
void writeLine(int fd, const std::string& line) {
    writeAll(fd, line + "\n");
}

} // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a start that fails this way ends with the message
int main(int argc, char** argv) {
    using namespace orbitcast;
    using boost::asio::ip::tcp;

    std::signal(SIGPIPE, SIG_IGN);
    const auto commandLine = daemonCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!commandLine) {
        writeLine(STDERR_FILENO, "orbitcast-daemon: " + commandLine.error());
        return kExitBadArguments;
    }
    if (*commandLine) {
        return writeAll(STDOUT_FILENO, **commandLine) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    // Idle connections must not take the descriptors that requests, preset files and the switcher need.
    ConnectionLimits limits;
    limits.maxConnections = connectionLimitFor(raiseOpenFileLimit());
    const Reporter toStandardError = [](const std::string& line) { writeLine(STDERR_FILENO, line); };

    auto config = configFromEnvironment([](const char* name) { return std::getenv(name); });
    if (!config) {
        toStandardError("orbitcast-daemon: " + config.error());
        return kExitBadEnvironment;
    }

    boost::asio::io_context io;
    // Installed before anything else, so that a signal at any moment of start-up ends the daemon with
    // status 0. Requests are handled one at a time on this loop, so a signal never lands in the middle of
    // a write.
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });

    // Listening comes first, so that a second daemon leaves the first one's files alone.
    tcp::acceptor acceptor(io);
    boost::system::error_code error;
    const tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), config->port);
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    }
    if (error == boost::asio::error::address_in_use) {
        toStandardError("orbitcast-daemon: port " + std::to_string(config->port) +
                        " on 127.0.0.1 is already in use; is another orbitcast-daemon running?");
        return kExitPortInUse;
    }
    if (error) {
        toStandardError("orbitcast-daemon: cannot listen on 127.0.0.1:" + std::to_string(config->port) +
                        ": " + error.message());
        return kExitCannotListen;
    }

    // With ORBITCAST_PORT=0 the system picks a free port: the Host check and the line below name that one.
    const std::uint16_t port = acceptor.local_endpoint().port();

    SteadyClock clock;
    // The switcher and the recall animation have a thread of their own, so that no request delays a frame.
    SwitcherThread switcherThread(clock);
    switcher::ActiveSwitcher switcher(switcherThread.driver(), clock, config->switcherPort);
    Animator animator(clock, switcher);
    // Woken on the switcher's thread in this order: the switcher's session, then the animation that reads it.
    switcherThread.call([&] {
        switcherThread.driver().add(switcher);
        switcherThread.driver().add(animator);
    });
    // Read while the server already answers: what needs no preset (the status, the switcher) is answered at
    // once.
    PresetStore presets(PresetStore::InBackground{}, config->presetDirectory, toStandardError,
                        systemWallClock(), systemDisk());
    SettingsStore settings(config->settingsPath, toStandardError, systemDisk());
    // Ended on request a moment after the answer, so that the answer reaches its reader first.
    boost::asio::steady_timer endTimer(io);
    const auto endSoon = [&] {
        endTimer.expires_after(std::chrono::milliseconds(50));
        endTimer.async_wait([&](const boost::system::error_code& timerError) {
            if (!timerError) {
                io.stop();
            }
        });
    };
    std::error_code absoluteError;
    const std::filesystem::path dataDirectory =
        std::filesystem::absolute(config->presetDirectory, absoluteError).lexically_normal();
    Api api(DaemonParts{
        io, switcherThread, switcher, presets, settings, animator, AccessRules{port, config->devOrigins},
        DaemonIdentity{daemonVersion(), dataDirectory.string()}, endSoon, config->connectionAnswerLimit});
    HttpServer server(io, std::move(acceptor), api, config->requestTimeout, limits);

    server.start();
    // The switcher last chosen is connected to in the background; until it answers, nothing waits for it.
    if (auto host = settings.atemHost()) {
        if (auto checked = checkSwitcherHost(*host)) {
            switcherThread.call([&] { switcher.connect(*checked); });
        }
    }
    writeLine(STDOUT_FILENO, "orbitcast-daemon: listening on http://127.0.0.1:" + std::to_string(port) +
                                 "/api/v1 (presets in " + config->presetDirectory.string() + ")");
    io.run();
    // The switcher's connection slots are few: close the session before leaving.
    switcherThread.call([&] {
        animator.stop();
        switcher.disconnect();
    });
    switcherThread.stop();
    return EXIT_SUCCESS;
}
