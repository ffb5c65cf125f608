/*
 * Decides from the Host and Origin headers whether a request may be answered, and which CORS
 * headers its answer carries. The host is tested first and must be present; a request without an
 * Origin then passes with no CORS headers. The decision starts as refused and turns to allowed
 * only at the end, so an early return is a refusal with its reason.
 */
#include "api/access.hpp"

#include <algorithm>
#include <array>

namespace orbitcast {

namespace {

constexpr std::string_view kApplicationOrigin = "orbitcast://localhost";
// Any local program can listen on this port, so these are trusted only when asked for.
constexpr std::array<std::string_view, 2> kDevelopmentOrigins = {
    "http://localhost:5173",
    "http://127.0.0.1:5173",
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal reads as many characters of b as a has. Only
    // ASCII letters are folded, whatever the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool isLoopbackHost(std::string_view host, std::uint16_t port) {
    // The colon belongs to the suffix, so for port 8080 the host localhost:18080 does not match. A
    // host without a port is refused too.
    const std::string suffix = ":" + std::to_string(port);
    if (!host.ends_with(suffix)) {
        return false;
    }
    const std::string_view name = host.substr(0, host.size() - suffix.size());
    return name == "127.0.0.1" || name == "[::1]" || equalsIgnoringCase(name, "localhost");
}

} // namespace

AccessDecision checkAccess(std::optional<std::string_view> host, std::optional<std::string_view> origin,
                           const AccessRules& rules) {
    const std::uint16_t port = rules.port;
    AccessDecision decision;
    if (!host || !isLoopbackHost(*host, port)) {
        decision.refusal = "Requests must be addressed to 127.0.0.1:" + std::to_string(port) +
                           ", localhost:" + std::to_string(port) + " or [::1]:" + std::to_string(port);
        return decision;
    }
    if (origin) {
        const bool development =
            rules.devOrigins && std::find(kDevelopmentOrigins.begin(), kDevelopmentOrigins.end(), *origin) !=
                                    kDevelopmentOrigins.end();
        if (*origin != kApplicationOrigin && !development) {
            decision.refusal = "Requests from the origin " + std::string(*origin) + " are not allowed";
            // Returning before the CORS headers are set keeps the refusal unreadable to the
            // refused page.
            return decision;
        }
        // The page reads a preset's revision from its ETag, which a cross-origin answer hides unless exposed.
        decision.corsHeaders = {{"Access-Control-Allow-Origin", std::string(*origin)},
                                {"Access-Control-Expose-Headers", "ETag"},
                                {"Vary", "Origin"}};
    }
    decision.allowed = true;
    return decision;
}

Headers preflightHeaders() {
    return {{"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE"},
            {"Access-Control-Allow-Headers", "content-type, if-match, idempotency-key"},
            {"Access-Control-Max-Age", "600"}};
}

} // namespace orbitcast
