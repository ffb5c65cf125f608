/*
 * Holds the application's whole configuration as compile-time constants and hands it out by
 * reference. The command list feeds the grant, the grant feeds the configuration object, and
 * appConfig() returns that object, so a caller reaches identity, package data, window settings and
 * permissions through one reference. The parts are joined by spans and string views rather than
 * copies, so they rely on arrays and literals that live as long as the program. Nothing is written
 * at run time, so threads can read it without locking.
 */
#include "config.hpp"

namespace orbitcast {
namespace {

using namespace std::string_view_literals;

// The default command sets of the built-in groups, taken whole, plus spawning with no program allowed. Of the
// commands that change a window only toggle-maximize is here, and none gives file access: download:outcome
// only tells the page where the operator saved a file it handed over.
constexpr std::array kMainWindowCommands{
    // application (8)
    "app:version"sv,
    "app:name"sv,
    "app:framework-version"sv,
    "app:identifier"sv,
    "app:bundle-type"sv,
    "app:register-listener"sv,
    "app:remove-listener"sv,
    "app:supports-multiple-windows"sv,
    // events (4)
    "event:emit"sv,
    "event:emit-to"sv,
    "event:listen"sv,
    "event:unlisten"sv,
    // images (5)
    "image:new"sv,
    "image:from-bytes"sv,
    "image:from-path"sv,
    "image:rgba"sv,
    "image:size"sv,
    // menus (22)
    "menu:new"sv,
    "menu:append"sv,
    "menu:prepend"sv,
    "menu:insert"sv,
    "menu:remove"sv,
    "menu:remove-at"sv,
    "menu:items"sv,
    "menu:get"sv,
    "menu:popup"sv,
    "menu:create-default"sv,
    "menu:set-as-app-menu"sv,
    "menu:set-as-window-menu"sv,
    "menu:text"sv,
    "menu:set-text"sv,
    "menu:is-enabled"sv,
    "menu:set-enabled"sv,
    "menu:set-accelerator"sv,
    "menu:set-as-windows-menu"sv,
    "menu:set-as-help-menu"sv,
    "menu:is-checked"sv,
    "menu:set-checked"sv,
    "menu:set-icon"sv,
    // paths (8)
    "path:resolve-directory"sv,
    "path:resolve"sv,
    "path:normalize"sv,
    "path:join"sv,
    "path:dirname"sv,
    "path:extname"sv,
    "path:basename"sv,
    "path:is-absolute"sv,
    // resources (1)
    "resources:close"sv,
    // tray (12)
    "tray:new"sv,
    "tray:get-by-id"sv,
    "tray:remove-by-id"sv,
    "tray:set-icon"sv,
    "tray:set-menu"sv,
    "tray:set-tooltip"sv,
    "tray:set-title"sv,
    "tray:set-visible"sv,
    "tray:set-temp-dir-path"sv,
    "tray:set-icon-as-template"sv,
    "tray:set-icon-with-as-template"sv,
    "tray:set-show-menu-on-left-click"sv,
    // web view (4)
    "webview:get-all-webviews"sv,
    "webview:position"sv,
    "webview:size"sv,
    "webview:toggle-devtools"sv,
    // window (28)
    "window:get-all-windows"sv,
    "window:scale-factor"sv,
    "window:inner-position"sv,
    "window:outer-position"sv,
    "window:inner-size"sv,
    "window:outer-size"sv,
    "window:is-fullscreen"sv,
    "window:is-minimized"sv,
    "window:is-maximized"sv,
    "window:is-focused"sv,
    "window:is-decorated"sv,
    "window:is-resizable"sv,
    "window:is-maximizable"sv,
    "window:is-minimizable"sv,
    "window:is-closable"sv,
    "window:is-visible"sv,
    "window:is-enabled"sv,
    "window:title"sv,
    "window:current-monitor"sv,
    "window:primary-monitor"sv,
    "window:monitor-from-point"sv,
    "window:available-monitors"sv,
    "window:cursor-position"sv,
    "window:theme"sv,
    "window:is-always-on-top"sv,
    "window:activity-name"sv,
    "window:scene-identifier"sv,
    "window:toggle-maximize"sv,
    // downloads (1)
    "download:outcome"sv,
    // companion programs (1): granted without any program in scope, so it refuses every program
    "shell:spawn"sv,
};

// The single grant views the array above instead of copying it, so an entry added there is granted
// at once. The window name here and the label in mainWindow are separate literals that nothing
// here compares; a new label has to be written in both places for the grant to keep naming that
// window.
constexpr std::array kGrants{
    PermissionGrant{.window = "main", .remoteOrigins = false, .commands = kMainWindowCommands},
};

// The version is given as text from one macro and as three numbers from three others; the build
// has to keep them in step, because nothing here compares them. A changed identifier also changes
// the per-user data directory, so presets and settings stored under the old name would no longer
// be found.
constexpr AppConfig kConfig{
    .identity = {.productName = "Orbitcast",
                 .version = ORBITCAST_VERSION,
                 .identifier = "com.orbitcast.desktop"},
    .package = {.name = "Orbitcast",
                .version = {ORBITCAST_VERSION_MAJOR, ORBITCAST_VERSION_MINOR, ORBITCAST_VERSION_PATCH},
                .authors = "you",
                .description = "Design, store and recall SuperSource layouts of a video switcher",
                .packageName = "app"},
    .mainWindow = {.label = "main",
                   .page = "index.html",
                   .title = "Orbitcast",
                   .width = 800,
                   .height = 600,
                   .maximized = true,
                   .resizable = true,
                   .zoomShortcuts = false,
                   .privateBrowsing = false},
    .permissions = {.grants = kGrants},
};

} // namespace

// The reference stays valid for the whole run, so a caller may keep its address, as
// assembleContext does.
const AppConfig& appConfig() {
    return kConfig;
}

} // namespace orbitcast
