#pragma once

#include "config.hpp"
#include "daemon_launch.hpp"
#include "daemon_port.hpp"
#include "data_dir.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orbitcast {

/// Where this user's daemon for the application's data directory answers or is to be started (placeDaemon
/// over the ports of daemonPortCandidates). Lines for standard error go to `report`.
DaemonPlace chooseDaemonPlace(const AppConfig& config, const UserEnvironment& environment,
                              const std::function<void(const std::string&)>& report);

/// Makes sure the application data directory exists and, when `place` says so, starts the companion daemon
/// beside `executable` with its two paths and its port, letting go of it at once: its exit status can be
/// watched. The error text is the cause of the first step that failed.
std::expected<std::optional<ChildExit>, std::string>
runSetupHook(const AppConfig& config, const UserEnvironment& environment,
             const std::expected<std::filesystem::path, std::string>& executable, const DaemonPlace& place);

} // namespace orbitcast
