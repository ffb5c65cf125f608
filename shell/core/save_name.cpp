#include "save_name.hpp"

#include <system_error>

namespace orbitcast {
namespace {

// Past this many the folder is left to the save dialog, which asks before it replaces a file.
constexpr int kMostNumberedNames = 9999;

} // namespace

std::string savableFileName(std::string_view suggested) {
    if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
        suggested.remove_prefix(slash + 1);
    }
    std::string name;
    for (const char c : suggested) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            name += c;
        }
    }
    // A leading dot hides the file, and "." or ".." name no file at all.
    name.erase(0, name.find_first_not_of('.'));
    return name.empty() ? "download" : name;
}

std::string freeFileName(std::string_view name, const std::function<bool(std::string_view name)>& taken) {
    if (!taken(name)) {
        return std::string(name);
    }
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = hasExtension ? name.substr(0, dot) : name;
    const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view();
    for (int number = 2; number <= kMostNumberedNames; ++number) {
        std::string numbered =
            std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
        if (!taken(numbered)) {
            return numbered;
        }
    }
    return std::string(name);
}

std::string freeFileNameIn(const std::filesystem::path& folder, std::string_view name) {
    return freeFileName(name, [&](std::string_view candidate) {
        std::error_code error;
        // A name that cannot be checked counts as taken: the next one is offered instead.
        const bool exists =
            std::filesystem::exists(std::filesystem::symlink_status(folder / candidate, error));
        return exists || (error && error != std::errc::no_such_file_or_directory);
    });
}

} // namespace orbitcast
