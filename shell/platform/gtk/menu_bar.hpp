#pragma once

#include "core/config.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orbitcast::gtk {

/// The standard application menu: the application (About, Quit), Edit acting on `view`, and Window.
GtkWidget* createMenuBar(GtkWindow* window, WebKitWebView* view, const AppConfig& config);

} // namespace orbitcast::gtk
