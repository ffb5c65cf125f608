#pragma once

#include "application.hpp"
#include "core/context.hpp"

#include <expected>
#include <gtk/gtk.h>
#include <string>

namespace orbitcast::gtk {

/// Creates the main window with its web view loading the page, shows it, and ends the event loop when it is
/// gone.
std::expected<GtkWindow*, std::string> createMainWindow(const AppContext& context,
                                                        const LaunchOptions& options);

} // namespace orbitcast::gtk
