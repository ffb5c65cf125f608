#include "window_icon.hpp"

#include "core/assets.hpp"

#include <array>
#include <gtk/gtk.h>
#include <string>

namespace orbitcast {
const AssetTable& embeddedIconAssets();
}

namespace orbitcast::gtk {
namespace {

// The sizes window managers and task switchers pick from; each is drawn from the SVG, sharp.
constexpr std::array kIconSizes{16, 24, 32, 48, 64, 128};

GdkPixbuf* drawIcon(const std::string& svg, int size) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
    if (loader == nullptr)
        return nullptr;
    gdk_pixbuf_loader_set_size(loader, size, size);
    const bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg.data()), svg.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

} // namespace

void setDefaultWindowIcon(std::string_view iconName) {
    const std::string name(iconName);
    gtk_window_set_default_icon_name(name.c_str());
    const auto svg = lookupAsset(embeddedIconAssets(), "/" + name + ".svg");
    if (!svg)
        return;
    GList* icons = nullptr;
    for (const int size : kIconSizes) {
        if (GdkPixbuf* icon = drawIcon(*svg, size))
            icons = g_list_append(icons, icon);
    }
    // An icon list takes the place of the icon name; without one the name stays. Windows already shown get it
    // too.
    if (icons != nullptr) {
        gtk_window_set_default_icon_list(icons);
        GList* windows = gtk_window_list_toplevels();
        for (GList* window = windows; window != nullptr; window = window->next)
            gtk_window_set_icon_list(GTK_WINDOW(window->data), icons);
        g_list_free(windows);
    }
    g_list_free_full(icons, g_object_unref);
}

} // namespace orbitcast::gtk
