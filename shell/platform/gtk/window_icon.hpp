#pragma once

#include <string_view>

namespace orbitcast::gtk {

/// Gives every window the application's icon, drawn from the SVG compiled into the executable, so that a run
/// from the build tree shows it as well as an installed one. Falls back to the icon theme's `iconName` when
/// the SVG cannot be drawn (no SVG loader for GdkPixbuf).
void setDefaultWindowIcon(std::string_view iconName);

} // namespace orbitcast::gtk
