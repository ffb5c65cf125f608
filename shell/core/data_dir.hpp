#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orbitcast {

/// Where the environment and the user database are read, so that tests can give their own.
struct UserEnvironment {
    std::function<std::optional<std::string>(std::string_view name)> variable;
    std::function<std::optional<std::string>()> homeFromUserDatabase;
};

/// The process's real environment and the user database entry of the current user.
UserEnvironment processEnvironment();

/// The platforms whose rule for the per-user data directory the application knows.
enum class Platform { Linux, MacOS };

/// The platform this program is built for; every platform's rule is compiled and tested everywhere.
#ifdef __APPLE__
inline constexpr Platform kThisPlatform = Platform::MacOS;
#else
inline constexpr Platform kThisPlatform = Platform::Linux;
#endif

/// The per-user application data directory of `platform` joined with `identifier`: on Linux $XDG_DATA_HOME
/// (when absolute), else $HOME/.local/share; on macOS $HOME/Library/Application Support. The home directory
/// is $HOME when set and not empty, else the user database's. Error "unknown path" when there is no home
/// directory.
std::expected<std::filesystem::path, std::string>
resolveAppDataDir(Platform platform, const UserEnvironment& environment, std::string_view identifier);

/// Creates `directory` and its missing parents with mode 0777 (less the umask). An existing directory is
/// fine. Error: the operating system's text.
std::expected<void, std::string> createAppDataDir(const std::filesystem::path& directory);

} // namespace orbitcast
