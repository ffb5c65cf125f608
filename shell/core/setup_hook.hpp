#pragma once

#include "config.hpp"
#include "data_dir.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace orbitcast {

/// Makes sure the application data directory exists and starts the companion daemon beside `executable` with
/// its two paths, letting go of it at once. The error text is the cause of the first step that failed.
std::expected<void, std::string>
runSetupHook(const AppConfig& config, const UserEnvironment& environment,
             const std::expected<std::filesystem::path, std::string>& executable);

} // namespace orbitcast
