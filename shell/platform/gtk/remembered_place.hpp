#pragma once

#include "core/config.hpp"

#include <filesystem>
#include <gtk/gtk.h>

namespace orbitcast::gtk {

/// Opens `window` where it was when it was last closed, as `file` (in the data directory) keeps it:
/// maximised or not, and its size and place for when it is not; the configuration's size, maximised, when
/// the file is missing or damaged. Call before the window is shown. Writes the file when the window goes.
void rememberWindowPlace(GtkWindow* window, const WindowConfig& config, const std::filesystem::path& file);

} // namespace orbitcast::gtk
