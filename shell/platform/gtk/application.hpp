#pragma once

#include "core/context.hpp"

#include <expected>
#include <functional>
#include <string>

namespace orbitcast::gtk {

struct LaunchOptions {
    /// WebKit automation is allowed and a WebDriver client drives the main window's web view.
    bool automation = false;
};

using SetupHook = std::function<std::expected<void, std::string>()>;

/// Runs the application's event loop on the calling thread. When the loop is ready the main window is created
/// and then `setup` is called once. Returns the exit status once the window is closed or Quit is chosen; a
/// fatal failure ends the process with status 101. When the application already runs with the same data
/// directory, that instance raises its window instead and the process ends with status 0 before it opens the
/// display.
int runApplication(const AppContext& context, const LaunchOptions& options, SetupHook setup);

} // namespace orbitcast::gtk
