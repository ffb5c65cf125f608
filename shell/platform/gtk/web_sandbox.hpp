#pragma once

#include "gobject_ptr.hpp"

#include <gio/gio.h>
#include <string>
#include <webkit2/webkit2.h>

namespace orbitcast::gtk {

/// bubblewrap, in which WebKit's sandbox runs the page's process, started once the way WebKit's own check
/// starts it, to learn whether it can run here.
struct SandboxProbe {
    GObjectPtr<GSubprocess> bubblewrap;
    std::string startFailure; ///< why bubblewrap could not be started at all
    bool turnedOff = false;   ///< by WebKit's own WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: nothing is probed
};

/// Starts the probe, which takes about 13 ms: started before the toolkit, it is done when the web view is
/// made.
SandboxProbe startSandboxProbe();

/// Waits for `probe` and, when bubblewrap ran, turns WebKit's sandbox on for the web processes of `context`.
/// Nothing is added to what WebKit binds into it: of the user's files the page's process then writes only its
/// media keys in the data directory (and the font and GStreamer caches); the web view's storage is written by
/// the network process, which WebKit does not sandbox. Otherwise one line on standard error says why the page
/// runs without it: bubblewrap did not run, or the X display has no socket file that the sandbox could reach.
/// Call it before any web view of `context` exists.
void sandboxWebProcesses(WebKitWebContext* context, SandboxProbe& probe);

} // namespace orbitcast::gtk
