#pragma once

#include "core/config.hpp"
#include "core/download_ledger.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orbitcast::gtk {

/// The script every page of the window gets: `window.__ORBITCAST__.invoke(command, args)` for calling native
/// commands, and the handling of links that would open a new window.
extern const char* const kPageScript;

/// Lets the page in `view` call commands, each checked against `config`'s permission set for the window
/// `windowConfig.label`. download:outcome answers from `downloads` once the file it names has been saved or
/// not.
void connectCommandChannel(WebKitUserContentManager* content, WebKitWebView* view, GtkWindow* window,
                           const WindowConfig& windowConfig, const AppConfig& config,
                           DownloadLedger& downloads);

} // namespace orbitcast::gtk
