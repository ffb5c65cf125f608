#pragma once

#include "application.hpp"
#include "core/context.hpp"
#include "web_sandbox.hpp"

#include <expected>
#include <gtk/gtk.h>
#include <string>

namespace orbitcast::gtk {

/// Creates the main window with its web view loading the page, its web process sandboxed when `sandbox` found
/// bubblewrap working, shows it, and ends the event loop when it is gone.
std::expected<GtkWindow*, std::string> createMainWindow(const AppContext& context,
                                                        const LaunchOptions& options, SandboxProbe& sandbox);

} // namespace orbitcast::gtk
