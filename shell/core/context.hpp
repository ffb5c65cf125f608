#pragma once

#include "assets.hpp"
#include "config.hpp"

#include <expected>
#include <string>

namespace orbitcast {

/// Everything the application runs with, assembled once at start and constant from then on.
struct AppContext {
    const AppConfig* config;
    const AssetTable* assets;
};

/// The compiled-in context: configuration, permission set and the page's asset table.
AppContext assembleContext(const AssetTable& assets);

/// Runs `assembleContext` on a thread with an 8 MiB stack and waits for it. Ends the process with status 101
/// when the thread cannot be created or the assembly fails.
AppContext assembleContextOnLargeStack(const AssetTable& assets);

} // namespace orbitcast
