#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orbitcast {

inline constexpr std::string_view kDaemonExecutableName = "orbitcast-daemon";

using EnvironmentOverrides = std::vector<std::pair<std::string, std::string>>;

/// The location of the running executable, read once at start.
std::expected<std::filesystem::path, std::string> currentExecutable();

/// The daemon beside `executable`; beside its folder's parent when that folder is named "deps".
/// Error "current executable path has no parent" for an executable with no parent folder.
std::expected<std::filesystem::path, std::string> locateDaemon(const std::filesystem::path& executable);

/// ORBITCAST_DATA_DIR (the "presets" folder) and ORBITCAST_SETTINGS_PATH ("settings.json") in `appDataDir`.
EnvironmentOverrides daemonEnvironment(const std::filesystem::path& appDataDir);

/// Sets `name` to `value` in this process's environment, for the libraries of the shell and their helper
/// processes, unless the shell received a value for it. A variable set this way is left out of the daemon's
/// environment, which stays the one the shell received plus the daemon's own variables. Call it before any
/// other thread runs.
void setShellVariable(const std::string& name, const std::string& value);

/// Sets `name` to `value` in this process's environment like setShellVariable, also when the shell received a
/// value for it; the daemon gets the value the shell received, or none. Call it before any other thread runs.
void replaceShellVariable(const std::string& name, const std::string& value);

/// Starts `program` with no arguments and the inherited environment plus `overrides`, and lets go of it at
/// once: its standard input is closed straight away, its output and error are drained and thrown away by two
/// detached threads, and a third reaps it when it ends. Nothing keeps a handle to it or ever stops it. Error:
/// the operating system's text when the program cannot be started. A launcher thread that cannot be created
/// is fatal ("failed to spawn thread").
std::expected<void, std::string> launchDetached(const std::filesystem::path& program,
                                                const EnvironmentOverrides& overrides);

} // namespace orbitcast
