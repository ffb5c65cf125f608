// What the API's handlers share: the daemon's parts that requests reach, and the count of preset changes.
#pragma once

#include "api/access.hpp"
#include "http/exchange.hpp"
#include "json/json_input.hpp"
#include "recall/animator.hpp"
#include "store/preset_store.hpp"
#include "store/settings.hpp"
#include "switcher/active_switcher.hpp"
#include "switcher/switcher_thread.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace orbitcast {

struct DaemonIdentity {
    std::string version;       // the project's version, as --version prints it
    std::string dataDirectory; // the presets' directory, absolute
};

/// The message of the 403 to a request from another user of this machine.
inline constexpr std::string_view kOtherUserRefusal =
    "This Orbitcast belongs to another user of this computer; start Orbitcast as that user, or start your "
    "own Orbitcast, which listens on a port of its own";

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
    /// What the status reports of this daemon, so that the application can tell whether it is its own.
    DaemonIdentity identity{};
    /// Ends the daemon as SIGTERM does, soon after the answer to POST /shutdown is sent.
    std::function<void()> end{};
    /// How long a connection request waits for the switcher before it answers; connecting goes on.
    std::chrono::milliseconds connectionAnswerLimit{5000};
};

class ApiContext {
public:
    explicit ApiContext(DaemonParts parts);

    DaemonParts& parts() { return parts_; }
    const DaemonParts& parts() const { return parts_; }

    /// Runs `work` on the switcher's thread and returns its result.
    template <typename Work> auto onSwitcher(Work&& work) const {
        return parts_.switcherThread.call(std::forward<Work>(work));
    }

    /// Counts changes to the stored presets made through the API, so that pages can tell when to list them
    /// again; read on the switcher's thread too.
    void presetsChanged() { ++presetsChanges_; }

    /// The switcher's status with the latest recall's outcome; on the switcher's thread.
    Json status() const;

private:
    DaemonParts parts_;
    std::string presetsRevisionPrefix_; // this daemon's start, so that a restart is a change too
    std::atomic<std::uint64_t> presetsChanges_{0};
};

/// A request as its handler sees it.
struct ApiCall {
    const HttpRequest& request;
    std::string presetId; // for the paths that name a preset
    Json body;            // the request's JSON object, for operations that read one whole; else empty
};

using Reply = std::function<void(HttpResponse)>;

/// `now` as the API writes times.
std::string now();

} // namespace orbitcast
