#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orbitcast {

/// A rectangle on the screen, in logical pixels.
struct ScreenRect {
    int x;
    int y;
    int width;
    int height;
};

/// Where the window was when it was last closed: its place when not maximised, and whether it was.
struct WindowPlace {
    std::optional<ScreenRect> normal; ///< none: the configured size where the window manager puts it
    bool maximized = true;
};

/// The text of the window's place file.
std::string windowPlaceText(const WindowPlace& place);

/// The place a file's text holds; none for text that is not such a place (a damaged file is passed over).
std::optional<WindowPlace> readWindowPlace(std::string_view text);

/// The place file in the data directory, and reading and writing it; a missing or unreadable file is none.
std::filesystem::path windowPlacePath(const std::filesystem::path& dataDir);
std::optional<WindowPlace> loadWindowPlace(const std::filesystem::path& file);
/// Written whole or not at all (a temporary file renamed over the old one). Error: the system's text.
std::expected<void, std::string> storeWindowPlace(const std::filesystem::path& file,
                                                  const WindowPlace& place);

/// The least of the window that must lie on a screen for its stored place to count.
inline constexpr int kVisibleEdge = 48;

struct FittedPlace {
    ScreenRect rect;
    bool positioned; ///< false: the window manager places the window
};

/// `stored` as it can be shown on `workAreas` now: a window no larger than the work area it opens on, and a
/// position only where the window's top edge (where the title bar is) lies on one of them; a window last
/// on a screen that is gone opens where the window manager puts it.
FittedPlace fitToScreens(ScreenRect stored, std::span<const ScreenRect> workAreas);

} // namespace orbitcast
