#include "window_icon.hpp"

#include "core/assets.hpp"
#include "gobject_ptr.hpp"

#include <array>
#include <gtk/gtk.h>
#include <string>
#include <vector>

namespace orbitcast {
const AssetTable& embeddedIconAssets();
}

namespace orbitcast::gtk {
namespace {

// The sizes window managers and task switchers pick from; each is drawn from the SVG, sharp.
constexpr std::array kIconSizes{16, 24, 32, 48, 64, 128};

GObjectPtr<GdkPixbuf> drawIcon(const std::string& svg, int size) {
    const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("svg", nullptr));
    if (!loader) {
        return nullptr;
    }
    gdk_pixbuf_loader_set_size(loader.get(), size, size);
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(svg.data()),
                                                 svg.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    // The loader owns the pixbuf it made: a reference of our own keeps it once the loader is gone.
    return GObjectPtr<GdkPixbuf>(pixbuf != nullptr ? static_cast<GdkPixbuf*>(g_object_ref(pixbuf)) : nullptr);
}

} // namespace

void setDefaultWindowIcon(std::string_view iconName) {
    const std::string name(iconName);
    gtk_window_set_default_icon_name(name.c_str());
    const auto svg = lookupAsset(embeddedIconAssets(), "/" + name + ".svg");
    if (!svg) {
        return;
    }
    std::vector<GObjectPtr<GdkPixbuf>> icons;
    for (const int size : kIconSizes) {
        if (auto icon = drawIcon(*svg, size)) {
            icons.push_back(std::move(icon));
        }
    }
    // An icon list takes the place of the icon name; without one the name stays. Windows already shown get it
    // too.
    if (icons.empty()) {
        return;
    }
    // GTK copies the list and takes references of its own to the icons.
    GList* list = nullptr;
    for (const auto& icon : icons) {
        list = g_list_append(list, icon.get());
    }
    gtk_window_set_default_icon_list(list);
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr; window = window->next) {
        gtk_window_set_icon_list(GTK_WINDOW(window->data), list);
    }
    g_list_free(windows);
    g_list_free(list);
}

} // namespace orbitcast::gtk
