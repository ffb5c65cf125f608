/*
 * Works out the per-user data directory and creates it. resolveAppDataDir does no file access of
 * its own and reads variables and the user database only through the UserEnvironment it is given;
 * processEnvironment supplies the real one. createAppDataDir is separate and works on whatever
 * path it is handed.
 */
#include "data_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orbitcast {
namespace {

// An empty value counts as missing in both sources, so HOME="" falls through to the user database.
std::optional<std::filesystem::path> homeDir(const UserEnvironment& environment) {
    if (auto home = environment.variable("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home);
    }
    if (auto home = environment.homeFromUserDatabase(); home && !home->empty()) {
        return std::filesystem::path(*home);
    }
    return std::nullopt;
}

std::optional<std::string> homeOfCurrentUser() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no size; the buffer then starts at 16384 bytes and
    // doubles as long as the entry does not fit.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (result == nullptr || result->pw_dir == nullptr) {
        return std::nullopt;
    }
    // pw_dir points into the local buffer, so the text is copied out before that is freed.
    return std::string(result->pw_dir);
}

} // namespace

UserEnvironment processEnvironment() {
    return {
        .variable = [](std::string_view name) -> std::optional<std::string> {
            const char* value = std::getenv(std::string(name).c_str());
            if (value == nullptr) {
                return std::nullopt;
            }
            return std::string(value);
        },
        .homeFromUserDatabase = homeOfCurrentUser,
    };
}

std::expected<std::filesystem::path, std::string>
resolveAppDataDir(Platform platform, const UserEnvironment& environment, std::string_view identifier) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
    if (auto dataHome = environment.variable("XDG_DATA_HOME");
        platform == Platform::Linux && dataHome && dataHome->starts_with('/')) {
        return std::filesystem::path(*dataHome) / identifier;
    }
    const auto home = homeDir(environment);
    if (!home) {
        return std::unexpected("unknown path");
    }
    if (platform == Platform::MacOS) {
        return *home / "Library" / "Application Support" / identifier;
    }
    return *home / ".local" / "share" / identifier;
}

std::expected<void, std::string> createAppDataDir(const std::filesystem::path& directory) {
    if (mkdir(directory.c_str(), 0777) == 0) {
        return {};
    }
    // Saved first, since the stat below may overwrite errno.
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return {};
    }
    // Only a missing parent is worth recursing for. The path checks end the recursion at a root or
    // an empty path, which have no parent left to create.
    if (error != ENOENT || !directory.has_relative_path() || directory.parent_path() == directory) {
        return std::unexpected(std::strerror(error));
    }
    // Missing parents get the same mode, then the folder itself.
    if (auto parent = createAppDataDir(directory.parent_path()); !parent) {
        return parent;
    }
    // EEXIST is accepted because the name may have appeared since the first try: for "a/b/" the
    // parent is "a/b", so the recursion has already made the folder.
    if (mkdir(directory.c_str(), 0777) == 0 || errno == EEXIST) {
        return {};
    }
    return std::unexpected(std::strerror(errno));
}

} // namespace orbitcast
