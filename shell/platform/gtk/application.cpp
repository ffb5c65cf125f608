#include "application.hpp"

#include "core/daemon_launch.hpp"
#include "core/daemon_port.hpp"
#include "core/data_dir.hpp"
#include "core/fatal.hpp"
#include "core/setup_hook.hpp"
#include "core/single_instance.hpp"
#include "main_window.hpp"
#include "web_sandbox.hpp"
#include "window_icon.hpp"

#include <cstdio>
#include <cstdlib>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace orbitcast::gtk {
namespace {

struct Startup {
    const AppContext* context;
    LaunchOptions options;
    SetupHook setup;
    SandboxProbe sandbox;
    std::optional<PrimaryInstance> instance;
    GtkWindow* window = nullptr;
};

// The menu bar in the page's own colours; the menus and dialogs take the dark theme's.
constexpr const char* kMenuBarStyle = "menubar { background-color: #111923; color: #e5edf5; }";

void followPageTheme() {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style, kMenuBarStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(style);
}

void raiseWindow(GtkWindow* window) {
    guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    // Window managers that prevent focus stealing heed a request only with a current time from the server.
    if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
        surface != nullptr && GDK_IS_X11_WINDOW(surface)) {
        time = gdk_x11_get_server_time(surface);
    }
#endif
    gtk_window_present_with_time(window, time);
}

gboolean onInstanceRequest(gint, GIOCondition, gpointer data) {
    auto* startup = static_cast<Startup*>(data);
    // A request before the window exists needs nothing: the window opens in front.
    if (startup->instance->answerRequest() && startup->window != nullptr) {
        raiseWindow(startup->window);
    }
    return G_SOURCE_CONTINUE;
}

// Another start for the same data directory raises this window and ends.
std::optional<PrimaryInstance> claimOrRaise(const std::filesystem::path& dataDir) {
    auto claimed = claimInstance(dataDir);
    if (!claimed && claimed.error().anotherRuns) {
        exitFatally(runFailure(claimed.error().message));
    }
    if (!claimed) {
        std::fprintf(stderr, "A second start of Orbitcast will open a second window: %s.\n",
                     claimed.error().message.c_str());
        std::fflush(stderr);
        return std::nullopt;
    }
    if (std::holds_alternative<RaisedOther>(*claimed)) {
        std::exit(0);
    }
    return std::get<PrimaryInstance>(std::move(*claimed));
}

void reportLine(const std::string& line) {
    std::fprintf(stderr, "orbitcast: %s\n", line.c_str());
    std::fflush(stderr);
}

// The daemon ends within a second when it cannot listen; watched this long, every 20 ms.
constexpr guint kDaemonWatchIntervalMs = 20;
constexpr int kDaemonWatchTicks = 150;

struct DaemonWatch {
    GtkWindow* window;
    const AppConfig* config;
    DaemonPlace place;
    ChildExit exit;
    int ticks = 0;
};

gboolean onDaemonWatch(gpointer data) {
    auto* watch = static_cast<DaemonWatch*>(data);
    if (watch->exit.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return ++watch->ticks < kDaemonWatchTicks ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    if (const int status = watch->exit.get(); status != 0) {
        DaemonPlace failed = watch->place;
        failed.start = false;
        failed.problem = daemonEndedMessage(failed.port, status);
        reportLine(failed.problem);
        reloadPage(watch->window, *watch->config, pageQuery(failed));
    }
    return G_SOURCE_REMOVE;
}

gboolean onReady(gpointer data) {
    auto* startup = static_cast<Startup*>(data);
    // Chosen before the page loads: the page's address hands it the port.
    const DaemonPlace place = chooseDaemonPlace(*startup->context->config, processEnvironment(), reportLine);
    startup->options.pageQuery = pageQuery(place);
    auto window = createMainWindow(*startup->context, startup->options, startup->sandbox);
    if (!window) {
        exitFatally(windowFailure(window.error()));
    }
    startup->window = *window;
    auto done = startup->setup(place);
    if (!done) {
        exitFatally(setupHookFailure(done.error()));
    }
    if (*done) {
        auto* watch = new DaemonWatch{*window, startup->context->config, place, std::move(**done)};
        g_timeout_add_full(G_PRIORITY_DEFAULT, kDaemonWatchIntervalMs, onDaemonWatch, watch,
                           [](gpointer owned) { delete static_cast<DaemonWatch*>(owned); });
    }
    return G_SOURCE_REMOVE;
}

} // namespace

int runApplication(const AppContext& context, const LaunchOptions& options, SetupHook setup) {
    // The page is drawn without hardware acceleration (see the web view's settings). Saying so before the web
    // engine starts spares it probing the GL drivers in this process and the page's, about 100 ms of the
    // start.
    setShellVariable("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    const std::string identifier(context.config->identity.identifier);
    std::optional<PrimaryInstance> instance;
    // WebKit lets the page's sandboxed process write the user's whole cache folder: the one in the data
    // directory is the application's own. Without a data directory the set-up hook ends the application.
    if (const auto dataDir = resolveAppDataDir(kThisPlatform, processEnvironment(), identifier)) {
        // Made first, so that a library making its cache folder (a private one) does not set the data
        // directory's mode; a failure is the set-up hook's to report.
        if (createAppDataDir(*dataDir)) {
            instance = claimOrRaise(*dataDir);
        }
        replaceShellVariable("XDG_CACHE_HOME", (*dataDir / "cache").string());
    }
    // After the last variable is set: starting the probe starts a GLib thread.
    SandboxProbe sandbox = startSandboxProbe();
    // The window's class (X11) and application id (Wayland) name the desktop entry, which is named for the
    // application id; GTK would take the executable's name instead.
    g_set_prgname(identifier.c_str());
    // No arguments are handed over: GTK's own options stay off.
    if (!gtk_init_check(nullptr, nullptr)) {
        exitFatally(runFailure("cannot open the display"));
    }
    gdk_set_program_class(identifier.c_str());
    g_set_application_name(std::string(context.config->identity.productName).c_str());
    followPageTheme();

    Startup startup{&context, options, std::move(setup), std::move(sandbox), std::move(instance)};
    if (startup.instance) {
        g_unix_fd_add(startup.instance->listenFd(), G_IO_IN, onInstanceRequest, &startup);
    }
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
