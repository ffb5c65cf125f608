#pragma once

#include "core/context.hpp"
#include "core/daemon_launch.hpp"
#include "core/daemon_port.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace orbitcast::gtk {

struct LaunchOptions {
    /// WebKit automation is allowed and a WebDriver client drives the main window's web view.
    bool automation = false;
    /// Appended to the page's address: the daemon's port, and why there is no daemon when there is none.
    std::string pageQuery;
};

/// Starts the daemon where `place` says; its exit status when it started one.
using SetupHook =
    std::function<std::expected<std::optional<ChildExit>, std::string>(const DaemonPlace& place)>;

/// Runs the application's event loop on the calling thread. When the loop is ready the daemon's port is
/// chosen, the main window is created and then `setup` is called once. Returns the exit status once the
/// window is closed or Quit is chosen; a fatal failure ends the process with status 101. When the application
/// already runs with the same data directory, that instance raises its window instead and the process ends
/// with status 0 before it opens the display.
int runApplication(const AppContext& context, const LaunchOptions& options, SetupHook setup);

} // namespace orbitcast::gtk
