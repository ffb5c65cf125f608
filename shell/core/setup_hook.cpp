#include "setup_hook.hpp"

#include "daemon_launch.hpp"

namespace orbitcast {

std::expected<void, std::string>
runSetupHook(const AppConfig& config, const UserEnvironment& environment,
             const std::expected<std::filesystem::path, std::string>& executable) {
    const auto dataDir = resolveAppDataDir(kThisPlatform, environment, config.identity.identifier);
    if (!dataDir)
        return std::unexpected(dataDir.error());
    if (auto created = createAppDataDir(*dataDir); !created)
        return created;
    if (!executable)
        return std::unexpected(executable.error());
    const auto daemon = locateDaemon(*executable);
    if (!daemon)
        return std::unexpected(daemon.error());
    return launchDetached(*daemon, daemonEnvironment(*dataDir));
}

} // namespace orbitcast
