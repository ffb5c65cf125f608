#include "window_place.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace orbitcast {
namespace {

// Smaller sizes are not a window anyone could work in; larger ones no screen has.
constexpr int kSmallestSide = 200;
constexpr int kLargestSide = 32767;

bool isSide(const nlohmann::json& value) {
    return value.is_number_integer() && value.get<long long>() >= kSmallestSide &&
           value.get<long long>() <= kLargestSide;
}

bool isCoordinate(const nlohmann::json& value) {
    return value.is_number_integer() && value.get<long long>() >= -kLargestSide &&
           value.get<long long>() <= kLargestSide;
}

int overlap(int start, int length, int otherStart, int otherLength) {
    return std::min(start + length, otherStart + otherLength) - std::max(start, otherStart);
}

} // namespace

std::string windowPlaceText(const WindowPlace& place) {
    nlohmann::ordered_json text = {{"maximized", place.maximized}};
    if (place.normal) {
        text["normal"] = {{"x", place.normal->x},
                          {"y", place.normal->y},
                          {"width", place.normal->width},
                          {"height", place.normal->height}};
    }
    return text.dump(2) + "\n";
}

std::optional<WindowPlace> readWindowPlace(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("maximized") || !json["maximized"].is_boolean()) {
        return std::nullopt;
    }
    WindowPlace place{.normal = std::nullopt, .maximized = json["maximized"].get<bool>()};
    if (!json.contains("normal")) {
        return place;
    }
    const auto& normal = json["normal"];
    if (!normal.is_object() || !isCoordinate(normal.value("x", nlohmann::json())) ||
        !isCoordinate(normal.value("y", nlohmann::json())) ||
        !isSide(normal.value("width", nlohmann::json())) ||
        !isSide(normal.value("height", nlohmann::json()))) {
        return std::nullopt;
    }
    place.normal = ScreenRect{normal["x"].get<int>(), normal["y"].get<int>(), normal["width"].get<int>(),
                              normal["height"].get<int>()};
    return place;
}

std::filesystem::path windowPlacePath(const std::filesystem::path& dataDir) {
    return dataDir / "window.json";
}

std::optional<WindowPlace> loadWindowPlace(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return readWindowPlace(text.str());
}

std::expected<void, std::string> storeWindowPlace(const std::filesystem::path& file,
                                                  const WindowPlace& place) {
    const std::string text = windowPlaceText(place);
    const std::filesystem::path temporary = file.string() + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::unexpected(std::strerror(errno));
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error = errno;
    const bool closed = close(fd) == 0;
    if (written && !closed) {
        error = errno;
    }
    if (!written || !closed) {
        unlink(temporary.c_str());
        return std::unexpected(std::strerror(error));
    }
    if (rename(temporary.c_str(), file.c_str()) != 0) {
        const int renameError = errno;
        unlink(temporary.c_str());
        return std::unexpected(std::strerror(renameError));
    }
    return {};
}

FittedPlace fitToScreens(ScreenRect stored, std::span<const ScreenRect> workAreas) {
    const ScreenRect* home = nullptr;
    bool positioned = false;
    for (const ScreenRect& area : workAreas) {
        const bool topEdgeOn = stored.y >= area.y && stored.y < area.y + area.height &&
                               overlap(stored.x, stored.width, area.x, area.width) >= kVisibleEdge;
        if (topEdgeOn) {
            home = &area;
            positioned = true;
            break;
        }
    }
    if (home == nullptr && !workAreas.empty()) {
        home = &workAreas.front();
    }
    if (home != nullptr) {
        stored.width = std::min(stored.width, home->width);
        stored.height = std::min(stored.height, home->height);
    }
    return {.rect = stored, .positioned = positioned};
}

} // namespace orbitcast
