// What the preset store's files share: the system's text of an error, the hash that tells a file read again
// unchanged, and the preset id a file's name gives.
#pragma once

#include "records/ids_and_times.hpp"
#include "store/durable_files.hpp"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace orbitcast::preset_files {

inline constexpr std::int64_t kMiB = std::int64_t{1024} * 1024;
/// A request stores at most 1 MiB; files of earlier versions were indented, up to 60 times their request.
inline constexpr ReadLimit kPresetFileLimit{256 * kMiB, "a preset file"};
/// About 1 KiB for each preset: 512 MiB is half a million presets.
inline constexpr ReadLimit kIndexFileLimit{512 * kMiB, "the preset index"};
/// About 40 bytes for each preset.
inline constexpr ReadLimit kRundownFileLimit{64 * kMiB, "the rundown"};
/// About 60 bytes for each file of a show of at most 64 MiB.
inline constexpr ReadLimit kImportJournalLimit{64 * kMiB, "the import journal"};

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
