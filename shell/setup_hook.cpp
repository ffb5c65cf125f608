#include "setup_hook.hpp"

#include "daemon_launch.hpp"

namespace orbitcast {

std::expected<void, std::string>
run_setup_hook(const AppConfig& config, const UserEnvironment& environment,
               const std::expected<std::filesystem::path, std::string>& executable) {
    const auto data_dir = resolve_app_data_dir(environment, config.identity.identifier);
    if (!data_dir)
        return std::unexpected(data_dir.error());
    if (auto created = create_app_data_dir(*data_dir); !created)
        return created;
    if (!executable)
        return std::unexpected(executable.error());
    const auto daemon = locate_daemon(*executable);
    if (!daemon)
        return std::unexpected(daemon.error());
    return launch_detached(*daemon, daemon_environment(*data_dir));
}

} // namespace orbitcast
