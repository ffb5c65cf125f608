#pragma once

#include "core/config.hpp"

#include <webkit2/webkit2.h>

namespace orbitcast::gtk {

/// Lets a WebDriver client (WebKitWebDriver) drive `view`, the main window's web view, which must have been
/// created with "is-controlled-by-automation": every browsing context the client asks for is that view.
void allowAutomation(WebKitWebContext* context, WebKitWebView* view, const AppConfig& config);

} // namespace orbitcast::gtk
