#include "permissions.hpp"

#include "assets.hpp"

#include <algorithm>

namespace orbitcast {

bool isPageOriginUrl(std::string_view url) {
    if (!url.starts_with(kPageOrigin)) {
        return false;
    }
    url.remove_prefix(kPageOrigin.size());
    return url.empty() || url.front() == '/' || url.front() == '?' || url.front() == '#';
}

std::expected<void, std::string> authorize(const PermissionSet& permissions, const CommandCall& call) {
    const bool ownOrigin = isPageOriginUrl(call.pageUrl);
    for (const PermissionGrant& grant : permissions.grants) {
        if (grant.window != call.window || (!ownOrigin && !grant.remoteOrigins)) {
            continue;
        }
        if (std::ranges::find(grant.commands, call.command) != grant.commands.end()) {
            return {};
        }
    }
    if (!ownOrigin) {
        return std::unexpected("command " + std::string(call.command) +
                               " not allowed: only the application's own page may call commands");
    }
    return std::unexpected("command " + std::string(call.command) + " not allowed");
}

} // namespace orbitcast
