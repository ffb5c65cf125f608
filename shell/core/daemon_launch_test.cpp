/*
 * Tests how the daemon is located, started and watched, and how the setup hook joins those steps.
 * Most launch tests write a small shell script in place of the daemon, start it for real and
 * compare what it recorded or how it ended. The scripts run asynchronously, so a test waits for a
 * record file or for the exit future before it checks anything. Variables set through the shell
 * functions stay registered for the rest of the process, which is why each test uses variable
 * names of its own.
 */
#include "daemon_launch.hpp"
#include "setup_hook.hpp"
#include "testing/temp_dir.hpp"

#include <chrono>
#include <csignal>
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

// An environment variable of this process for one test, gone after it, so that the tests also pass run as one
// program.
class ScopedVariable {
public:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass string
    // literals.
    ScopedVariable(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    // The variable is removed, not restored to an earlier value, so this suits only names that the
    // test environment does not already use.
    ~ScopedVariable() { unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

TEST(LocateDaemon, LooksBesideTheExecutableOrAboveADepsFolder) {
    struct Case {
        fs::path executable;
        fs::path daemon;
    };
    // The cases cover a plain folder, a folder named exactly deps that is skipped, a name that
    // merely begins with deps and is kept, and an executable directly under the root, whose parent
    // is the root itself.
    for (const Case& c : {Case{"/opt/orbitcast/orbitcast", "/opt/orbitcast/orbitcast-daemon"},
                          Case{"/opt/orbitcast/deps/orbitcast", "/opt/orbitcast/orbitcast-daemon"},
                          Case{"/opt/deps.old/orbitcast", "/opt/deps.old/orbitcast-daemon"},
                          Case{"/orbitcast", "/orbitcast-daemon"}}) {
        const auto located = locateDaemon(c.executable);
        ASSERT_TRUE(located.has_value()) << c.executable;
        EXPECT_EQ(*located, c.daemon);
    }
    // A bare name has no folder part, so there is nowhere to look.
    const auto orphan = locateDaemon("orbitcast");
    ASSERT_FALSE(orphan.has_value());
    EXPECT_EQ(orphan.error(), "current executable path has no parent");
}

TEST(DaemonEnvironment, PointsAtThePresetFolderAndTheSettingsFile) {
    EXPECT_EQ(daemonEnvironment("/home/a/.local/share/com.orbitcast.desktop"),
              (EnvironmentOverrides{
                  {"ORBITCAST_DATA_DIR", "/home/a/.local/share/com.orbitcast.desktop/presets"},
                  {"ORBITCAST_SETTINGS_PATH", "/home/a/.local/share/com.orbitcast.desktop/settings.json"}}));
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls every 20 ms and returns false only once the limit has passed, so a slow machine delays a
// test instead of failing it early.
bool waitFor(const fs::path& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A stand-in daemon: records its variables and whether its input is at its end, writes 4 MiB to each output
// stream (far more than a pipe holds), and only then says it is done.
void writeRecordingDaemon(const fs::path& path, const fs::path& record) {
    // The script writes to a .part file and renames it as its last step. The record therefore
    // appears complete or not at all, and its presence proves that both large writes went through
    // without blocking.
    std::ofstream(path)
        << "#!/bin/sh\n"
        << "out='" << record.string() << "'\n"
        << "{ echo \"$ORBITCAST_DATA_DIR\"; echo \"$ORBITCAST_SETTINGS_PATH\"; echo \"$KEPT\";\n"
        << "  echo \"$ORBITCAST_PORT\";\n"
        << "  if read -r line; then echo \"input: $line\"; else echo 'end of input'; fi; } > \"$out.part\"\n"
        << "head -c 4194304 /dev/zero\nhead -c 4194304 /dev/zero >&2\n"
        << "mv \"$out.part\" \"$out\"\n";
    // Without the execute permission the script could not be started.
    fs::permissions(path, fs::perms::owner_all);
}

// The record has one line for each variable and one for the input. ORBITCAST_SETTINGS_PATH and
// ORBITCAST_PORT are not passed and give empty lines, and KEPT shows that an override wins over
// the inherited value.
TEST(LaunchDetached, GivesTheVariablesClosesInputAndDrainsTheOutput) {
    TempDir temp;
    const fs::path daemon = temp.path() / "orbitcast-daemon";
    writeRecordingDaemon(daemon, temp.path() / "record");
    const ScopedVariable kept("KEPT", "inherited");
    ASSERT_TRUE(
        launchDetached(daemon, {{"ORBITCAST_DATA_DIR", "/d/presets"}, {"KEPT", "replaced"}}).has_value());
    ASSERT_TRUE(waitFor(temp.path() / "record", std::chrono::seconds(20)))
        << "the daemon was blocked or never ran";
    EXPECT_EQ(readText(temp.path() / "record"), "/d/presets\n\nreplaced\n\nend of input\n");
}

// The script prints "unset" for a variable that is absent. SHELL_ONLY is set in this process but
// must not reach the daemon; RECEIVED already has a value, so setShellVariable changes it neither
// here nor there.
TEST(LaunchDetached, KeepsTheShellsOwnVariablesFromTheDaemon) {
    TempDir temp;
    const fs::path daemon = temp.path() / "orbitcast-daemon";
    const fs::path record = temp.path() / "record";
    std::ofstream(daemon) << "#!/bin/sh\n"
                          << "echo \"${SHELL_ONLY-unset} ${RECEIVED-unset}\" > '" << record.string()
                          << ".part'\n"
                          << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
    fs::permissions(daemon, fs::perms::owner_all);
    const ScopedVariable received("RECEIVED", "received");
    setShellVariable("SHELL_ONLY", "1");
    setShellVariable("RECEIVED", "changed");
    EXPECT_STREQ(std::getenv("SHELL_ONLY"), "1");
    EXPECT_STREQ(std::getenv("RECEIVED"), "received");
    ASSERT_TRUE(launchDetached(daemon, {}).has_value());
    ASSERT_TRUE(waitFor(record, std::chrono::seconds(20))) << "the daemon never ran";
    EXPECT_EQ(readText(record), "unset received\n");
}

// Replacing REPLACED twice checks that the second call does not record "changed" as the received
// value. REPLACED_UNSET had no value before, so the daemon must not see it at all, although this
// process does.
TEST(LaunchDetached, GivesTheDaemonWhatTheShellReceivedForAReplacedVariable) {
    TempDir temp;
    const fs::path daemon = temp.path() / "orbitcast-daemon";
    const fs::path record = temp.path() / "record";
    std::ofstream(daemon) << "#!/bin/sh\n"
                          << "echo \"${REPLACED-unset} ${REPLACED_UNSET-unset}\" > '" << record.string()
                          << ".part'\n"
                          << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
    fs::permissions(daemon, fs::perms::owner_all);
    const ScopedVariable received("REPLACED", "received");
    replaceShellVariable("REPLACED", "changed");
    replaceShellVariable("REPLACED", "changed again");
    replaceShellVariable("REPLACED_UNSET", "1");
    EXPECT_STREQ(std::getenv("REPLACED"), "changed again");
    EXPECT_STREQ(std::getenv("REPLACED_UNSET"), "1");
    ASSERT_TRUE(launchDetached(daemon, {}).has_value());
    ASSERT_TRUE(waitFor(record, std::chrono::seconds(20))) << "the daemon never ran";
    EXPECT_EQ(readText(record), "received unset\n");
}

TEST(LaunchDetached, TheExitStatusCanBeWatched) {
    // Each round waits for the exit status before the next one overwrites the same script.
    TempDir temp;
    // A daemon that finds its port taken ends with status 3; one ended by a signal is told by its number.
    for (const auto& [script, status] : {std::pair{"exit 3", 3}, std::pair{"kill -TERM $$", 128 + SIGTERM}}) {
        const fs::path daemon = temp.path() / "orbitcast-daemon";
        std::ofstream(daemon) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(daemon, fs::perms::owner_all);
        auto launched = launchDetached(daemon, {});
        ASSERT_TRUE(launched.has_value()) << script;
        ASSERT_EQ(launched->wait_for(std::chrono::seconds(20)), std::future_status::ready) << script;
        EXPECT_EQ(launched->get(), status) << script;
    }
}

// A missing file and a file without execute permission both have to come back from launchDetached
// as an error, not as a child that ends at once.
TEST(LaunchDetached, AProgramThatCannotStartGivesTheSystemsText) {
    TempDir temp;
    const auto missing = launchDetached(temp.path() / "orbitcast-daemon", {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory");

    std::ofstream(temp.path() / "not-executable") << "#!/bin/sh\n";
    fs::permissions(temp.path() / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
    const auto refused = launchDetached(temp.path() / "not-executable", {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Permission denied");
}

// Stands in for the user's environment: only XDG_DATA_HOME has a value and the user database gives
// no home, so the data directory can come only from the path passed in. The path is captured by
// value because the function outlives this call.
UserEnvironment environmentWithDataHome(const fs::path& dataHome) {
    return {.variable = [dataHome](std::string_view name) -> std::optional<std::string> {
                if (name == "XDG_DATA_HOME") {
                    return dataHome.string();
                }
                return std::nullopt;
            },
            .homeFromUserDatabase = [] { return std::optional<std::string>(); }};
}

TEST(SetupHook, CreatesTheDataDirectoryAndStartsTheDaemonWithItsPaths) {
    TempDir temp;
    fs::create_directories(temp.path() / "app");
    writeRecordingDaemon(temp.path() / "app" / "orbitcast-daemon", temp.path() / "record");
    const fs::path dataHome = temp.path() / "data";

    // The file named orbitcast is not created; only its folder matters for finding the daemon
    // beside it.
    ASSERT_TRUE(runSetupHook(appConfig(), environmentWithDataHome(dataHome),
                             temp.path() / "app" / "orbitcast",
                             DaemonPlace{.port = 8191, .start = true, .problem = {}})
                    .has_value());
    const fs::path appDir = dataHome / "com.orbitcast.desktop";
    EXPECT_TRUE(fs::is_directory(appDir));
    ASSERT_TRUE(waitFor(temp.path() / "record", std::chrono::seconds(20)));
    // The empty third line is KEPT, which this test does not set. The fourth is the port from the
    // DaemonPlace, which shows that the hook passes it on as ORBITCAST_PORT.
    EXPECT_EQ(readText(temp.path() / "record"), (appDir / "presets").string() + "\n" +
                                                    (appDir / "settings.json").string() +
                                                    "\n\n8191\nend of input\n");
    EXPECT_FALSE(fs::exists(appDir / "presets")) << "the presets folder is the daemon's to create";
    EXPECT_FALSE(fs::exists(appDir / "settings.json"));
}

// The calls fail one step later each time: no data home, a data directory that cannot be created,
// an unknown executable, an executable without a folder, and a daemon that is not there. Each text
// has to come through unchanged.
TEST(SetupHook, EachFailingStepGivesItsOwnText) {
    TempDir temp;
    const UserEnvironment noHome{.variable = [](std::string_view) { return std::optional<std::string>(); },
                                 .homeFromUserDatabase = [] { return std::optional<std::string>(); }};
    EXPECT_EQ(runSetupHook(appConfig(), noHome, temp.path() / "orbitcast", {}).error(), "unknown path");

    // A regular file used as the data home makes creating a directory below it fail.
    std::ofstream(temp.path() / "file") << "";
    EXPECT_EQ(runSetupHook(appConfig(), environmentWithDataHome(temp.path() / "file"),
                           temp.path() / "orbitcast", {})
                  .error(),
              "Not a directory");

    const auto environment = environmentWithDataHome(temp.path() / "data");
    EXPECT_EQ(runSetupHook(appConfig(), environment, std::unexpected("executable unknown"), {}).error(),
              "executable unknown");
    EXPECT_EQ(runSetupHook(appConfig(), environment, fs::path("orbitcast"), {}).error(),
              "current executable path has no parent");
    EXPECT_EQ(runSetupHook(appConfig(), environment, temp.path() / "orbitcast", {}).error(),
              "No such file or directory");
}

} // namespace
} // namespace orbitcast
