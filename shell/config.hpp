#pragma once

#include <array>
#include <span>
#include <string_view>

namespace orbitcast {

struct Identity {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier; ///< also names the per-user data directory
};

struct SemanticVersion {
    int major;
    int minor;
    int patch;
};

struct PackageInfo {
    std::string_view name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

struct WindowConfig {
    std::string_view label;
    std::string_view page;
    std::string_view title;
    int width;  ///< the size when not maximised, in logical pixels
    int height; ///< the size when not maximised, in logical pixels
    bool maximized;
    bool resizable;
    bool zoom_shortcuts;
    bool private_browsing;
};

/// Which commands the page in one window may call.
struct PermissionGrant {
    std::string_view window;
    bool remote_origins; ///< false: the page's own content only
    std::span<const std::string_view> commands;
};

struct PermissionSet {
    std::span<const PermissionGrant> grants;
};

struct AppConfig {
    Identity identity;
    PackageInfo package;
    WindowConfig main_window;
    PermissionSet permissions;
};

/// The application's configuration and permission set, fixed at build time.
const AppConfig& app_config();

} // namespace orbitcast
