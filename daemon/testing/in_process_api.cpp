/*
 * Runs the daemon's API inside the test process and answers the same client calls as the version
 * that uses sockets. A Daemon bundles the clock, the switcher with its thread, the animator, both
 * stores and the Api over the fixture's files; start() builds one and stop() destroys it. Every
 * client call ends in send(), which turns the test's request into the API's own type, hands it to
 * the handler and runs the event loop on the calling thread until the callback has delivered an
 * answer. The exchange is then recorded and returned.
 */
#include "testing/in_process_api.hpp"

#include "api/api.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace orbitcast::testing {

namespace {

std::string lowerCase(std::string text) {
    // The lambda takes an unsigned char because std::tolower has undefined behaviour for a
    // negative char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A field sent on several lines means the same as one line of their values joined by commas, as the HTTP
// side reads it.
std::optional<std::string> field(const HttpRequest& request, const std::string& lowerName) {
    std::optional<std::string> joined;
    for (const auto& [name, value] : request.headers) {
        if (lowerCase(name) == lowerName) {
            joined = joined ? *joined + ", " + value : value;
        }
    }
    return joined;
}

} // namespace

// Members are built in the order of their declaration, whatever the initialiser list says: the
// thread needs the clock, the switcher needs the thread's driver, and api comes last because it is
// built from the parts above it.
struct InProcessApi::Daemon {
    Daemon(const std::filesystem::path& presets, const std::filesystem::path& settingsPath, bool devOrigins)
        : switcherThread(clock), switcher(switcherThread.driver(), clock, kNoSwitcherPort),
          animator(clock, switcher), presetStore(
                                         presets, [](const std::string&) {}, systemWallClock(), systemDisk()),
          settings(
              settingsPath, [](const std::string&) {}, systemDisk()),
          api(DaemonParts{io, switcherThread, switcher, presetStore, settings, animator,
                          AccessRules{kPort, devOrigins},
                          DaemonIdentity{ORBITCAST_VERSION, std::filesystem::absolute(presets).string()}}) {
        // Woken on the switcher's thread in this order, as in the daemon.
        switcherThread.call([&] {
            switcherThread.driver().add(switcher);
            switcherThread.driver().add(animator);
        });
    }

    ~Daemon() {
        // The animator and the switcher are ended on the thread that drives them, so this has to
        // come before switcherThread.stop().
        switcherThread.call([&] {
            animator.stop();
            switcher.disconnect();
        });
        switcherThread.stop();
    }

    // No switcher listens there; the tests here never connect to one.
    static constexpr std::uint16_t kNoSwitcherPort = 9;

    boost::asio::io_context io;
    SteadyClock clock;
    SwitcherThread switcherThread;
    switcher::ActiveSwitcher switcher;
    Animator animator;
    PresetStore presetStore;
    SettingsStore settings;
    Api api;
};

InProcessApi::InProcessApi() {
    start();
}

InProcessApi::~InProcessApi() = default;

void InProcessApi::start(bool devOrigins) {
    devOrigins_ = devOrigins;
    // The new Daemon is complete before the assignment destroys an old one, so a test that starts
    // again on the same files calls stop() first.
    daemon_ = std::make_unique<Daemon>(presets(), settingsPath(), devOrigins);
}

void InProcessApi::stop() {
    daemon_.reset();
}

HttpResponse InProcessApi::send(std::uint16_t port, const HttpRequest& request) {
    const std::string host = request.host.value_or("127.0.0.1:" + std::to_string(port));
    const orbitcast::HttpRequest call{
        .method = request.method,
        .target = request.target,
        .host = host.empty() ? std::nullopt : std::optional<std::string>(host),
        .origin = field(request, "origin"),
        .contentType = field(request, "content-type"),
        .ifMatch = field(request, "if-match"),
        .idempotencyKey = field(request, "idempotency-key"),
        .body = request.body,
    };
    std::optional<orbitcast::HttpResponse> answer;
    daemon_->api.handle(call, [&answer](orbitcast::HttpResponse response) { answer = std::move(response); });
    // An answer that waits for the switcher arrives on the event loop.
    const auto guard = boost::asio::make_work_guard(daemon_->io);
    const auto deadline = std::chrono::steady_clock::now() + request.answerLimit;
    // Not entered when the handler has answered at once. Each turn waits at most 10 ms, so the
    // deadline is looked at even when nothing arrives; the guard keeps the context from stopping
    // for lack of work in between.
    while (!answer && std::chrono::steady_clock::now() < deadline) {
        daemon_->io.run_one_for(std::chrono::milliseconds(10));
    }
    if (!answer) {
        throw std::runtime_error("no answer to " + request.method + " " + request.target);
    }
    HttpResponse response{.status = static_cast<int>(answer->status), .headers = {}, .body = {}};
    // A header name that occurs twice keeps its last value.
    for (const auto& [name, value] : answer->headers) {
        response.headers[lowerCase(name)] = value;
    }
    response.body = answer->sharedBody ? *answer->sharedBody : answer->body;
    recordExchange(port, request, host, response, devOrigins_);
    return response;
}

HttpResponse InProcessApi::get(std::uint16_t port, const std::string& target) {
    return send(port, {.target = target});
}

HttpResponse InProcessApi::del(std::uint16_t port, const std::string& target) {
    return send(port, {.method = "DELETE", .target = target});
}

HttpResponse InProcessApi::sendBody(std::uint16_t port, const std::string& method, const std::string& target,
                                    const std::string& body) {
    return send(port, {.method = method,
                       .target = target,
                       .body = body,
                       .headers = {{"Content-Type", "application/json"}}});
}

HttpResponse InProcessApi::sendJson(std::uint16_t port, const std::string& method, const std::string& target,
                                    const Json& body) {
    return sendBody(port, method, target, body.dump());
}

} // namespace orbitcast::testing
