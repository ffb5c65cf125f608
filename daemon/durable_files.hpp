// Files written atomically and durably, read whole, and the temporary files a killed write leaves.
#pragma once

#include "json_input.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orbitcast {

/// Replaces `path` with `content` so that a crash at any moment leaves the old or the new file: a
/// temporary file in the same directory, fsync, rename, fsync of the directory. Missing directories are
/// created with mode 0700.
Result<void> writeFileDurably(const std::filesystem::path& path, std::string_view content);

/// Deletes `path` and syncs its directory, so that the deletion outlives a crash.
Result<void> removeFileDurably(const std::filesystem::path& path);

/// Reads a whole file; the error is the system's text.
Result<std::string> readWholeFile(const std::filesystem::path& path);

/// When `name` is a temporary file of writeFileDurably, the name of the file it was to replace.
std::optional<std::string_view> temporaryFileTarget(std::string_view name);

/// Deletes the temporary files in `directory` that writeFileDurably left when it was killed while
/// writing, of the files whose names `replaces` accepts; any other file is left alone.
void removeLeftoverTemporaryFiles(const std::filesystem::path& directory,
                                  const std::function<bool(std::string_view target)>& replaces);

} // namespace orbitcast
