#include "application.hpp"

#include "core/daemon_launch.hpp"
#include "core/data_dir.hpp"
#include "core/fatal.hpp"
#include "main_window.hpp"
#include "web_sandbox.hpp"
#include "window_icon.hpp"

#include <gtk/gtk.h>
#include <string>

namespace orbitcast::gtk {
namespace {

struct Startup {
    const AppContext* context;
    LaunchOptions options;
    SetupHook setup;
    SandboxProbe sandbox;
};

gboolean onReady(gpointer data) {
    auto* startup = static_cast<Startup*>(data);
    if (auto window = createMainWindow(*startup->context, startup->options, startup->sandbox); !window)
        exitFatally(windowFailure(window.error()));
    if (auto done = startup->setup(); !done)
        exitFatally(setupHookFailure(done.error()));
    return G_SOURCE_REMOVE;
}

} // namespace

int runApplication(const AppContext& context, const LaunchOptions& options, SetupHook setup) {
    // The page is drawn without hardware acceleration (see the web view's settings). Saying so before the web
    // engine starts spares it probing the GL drivers in this process and the page's, about 100 ms of the
    // start.
    setShellVariable("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    const std::string identifier(context.config->identity.identifier);
    // WebKit lets the page's sandboxed process write the user's whole cache folder: the one in the data
    // directory is the application's own. Without a data directory the set-up hook ends the application.
    if (const auto dataDir = resolveAppDataDir(kThisPlatform, processEnvironment(), identifier)) {
        // Made first, so that a library making its cache folder (a private one) does not set the data
        // directory's mode; a failure is the set-up hook's to report.
        (void)createAppDataDir(*dataDir);
        replaceShellVariable("XDG_CACHE_HOME", (*dataDir / "cache").string());
    }
    // After the last variable is set: starting the probe starts a GLib thread.
    SandboxProbe sandbox = startSandboxProbe();
    // The window's class (X11) and application id (Wayland) name the desktop entry, which is named for the
    // application id; GTK would take the executable's name instead.
    g_set_prgname(identifier.c_str());
    // No arguments are handed over: GTK's own options stay off.
    if (!gtk_init_check(nullptr, nullptr))
        exitFatally(runFailure("cannot open the display"));
    gdk_set_program_class(identifier.c_str());
    g_set_application_name(std::string(context.config->identity.productName).c_str());

    Startup startup{&context, options, std::move(setup), std::move(sandbox)};
    g_idle_add_full(G_PRIORITY_HIGH, onReady, &startup, nullptr);
    // Drawing the icon takes 10 to 15 ms, most of it loading the SVG loader: it waits until the window is up
    // and the loop is idle, and GTK then gives it to the windows already shown.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            setDefaultWindowIcon(static_cast<const AppContext*>(data)->config->identity.identifier);
            return G_SOURCE_REMOVE;
        },
        const_cast<AppContext*>(&context), nullptr);
    gtk_main();
    return 0;
}

} // namespace orbitcast::gtk
