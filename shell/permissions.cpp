/*
 * Decides whether a command call may run, from its window, its page address and the configured
 * grants; a call that no grant covers is refused.
 */
#include "permissions.hpp"

#include "assets.hpp"

#include <algorithm>

namespace orbitcast {

bool is_page_origin_url(std::string_view url) {
    if (!url.starts_with(page_origin))
        return false;
    url.remove_prefix(page_origin.size());
    // The origin must end here or go on with a path, query or fragment; a longer host name that
    // merely begins with the same text does not match.
    return url.empty() || url.front() == '/' || url.front() == '?' || url.front() == '#';
}

std::expected<void, std::string> authorize(const PermissionSet& permissions, const CommandCall& call) {
    const bool own_origin = is_page_origin_url(call.page_url);
    for (const PermissionGrant& grant : permissions.grants) {
        // A foreign page can use only grants marked for remote origins.
        if (grant.window != call.window || (!own_origin && !grant.remote_origins))
            continue;
        if (std::ranges::find(grant.commands, call.command) != grant.commands.end())
            return {};
    }
    if (!own_origin)
        return std::unexpected("command " + std::string(call.command) +
                               " not allowed: only the application's own page may call commands");
    return std::unexpected("command " + std::string(call.command) + " not allowed");
}

} // namespace orbitcast
