#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orbitcast {

/// The name the page suggested for a file it hands over, fit to stand in a folder: its last path part only,
/// without control characters and leading dots; "download" when nothing is left.
std::string savableFileName(std::string_view suggested);

/// `name` when `taken` says no file of that name is in the folder, else the first free "name (2).ext",
/// "name (3).ext", ...: what a save offers, so that accepting it never replaces an earlier file.
std::string freeFileName(std::string_view name, const std::function<bool(std::string_view name)>& taken);

/// freeFileName in `folder` as the file system has it now.
std::string freeFileNameIn(const std::filesystem::path& folder, std::string_view name);

} // namespace orbitcast
