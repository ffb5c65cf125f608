#pragma once

#include "config.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace orbitcast {

/// One command call from a page: which window's page made it, the page's address and the command's name.
struct CommandCall {
    std::string_view window;
    std::string_view pageUrl;
    std::string_view command;
};

/// Whether `permissions` grant `call`. The error is the text returned to the page.
std::expected<void, std::string> authorize(const PermissionSet& permissions, const CommandCall& call);

/// Whether `url` belongs to the page's own origin.
bool isPageOriginUrl(std::string_view url);

} // namespace orbitcast
