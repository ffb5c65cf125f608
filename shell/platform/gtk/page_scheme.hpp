#pragma once

#include "assets.hpp"

#include <webkit2/webkit2.h>

namespace orbitcast::gtk {

inline constexpr const char* page_scheme = "orbitcast";

/// Serves the page's origin from `assets` in `web_context`, as a secure, CORS-enabled scheme.
void register_page_scheme(WebKitWebContext* web_context, const AssetTable& assets);

} // namespace orbitcast::gtk
