// Who may talk to the daemon: the Host header (against DNS rebinding) and the page's origins (CORS).
#pragma once

#include "http/exchange.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbitcast {

struct AccessDecision {
    bool allowed = false;
    std::string refusal; // why, when refused
    Headers corsHeaders; // for an allowed page origin: Access-Control-Allow-Origin, -Expose-Headers and Vary
};

struct AccessRules {
    std::uint16_t port;      // the only port the Host header may name
    bool devOrigins = false; // the page's development server is trusted besides the application
};

/// Host must name the loopback address and our port; Origin, when present, must be one of the page's.
AccessDecision checkAccess(std::optional<std::string_view> host, std::optional<std::string_view> origin,
                           const AccessRules& rules);

/// The headers a preflight answer adds to the CORS headers.
Headers preflightHeaders();

} // namespace orbitcast
