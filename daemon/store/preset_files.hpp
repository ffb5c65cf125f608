// What the preset store's files share: the system's text of an error, the hash that tells a file read again
// unchanged, and the preset id a file's name gives.
#pragma once

#include "records/ids_and_times.hpp"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace orbitcast::preset_files {

/// The system's text for an errno value.
inline std::string systemError(int error) {
    return std::strerror(error);
}

/// Of a file's bytes, to tell a file read again unchanged.
inline std::size_t contentHash(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

/// The preset id of a file named `<id>.json`; empty for any other name.
inline std::string stemOfPresetFile(std::string_view name) {
    constexpr std::string_view suffix = ".json";
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) {
        return {};
    }
    std::string stem(name.substr(0, name.size() - suffix.size()));
    return isPresetId(stem) ? stem : std::string();
}

} // namespace orbitcast::preset_files
