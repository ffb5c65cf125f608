#include "setup_hook.hpp"

#include <unistd.h>

namespace orbitcast {

namespace {

// A daemon answers its status in well under a millisecond; a listener that takes longer is not one.
constexpr std::chrono::milliseconds kProbeLimit{500};
constexpr std::chrono::seconds kEndLimit{3};

} // namespace

DaemonPlace chooseDaemonPlace(const AppConfig& config, const UserEnvironment& environment,
                              const std::function<void(const std::string&)>& report) {
    const auto dataDir = resolveAppDataDir(kThisPlatform, environment, config.identity.identifier);
    if (!dataDir) {
        return {}; // the set-up hook reports it
    }
    const OwnDaemon own{.version = std::string(config.identity.version), .dataDir = *dataDir / "presets"};
    return placeDaemon(daemonPortCandidates(geteuid()),
                       {.holder = [&](std::uint16_t port) { return probeDaemonPort(port, own, kProbeLimit); },
                        .endDaemon = [](std::uint16_t port) { return endDaemonOn(port, kEndLimit); },
                        .report = report});
}

std::expected<std::optional<ChildExit>, std::string>
runSetupHook(const AppConfig& config, const UserEnvironment& environment,
             const std::expected<std::filesystem::path, std::string>& executable, const DaemonPlace& place) {
    const auto dataDir = resolveAppDataDir(kThisPlatform, environment, config.identity.identifier);
    if (!dataDir) {
        return std::unexpected(dataDir.error());
    }
    if (auto created = createAppDataDir(*dataDir); !created) {
        return std::unexpected(created.error());
    }
    if (!executable) {
        return std::unexpected(executable.error());
    }
    const auto daemon = locateDaemon(*executable);
    if (!daemon) {
        return std::unexpected(daemon.error());
    }
    if (!place.start) {
        return std::nullopt;
    }
    EnvironmentOverrides overrides = daemonEnvironment(*dataDir);
    overrides.emplace_back("ORBITCAST_PORT", std::to_string(place.port));
    auto launched = launchDetached(*daemon, overrides);
    if (!launched) {
        return std::unexpected(launched.error());
    }
    return std::optional<ChildExit>(std::move(*launched));
}

} // namespace orbitcast
