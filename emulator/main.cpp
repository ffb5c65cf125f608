// orbitcast-switcher-emulator: a video switcher on 127.0.0.1 for trying Orbitcast and testing it without
// hardware. This file is the socket side: faults (drops, delay, silence) are injected here, around the pure
// protocol side in emulator.cpp.
#include "change_log.hpp"
#include "emulator.hpp"
#include "options.hpp"

// clang-format off
#include <utility> // first: Boost 1.74's Asio uses std::exchange without including <utility>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
// clang-format on
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>

namespace {

using namespace orbitcast::emulator;
using boost::asio::ip::udp;
namespace sw = orbitcast::switcher;

// Exit statuses let a calling script tell the start failures apart. A change log that cannot be
// opened also ends with this first one, because its path came from the command line.
constexpr int kExitBadArguments = 2;
constexpr int kExitPortInUse = 3;
constexpr int kExitCannotListen = 4;
// The interval counts from the end of one tick's work to the next, so time-driven datagrams leave
// up to about this much late.
constexpr auto kTickInterval = std::chrono::milliseconds(5);

// Runs on one thread: its handlers are called from the single io.run() in main, so the members
// need no lock. Handlers capture `this`, so the object must stay at its address and outlive that
// run.
class Server {
public:
    Server(boost::asio::io_context& io, udp::socket socket, const CommandLine& line, std::ostream* changeLog)
        : io_(io), socket_(std::move(socket)), line_(line), changeLog_(changeLog), random_(line.seed),
          emulator_(initialState(line.model), EmulatorOptions{.slots = line.slots}), ticker_(io) {}

    // Call once. It arms the receive loop and the timer loop, which then re-arm themselves; a
    // second call would put two reads on the same buffer_.
    void start() {
        receive();
        tick();
    }

    // Flips the flag instead of setting it. The signal and the silence timers in main share it, so
    // the effect of a call depends on the calls before it.
    void toggleSilence() {
        silent_ = !silent_;
        std::cerr << "orbitcast-switcher-emulator: " << (silent_ ? "silent" : "speaking again") << '\n';
    }

private:
    // The draw lies in [0, 1), so a share of 0.25 drops about one in four and a share of 1 drops
    // everything. A share of 0 takes no draw, so with only one direction lossy the whole seeded
    // sequence goes to that direction.
    bool dropped(double share) {
        return share > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < share;
    }

    // Keeps one read outstanding at a time. A cancelled read ends the loop; after other errors the
    // datagram is skipped and the loop goes on.
    void receive() {
        socket_.async_receive_from(
            boost::asio::buffer(buffer_), sender_, [this](boost::system::error_code error, std::size_t size) {
                if (error == boost::asio::error::operation_aborted) {
                    return;
                }
                // The order matters: a datagram that arrives during silence uses up no random
                // draw, and is_v4() must hold before to_v4() below, which throws on other
                // addresses.
                if (!error && !silent_ && !dropped(line_.dropIn) && sender_.address().is_v4()) {
                    const ClientAddress from{sender_.address().to_v4().to_uint(), sender_.port()};
                    // Copied because receive() below hands buffer_ to the next read, while
                    // handle() may run only after the delay.
                    auto bytes = std::make_shared<sw::Bytes>(buffer_.begin(), buffer_.begin() + size);
                    later([this, from, bytes] { handle(from, *bytes); });
                }
                receive();
            });
    }

