// Which daemon the application uses and on which port: its own user's, of its own version and data directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitcast {

inline constexpr std::uint16_t kDefaultDaemonPort = 8090;

/// What the application needs of a daemon to use it.
struct OwnDaemon {
    std::string version;
    std::filesystem::path dataDir; ///< the presets' directory the application gives its daemon
};

enum class PortHolder {
    Nobody,
    OwnDaemon,   ///< this user's, of this version and data directory
    OtherDaemon, ///< an Orbitcast daemon of another version or data directory that answers this user
    OtherUsersDaemon,
    OtherProgram, ///< or a listener that does not answer in time
};

/// Tells who holds a port from the answer to GET /api/v1/status.
PortHolder holderFromStatusAnswer(int httpStatus, std::string_view body, const OwnDaemon& own);

/// Asks 127.0.0.1:`port` for its status, waiting at most `limit`.
PortHolder probeDaemonPort(std::uint16_t port, const OwnDaemon& own, std::chrono::milliseconds limit);

/// Asks the daemon on 127.0.0.1:`port` to end (POST /api/v1/shutdown; a daemon of this user too old to know
/// it gets SIGTERM) and waits until the port is free, at most `limit`. Whether it is.
bool endDaemonOn(std::uint16_t port, std::chrono::milliseconds limit);

/// The ports the application tries, in order: 8090, then this user's own one and the nine after it. The own
/// one, 8091 + uid % 900, stays the same from one start to the next, so that a button panel set to it keeps
/// working, and differs between most users of one computer.
std::vector<std::uint16_t> daemonPortCandidates(unsigned uid);

struct DaemonPlace {
    std::uint16_t port = kDefaultDaemonPort;
    bool start = true;   ///< false: this user's daemon already answers there
    std::string problem; ///< why the application has no daemon of its own; empty when it has one
};

struct PortSeams {
    std::function<PortHolder(std::uint16_t)> holder;
    std::function<bool(std::uint16_t)> endDaemon;
    std::function<void(const std::string&)> report; ///< a line for standard error
};

/// Where the application's daemon runs or is to be started. A daemon of another version or data directory
/// is asked to end and its port taken; a port held by another user or program is passed over.
DaemonPlace placeDaemon(const std::vector<std::uint16_t>& candidates, const PortSeams& seams);

/// The page's line and the application's report when the daemon it started ended at once with `status`.
std::string daemonEndedMessage(std::uint16_t port, int status);

/// The query of the page's address that hands it the daemon's port and, when there is one, the problem.
std::string pageQuery(const DaemonPlace& place);

} // namespace orbitcast
