#include "remembered_place.hpp"

#include "core/window_place.hpp"

#include <cstdio>
#include <vector>

namespace orbitcast::gtk {
namespace {

constexpr auto kNotNormal = static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED |
                                                        GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

struct Keeper {
    std::filesystem::path file;
    WindowPlace place;
    GdkWindowState state{};
    /// The window asked to open maximised and is not yet: the sizes it has until then are not its own.
    bool awaitingMaximise = false;
};

std::vector<ScreenRect> workAreas() {
    std::vector<ScreenRect> areas;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; display != nullptr && i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        areas.push_back({area.x, area.y, area.width, area.height});
    }
    return areas;
}

gboolean onStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* keeper = static_cast<Keeper*>(data);
    keeper->state = event->new_window_state;
    if ((keeper->state & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
        keeper->awaitingMaximise = false;
    }
    return FALSE;
}

gboolean onConfigured(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* keeper = static_cast<Keeper*>(data);
    if (keeper->awaitingMaximise || (keeper->state & kNotNormal) != 0) {
        return FALSE;
    }
    ScreenRect normal{};
    gtk_window_get_position(GTK_WINDOW(widget), &normal.x, &normal.y);
    gtk_window_get_size(GTK_WINDOW(widget), &normal.width, &normal.height);
    keeper->place.normal = normal;
    return FALSE;
}

void onDestroy(GtkWidget*, gpointer data) {
    auto* keeper = static_cast<Keeper*>(data);
    keeper->place.maximized = (keeper->state & GDK_WINDOW_STATE_MAXIMIZED) != 0 || keeper->awaitingMaximise;
    if (auto stored = storeWindowPlace(keeper->file, keeper->place); !stored) {
        std::fprintf(stderr, "The window's size and place could not be kept in %s: %s.\n",
                     keeper->file.c_str(), stored.error().c_str());
        std::fflush(stderr);
    }
}

} // namespace

void rememberWindowPlace(GtkWindow* window, const WindowConfig& config, const std::filesystem::path& file) {
    auto* keeper = new Keeper{file, loadWindowPlace(file).value_or(
                                        WindowPlace{.normal = std::nullopt, .maximized = config.maximized})};
    g_object_set_data_full(G_OBJECT(window), "orbitcast-window-place", keeper,
                           [](gpointer owned) { delete static_cast<Keeper*>(owned); });
    gtk_window_set_default_size(window, config.width, config.height);
    if (keeper->place.normal) {
        const FittedPlace fitted = fitToScreens(*keeper->place.normal, workAreas());
        gtk_window_set_default_size(window, fitted.rect.width, fitted.rect.height);
        if (fitted.positioned) {
            gtk_window_move(window, fitted.rect.x, fitted.rect.y);
        }
    }
    if (keeper->place.maximized) {
        gtk_window_maximize(window);
        keeper->awaitingMaximise = true;
    }
    g_signal_connect(window, "window-state-event", G_CALLBACK(onStateChanged), keeper);
    g_signal_connect(window, "configure-event", G_CALLBACK(onConfigured), keeper);
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), keeper);
}

} // namespace orbitcast::gtk
