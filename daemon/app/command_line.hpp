// The daemon's arguments: it takes none but --help and --version.
#pragma once

#include "json/result.hpp"

#include <optional>
#include <span>
#include <string>

namespace orbitcast {

/// The text `--help` or `--version` asks for (the first of them counts), for standard output; none when there
/// are no arguments and the daemon should serve. Any other argument is an error naming it.
Result<std::optional<std::string>> daemonCommandLine(std::span<const std::string> arguments);

} // namespace orbitcast
