#include "daemon_launch.hpp"
#include "setup_hook.hpp"
#include "testing/temp_dir.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace orbitcast {
namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

TEST(LocateDaemon, LooksBesideTheExecutableOrAboveADepsFolder) {
    struct Case {
        fs::path executable;
        fs::path daemon;
    };
    for (const Case& c : {Case{"/opt/orbitcast/orbitcast", "/opt/orbitcast/orbitcast-daemon"},
                          Case{"/opt/orbitcast/deps/orbitcast", "/opt/orbitcast/orbitcast-daemon"},
                          Case{"/opt/deps.old/orbitcast", "/opt/deps.old/orbitcast-daemon"},
                          Case{"/orbitcast", "/orbitcast-daemon"}}) {
        const auto located = locate_daemon(c.executable);
        ASSERT_TRUE(located.has_value()) << c.executable;
        EXPECT_EQ(*located, c.daemon);
    }
    const auto orphan = locate_daemon("orbitcast");
    ASSERT_FALSE(orphan.has_value());
    EXPECT_EQ(orphan.error(), "current executable path has no parent");
}

TEST(DaemonEnvironment, PointsAtThePresetFolderAndTheSettingsFile) {
    EXPECT_EQ(daemon_environment("/home/a/.local/share/com.orbitcast.desktop"),
              (EnvironmentOverrides{
                  {"ORBITCAST_DATA_DIR", "/home/a/.local/share/com.orbitcast.desktop/presets"},
                  {"ORBITCAST_SETTINGS_PATH", "/home/a/.local/share/com.orbitcast.desktop/settings.json"}}));
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool wait_for(const fs::path& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A stand-in daemon: records its variables and whether its input is at its end, writes 4 MiB to each output
// stream (far more than a pipe holds), and only then says it is done.
void write_recording_daemon(const fs::path& path, const fs::path& record) {
    std::ofstream(path)
        << "#!/bin/sh\n"
        << "out='" << record.string() << "'\n"
        << "{ echo \"$ORBITCAST_DATA_DIR\"; echo \"$ORBITCAST_SETTINGS_PATH\"; echo \"$KEPT\";\n"
        << "  if read -r line; then echo \"input: $line\"; else echo 'end of input'; fi; } > \"$out.part\"\n"
        << "head -c 4194304 /dev/zero\nhead -c 4194304 /dev/zero >&2\n"
        << "mv \"$out.part\" \"$out\"\n";
    fs::permissions(path, fs::perms::owner_all);
}

TEST(LaunchDetached, GivesTheVariablesClosesInputAndDrainsTheOutput) {
    TempDir temp;
    const fs::path daemon = temp.path() / "orbitcast-daemon";
    write_recording_daemon(daemon, temp.path() / "record");
    setenv("KEPT", "inherited", 1);
    ASSERT_TRUE(
        launch_detached(daemon, {{"ORBITCAST_DATA_DIR", "/d/presets"}, {"KEPT", "replaced"}}).has_value());
    ASSERT_TRUE(wait_for(temp.path() / "record", std::chrono::seconds(20)))
        << "the daemon was blocked or never ran";
    EXPECT_EQ(read_text(temp.path() / "record"), "/d/presets\n\nreplaced\nend of input\n");
}

TEST(LaunchDetached, KeepsTheShellsOwnVariablesFromTheDaemon) {
    TempDir temp;
    const fs::path daemon = temp.path() / "orbitcast-daemon";
    const fs::path record = temp.path() / "record";
    std::ofstream(daemon) << "#!/bin/sh\n"
                          << "echo \"${SHELL_ONLY-unset} ${RECEIVED-unset}\" > '" << record.string()
                          << ".part'\n"
                          << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
    fs::permissions(daemon, fs::perms::owner_all);
    setenv("RECEIVED", "received", 1);
    set_shell_variable("SHELL_ONLY", "1");
    set_shell_variable("RECEIVED", "changed");
    EXPECT_STREQ(std::getenv("SHELL_ONLY"), "1");
    EXPECT_STREQ(std::getenv("RECEIVED"), "received");
    ASSERT_TRUE(launch_detached(daemon, {}).has_value());
    ASSERT_TRUE(wait_for(record, std::chrono::seconds(20))) << "the daemon never ran";
    EXPECT_EQ(read_text(record), "unset received\n");
}

TEST(LaunchDetached, AProgramThatCannotStartGivesTheSystemsText) {
    TempDir temp;
    const auto missing = launch_detached(temp.path() / "orbitcast-daemon", {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory");

    std::ofstream(temp.path() / "not-executable") << "#!/bin/sh\n";
    fs::permissions(temp.path() / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
    const auto refused = launch_detached(temp.path() / "not-executable", {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Permission denied");
}

UserEnvironment environment_with_data_home(const fs::path& data_home) {
    return {.variable = [data_home](std::string_view name) -> std::optional<std::string> {
                if (name == "XDG_DATA_HOME")
                    return data_home.string();
                return std::nullopt;
            },
            .home_from_user_database = [] { return std::optional<std::string>(); }};
}

TEST(SetupHook, CreatesTheDataDirectoryAndStartsTheDaemonWithItsPaths) {
    TempDir temp;
    fs::create_directories(temp.path() / "app");
    write_recording_daemon(temp.path() / "app" / "orbitcast-daemon", temp.path() / "record");
    const fs::path data_home = temp.path() / "data";

    ASSERT_TRUE(
        run_setup_hook(app_config(), environment_with_data_home(data_home), temp.path() / "app" / "orbitcast")
            .has_value());
    const fs::path app_dir = data_home / "com.orbitcast.desktop";
    EXPECT_TRUE(fs::is_directory(app_dir));
    ASSERT_TRUE(wait_for(temp.path() / "record", std::chrono::seconds(20)));
    EXPECT_EQ(read_text(temp.path() / "record"), (app_dir / "presets").string() + "\n" +
                                                     (app_dir / "settings.json").string() +
                                                     "\n\nend of input\n");
    EXPECT_FALSE(fs::exists(app_dir / "presets")) << "the presets folder is the daemon's to create";
    EXPECT_FALSE(fs::exists(app_dir / "settings.json"));
}

TEST(SetupHook, EachFailingStepGivesItsOwnText) {
    TempDir temp;
    const UserEnvironment no_home{.variable = [](std::string_view) { return std::optional<std::string>(); },
                                  .home_from_user_database = [] { return std::optional<std::string>(); }};
    EXPECT_EQ(run_setup_hook(app_config(), no_home, temp.path() / "orbitcast").error(), "unknown path");

    std::ofstream(temp.path() / "file") << "";
    EXPECT_EQ(run_setup_hook(app_config(), environment_with_data_home(temp.path() / "file"),
                             temp.path() / "orbitcast")
                  .error(),
              "Not a directory");

    const auto environment = environment_with_data_home(temp.path() / "data");
    EXPECT_EQ(run_setup_hook(app_config(), environment, std::unexpected("executable unknown")).error(),
              "executable unknown");
    EXPECT_EQ(run_setup_hook(app_config(), environment, fs::path("orbitcast")).error(),
              "current executable path has no parent");
    EXPECT_EQ(run_setup_hook(app_config(), environment, temp.path() / "orbitcast").error(),
              "No such file or directory");
}

} // namespace
} // namespace orbitcast