    void handle(ClientAddress from, const sw::Bytes& bytes) {
        // Checked again because silence may have begun while the datagram was held back by the
        // delay.
        if (silent_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        auto result = emulator_.receive(from, bytes, now);
        // The log line is written and flushed before the replies go out, so whoever sees a reply
        // to a change can already find it in the log.
        if (changeLog_ != nullptr && !result.changes.empty()) {
            // Uses the same instant the emulator was given, which is after any inbound delay and
            // not the moment of arrival.
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
            *changeLog_ << changeLogLine(ns, bytes.size(), result.changes) << '\n' << std::flush;
        }
        send(std::move(result.replies));
        report();
    }

    // One line per client event on standard error, for a person watching.
    void report() {
        // The texts below are indexed by the numeric value of the event, so their order must
        // follow the enum. A new event needs a text too, or at() throws.
        for (const auto& note : emulator_.takeNotes()) {
            static constexpr std::array<const char*, 4> kWhat{
                "connected", "rejected: no free connection slot", "closed the connection", "timed out"};
            const auto address = boost::asio::ip::address_v4(note.address.ip).to_string();
            std::cerr << "orbitcast-switcher-emulator: client " << address << ":" << note.address.port << " "
                      << kWhat.at(static_cast<std::size_t>(note.event)) << '\n';
        }
    }

    // Sends what has fallen due without a client asking, then re-arms the timer. A cancelled wait
    // ends the loop.
    void tick() {
        send(emulator_.tick(std::chrono::steady_clock::now()));
        report();
        ticker_.expires_after(kTickInterval);
        ticker_.async_wait([this](boost::system::error_code error) {
            if (!error) {
                tick();
            }
        });
    }

    // Decides on loss for each datagram separately, before the delay. Silence is tested again when
    // the delay is over, so datagrams still held when it begins are not sent.
    void send(std::vector<Datagram> datagrams) {
        for (auto& datagram : datagrams) {
            if (silent_ || dropped(line_.dropOut)) {
                continue;
            }
            auto shared = std::make_shared<Datagram>(std::move(datagram));
            later([this, shared] {
                if (silent_) {
                    return;
                }
                const udp::endpoint to(boost::asio::ip::address_v4(shared->to.ip), shared->to.port);
                boost::system::error_code ignored;
                // A failed send is ignored: to the client it looks like one more lost datagram.
                socket_.send_to(boost::asio::buffer(shared->bytes), to, 0, ignored);
            });
        }
    }

    // Runs `action` now, or after the configured delay.
    template <typename Action> void later(Action action) {
        // Without a delay the action runs inside the caller, so replies leave before handle()
        // returns.
        if (line_.delay.count() == 0) {
            action();
            return;
        }
        // Each action has its own timer, so many can be pending at once. The handler holds the
        // timer alive; without that copy it would be destroyed on return, which cancels the wait,
        // and the action would not run.
        auto timer = std::make_shared<boost::asio::steady_timer>(io_, line_.delay);
        timer->async_wait([timer, action = std::move(action)](boost::system::error_code error) {
            if (!error) {
                action();
            }
        });
    }

    boost::asio::io_context& io_;
    udp::socket socket_;
    // Refers to the command line owned by main, which must outlive the server.
    const CommandLine& line_;
    // Not owned; null when no change log was asked for.
    std::ostream* changeLog_;
    std::mt19937 random_;
    Emulator emulator_;
    boost::asio::steady_timer ticker_;
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    std::array<std::uint8_t, 65536> buffer_{};
    udp::endpoint sender_;
    bool silent_ = false;
};

std::string versionText(sw::ProtocolVersion version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

} // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a start that fails this way ends with the message
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto line = parseCommandLine(arguments);
    if (!line) {
        std::cerr << "orbitcast-switcher-emulator: " << line.error() << "\n";
        return kExitBadArguments;
    }
    if (line->help || line->version) {
        std::cout << (line->help ? usage() : versionLine()) << std::flush;
        // Tests the stream after the flush, so a failed write, such as to a full disk, gives a
        // failing status.
        return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    std::ofstream logFile;
    std::ostream* changeLog = nullptr;
    // An option that was not given compares unequal to "-" and then fails the next test too, which
    // leaves changeLog null.
    if (line->changeLog == "-") {
        changeLog = &std::cout;
    } else if (line->changeLog) {
        logFile.open(*line->changeLog, std::ios::app);
        if (!logFile) {
            std::cerr << "orbitcast-switcher-emulator: cannot write the change log " << *line->changeLog
                      << ": " << std::strerror(errno) << "\n";
            return kExitBadArguments;
        }
        changeLog = &logFile;
    }

    boost::asio::io_context io;
    boost::asio::signal_set stop(io, SIGINT, SIGTERM);
    // Stopping abandons the pending handlers, so datagrams still held by the delay are not sent.
    stop.async_wait([&](const boost::system::error_code&, int) { io.stop(); });

    // Loopback only: the emulator is never reachable from another machine.
    const udp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), line->port);
    udp::socket socket(io);
    boost::system::error_code error;
    socket.open(endpoint.protocol(), error);
    if (!error) {
        socket.bind(endpoint, error);
    }
    if (error == boost::asio::error::address_in_use) {
        std::cerr
            << "orbitcast-switcher-emulator: UDP port " << line->port
            << " on 127.0.0.1 is already in use; is another emulator running? Choose another with --port.\n";
        return kExitPortInUse;
    }
    if (error) {
        std::cerr << "orbitcast-switcher-emulator: cannot listen on 127.0.0.1:" << line->port << ": "
                  << error.message() << "\n";
        return kExitCannotListen;
    }
    // With --port 0 the system picks the port, so it is read back here, before the socket is moved
    // into the server.
    const auto port = socket.local_endpoint().port();

    Server server(io, std::move(socket), *line, changeLog);
    boost::asio::signal_set toggle(io, SIGUSR1);
    // A signal wait fires once, so the handler arms the next one through this named function. It
    // is captured by reference and must live until io.run() returns.
    std::function<void()> waitForToggle = [&] {
        toggle.async_wait([&](const boost::system::error_code& e, int) {
            if (!e) {
                server.toggleSilence();
                waitForToggle();
            }
        });
    };
    waitForToggle();

    boost::asio::steady_timer silence(io);
    // Counts from the start of the silence: with --silent-after 2000 and --silent-for 500 the
    // emulator is silent from 2000 to 2500 ms. The timer can be reused because its first wait has
    // fired by then or was not needed.
    const auto speakAgainLater = [&] {
        if (!line->silentFor) {
            return;
        }
        silence.expires_after(*line->silentFor);
        silence.async_wait([&](const boost::system::error_code& e) {
            if (!e) {
                server.toggleSilence();
            }
        });
    };
    if (line->silentAfter && line->silentAfter->count() == 0) {
        // Silent before the ready line, so that no datagram slips through before the timer would fire.
        server.toggleSilence();
        speakAgainLater();
    } else if (line->silentAfter) {
        silence.expires_after(*line->silentAfter);
        silence.async_wait([&](const boost::system::error_code& e) {
            if (!e) {
                server.toggleSilence();
                speakAgainLater();
            }
        });
    }

    // The socket is already bound, so a client may send as soon as it reads the ready line; the
    // system queues the datagrams until io.run() takes them.
    server.start();
    std::cout << "orbitcast-switcher-emulator: listening on 127.0.0.1:" << port << " as " << line->model.key
              << " (" << line->model.product.name << ", protocol " << versionText(line->model.version) << ")"
              << '\n'
              << std::flush;
    io.run();
    return EXIT_SUCCESS;
}
