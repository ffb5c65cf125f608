#pragma once

#include <glib-object.h>
#include <memory>

namespace orbitcast::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

/// Owns one full reference to a GObject: one a function returned with its ownership, or one taken with
/// g_object_ref. Not for floating references (a widget before its container sinks it).
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

} // namespace orbitcast::gtk
