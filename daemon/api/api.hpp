// The HTTP API under /api/v1: routing, request checks and the answers, apart from the network.
#pragma once

#include "api/access.hpp"
#include "http/exchange.hpp"
#include "recall/animator.hpp"
#include "recall/planning.hpp"
#include "store/preset_store.hpp"
#include "store/settings.hpp"
#include "switcher/active_switcher.hpp"
#include "switcher/switcher_thread.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orbitcast {

inline constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{1024} * 1024;
/// A show import carries a whole show: 5,000 presets with motion plans, art and borders are 19 MiB as the
/// page sends them, 39 MiB indented as Export show writes them.
inline constexpr std::uint64_t kMaxShowImportBodyBytes = std::uint64_t{64} * 1024 * 1024;

/// The daemon's parts that requests reach. Requests are handled on the HTTP event loop, where the stores
/// live; the switcher and the animator live on the switcher's thread and are reached only through it.
struct DaemonParts {
    boost::asio::io_context& io; // the HTTP event loop
    SwitcherThread& switcherThread;
    switcher::ActiveSwitcher& switcher;
    PresetStore& presets;
    SettingsStore& settings;
    Animator& animator;
    AccessRules access;
    /// How long a connection request waits for the switcher before it answers; connecting goes on.
    std::chrono::milliseconds connectionAnswerLimit;
};

class Api final : public HttpHandler {
public:
    explicit Api(DaemonParts parts);

    /// The answer to a request that is refused from its head alone (403, 404, 405, 413, 415), before its
    /// body is read.
    std::optional<HttpResponse> screen(const HttpRequest& head,
                                       std::optional<std::uint64_t> contentLength) const override;

    /// The answer to a whole request. Never throws: an unexpected failure is a 500.
    HttpResponse handle(const HttpRequest& request);
    /// The same, for requests whose answer may have to wait for the switcher (connecting to one): `reply`
    /// is called once, possibly later on the event loop.
    void handle(const HttpRequest& request, std::function<void(HttpResponse)> reply) override;

    /// The most the body of the request with this head may hold: kMaxShowImportBodyBytes for a show import,
    /// kMaxBodyBytes for any other.
    std::uint64_t bodyLimit(const HttpRequest& head) const override;
    /// The answer to a request whose body turned out to be larger than its limit.
    HttpResponse bodyTooLarge(const HttpRequest& head) const override;

private:
    HttpResponse dispatch(const HttpRequest& request);
    /// PUT /presets/order: the whole order, or one preset moved.
    HttpResponse orderPresets(const Json& body);
    /// POST /show/import, read a record at a time from the body's text.
    HttpResponse importShow(std::string_view body);
    void connect(const HttpRequest& request, std::function<void(HttpResponse)> reply);
    /// The answer to a create (POST /presets and /presets/capture).
    HttpResponse created(StoreResult<Creation> creation);
    /// Starts a recall (POST /recalls and recalls by preset id) once its live flag fits the switcher in use.
    HttpResponse recall(const RecallRequest& recall);
    /// The recall itself, on the switcher's thread.
    HttpResponse startRecall(const RecallRequest& recall, double frameRateHz);
    /// The answer to a connection request once the switcher settled; on the switcher's thread.
    HttpResponse connectionAnswer(switcher::Link link, const std::string& host,
                                  const std::string& port) const;
    /// The switcher's status with the latest recall's outcome; on the switcher's thread.
    Json status() const;
    /// Runs `work` on the switcher's thread and returns its result.
    template <typename Work> auto onSwitcher(Work&& work) const {
        return parts_.switcherThread.call(std::forward<Work>(work));
    }

    /// Counts changes to the stored presets made through the API, so that pages can tell when to list them
    /// again; read on the switcher's thread too.
    void presetsChanged() { ++presetsChanges_; }

    DaemonParts parts_;
    std::string presetsRevisionPrefix_; // this daemon's start, so that a restart is a change too
    std::atomic<std::uint64_t> presetsChanges_{0};
};

} // namespace orbitcast
