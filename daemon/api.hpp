// The HTTP API under /api/v1: routing, request checks and the answers, apart from the network.
#pragma once

#include "access.hpp"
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

struct ApiRequest {
    std::string method;
    std::string target;
    std::optional<std::string> host;
    std::optional<std::string> origin;
    std::optional<std::string> contentType;
    std::optional<std::string> ifMatch;        // every If-Match field, joined by commas
    std::optional<std::string> idempotencyKey; // every Idempotency-Key field, joined by commas
    std::string body;
};

struct ApiResponse {
    unsigned status = 200;
    std::string body; // JSON, or empty
    Headers headers;
    /// A large answer that many requests share (the preset list): sent instead of `body` when set.
    std::shared_ptr<const std::string> sharedBody{};
};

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
};

class Api {
public:
    explicit Api(DaemonParts parts);

    /// The answer to a request that is refused from its head alone (403, 404, 405, 413, 415), before its
    /// body is read.
    std::optional<ApiResponse> screen(const ApiRequest& head,
                                      std::optional<std::uint64_t> contentLength) const;

    /// The answer to a whole request. Never throws: an unexpected failure is a 500.
    ApiResponse handle(const ApiRequest& request);
    /// The same, for requests whose answer may have to wait for the switcher (connecting to one): `reply`
    /// is called once, possibly later on the event loop.
    void handle(const ApiRequest& request, std::function<void(ApiResponse)> reply);

    /// The most the body of the request with this head may hold: kMaxShowImportBodyBytes for a show import,
    /// kMaxBodyBytes for any other.
    std::uint64_t bodyLimit(const ApiRequest& head) const;
    /// The answer to a request whose body turned out to be larger than its limit.
    ApiResponse bodyTooLarge(const ApiRequest& head) const;

private:
    ApiResponse dispatch(const ApiRequest& request);
    /// PUT /presets/order: the whole order, or one preset moved.
    ApiResponse orderPresets(const Json& body);
    /// POST /show/import, read a record at a time from the body's text.
    ApiResponse importShow(std::string_view body);
    void connect(const ApiRequest& request, std::function<void(ApiResponse)> reply);
    /// The answer to a create (POST /presets and /presets/capture).
    ApiResponse created(StoreResult<Creation> creation);
    /// Starts a recall (POST /recalls and recalls by preset id) once its live flag fits the switcher in use.
    ApiResponse recall(const RecallRequest& recall);
    /// The recall itself, on the switcher's thread.
    ApiResponse startRecall(const RecallRequest& recall, double frameRateHz);
    /// The answer to a connection request once the switcher settled; on the switcher's thread.
    ApiResponse connectionAnswer(switcher::Link link, const std::string& host, const std::string& port) const;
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
