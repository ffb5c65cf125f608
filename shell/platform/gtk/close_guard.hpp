#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orbitcast::gtk {

/// The page's answer to a request to close the window: it keeps the window while it asks the operator about
/// unsaved edits, and closes it itself (window.close) once they are saved or dropped.
inline constexpr const char* kCloseRequestEvent = "orbitcast:close-request";

/// Routes every way of closing `window` (its close button, the window manager, Close Window and Quit) through
/// `requestClose`, and destroys the window once the web view agrees to close.
void guardWindowClose(GtkWindow* window, WebKitWebView* view);

/// Asks the page before the window goes: the page takes the request when it listens for it, and otherwise the
/// web view runs the page's unload handlers, which may ask for a confirmation in a dialog of their own.
void requestClose(WebKitWebView* view);

} // namespace orbitcast::gtk
