#pragma once

#include "core/assets.hpp"

#include <webkit2/webkit2.h>

namespace orbitcast::gtk {

inline constexpr const char* kPageScheme = "orbitcast";

/// Serves the page's origin from `assets` in `webContext`, as a secure, CORS-enabled scheme.
void registerPageScheme(WebKitWebContext* webContext, const AssetTable& assets);

} // namespace orbitcast::gtk
