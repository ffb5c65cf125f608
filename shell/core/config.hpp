#pragma once

#include <array>
#include <span>
#include <string_view>

namespace orbitcast {

struct Identity {
    std::string_view productName;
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
    std::string_view packageName;
};

struct WindowConfig {
    std::string_view label;
    std::string_view page;
    std::string_view title;
    int width;  ///< the size when not maximised, in logical pixels
    int height; ///< the size when not maximised, in logical pixels
    bool maximized;
    bool resizable;
    bool zoomShortcuts;
    bool privateBrowsing;
};

/// Which commands the page in one window may call.
struct PermissionGrant {
    std::string_view window;
    bool remoteOrigins; ///< false: the page's own content only
    std::span<const std::string_view> commands;
};

struct PermissionSet {
    std::span<const PermissionGrant> grants;
};

struct AppConfig {
    Identity identity;
    PackageInfo package;
    WindowConfig mainWindow;
    PermissionSet permissions;
};

/// The application's configuration and permission set, fixed at build time.
const AppConfig& appConfig();

} // namespace orbitcast
