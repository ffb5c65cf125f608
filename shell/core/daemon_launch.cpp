/*
 * Finds the daemon's program, prepares its environment and starts it as a child that the shell
 * does not hold on to. The functions that set shell variables change this process's environment
 * and note what the shell had received; launchDetached later uses those notes to give the daemon
 * the received values instead. Those notes have no lock, so they must be complete before other
 * threads start. After a successful start, detached threads own the output pipes and the wait for
 * the child, and the caller gets only a future with its exit status.
 */
#include "daemon_launch.hpp"

#include "fatal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

extern char** environ;

namespace orbitcast {
namespace {

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
};

std::expected<Pipe, int> makePipe() {
    std::array<int, 2> fds{};
#ifdef __APPLE__
    if (pipe(fds.data()) != 0)
        return std::unexpected(errno);
    // There is no pipe2 here, so close-on-exec is set in a second step; without it other child
    // processes would inherit these ends and could hold the pipes open.
    for (int fd : fds)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
#else
    if (pipe2(fds.data(), O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
#endif
    return Pipe{fds[0], fds[1]};
}

// Ends that are still -1 were never opened, so this also works when only some of the pipes could
// be made.
void closePipes(std::array<Pipe, 3>& pipes) {
    for (Pipe& p : pipes) {
        for (int* fd : {&p.readEnd, &p.writeEnd}) {
            if (*fd >= 0) {
                close(*fd);
            }
            *fd = -1;
        }
    }
}

// Keeps reading so that the child never blocks on a full pipe, and keeps the read end open so that
// its writes do not fail. It returns at end of file or on a read error other than an interruption,
// and closes the descriptor it was given.
void drainAndDiscard(int fd) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got > 0 || (got < 0 && errno == EINTR)) {
            continue;
        }
        break;
    }
    close(fd);
}

// Waits for the child, which also removes its zombie entry. The result follows the convention of
// shells: exit 3 gives 3, an end by SIGTERM (15) gives 128 + 15 = 143, and -1 means the wait
// itself failed.
int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

template <typename Work> void startDetachedThread(Work work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        exitFatally(kLauncherThreadFailure);
    }
}

struct ShellVariable {
    std::string name;
    std::optional<std::string> received; ///< the value the shell received, which the daemon gets
};

// The variables that setShellVariable and replaceShellVariable set; written only before other threads start.
std::vector<ShellVariable>& shellVariables() {
    static std::vector<ShellVariable> variables;
    return variables;
}

bool isShellVariable(std::string_view name) {
    return std::ranges::any_of(shellVariables(), [&](const ShellVariable& v) { return v.name == name; });
}

// Builds the list in three passes so that a name from one source is not repeated by another:
// inherited entries that are neither overridden nor set by the shell, then the received values of
// shell variables, then the overrides. A variable received as "a" and replaced with "b" reaches
// the daemon as "a"; one the shell did not receive is left out.
std::vector<std::string> mergedEnvironment(const EnvironmentOverrides& overrides) {
    std::vector<std::string> entries;
    const auto replaced = [&](std::string_view name) {
        return std::ranges::any_of(overrides, [&](const auto& o) { return o.first == name; });
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        if (!replaced(name) && !isShellVariable(name)) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, received] : shellVariables()) {
        if (received && !replaced(name)) {
            entries.push_back(name + "=" + *received);
        }
    }
    for (const auto& [name, value] : overrides) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

} // namespace

std::expected<std::filesystem::path, std::string> currentExecutable() {
#ifdef __APPLE__
    std::uint32_t size = 0;
    // The first call has no room for the path and only stores the size needed, which includes the
    // terminating null.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        return std::unexpected("the executable's path could not be read");
    std::error_code error;
    auto resolved = std::filesystem::canonical(buffer.c_str(), error);
    if (error)
        return std::unexpected(error.message());
    return resolved;
#else
    std::error_code error;
    auto resolved = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::unexpected(error.message());
    }
    return resolved;
#endif
}

std::expected<std::filesystem::path, std::string> locateDaemon(const std::filesystem::path& executable) {
    // A bare file name has no parent path, and the root directory is its own parent; neither names
    // a folder to look in.
    if (!executable.has_parent_path() || executable.parent_path() == executable) {
        return std::unexpected("current executable path has no parent");
    }
    std::filesystem::path folder = executable.parent_path();
    // For example, /opt/app/deps/shell leads to /opt/app. The name has to match exactly, so a
    // folder called deps.old is used as it is.
    if (folder.filename() == "deps" && folder.has_parent_path()) {
        folder = folder.parent_path();
    }
    return folder / kDaemonExecutableName;
}

void setShellVariable(const std::string& name, const std::string& value) {
    // A variable received with an empty value also counts as received and is left alone.
    if (std::getenv(name.c_str()) != nullptr) {
        return;
    }
    setenv(name.c_str(), value.c_str(), 1);
    shellVariables().push_back({.name = name, .received = std::nullopt});
}

void replaceShellVariable(const std::string& name, const std::string& value) {
    // Only the first call records the received value. On a second call getenv would return the
    // shell's own earlier value, which would then leak to the daemon.
    if (!isShellVariable(name)) {
        const char* received = std::getenv(name.c_str());
        shellVariables().push_back(
            {.name = name,
             .received = received != nullptr ? std::optional<std::string>(received) : std::nullopt});
    }
    setenv(name.c_str(), value.c_str(), 1);
}

EnvironmentOverrides daemonEnvironment(const std::filesystem::path& appDataDir) {
    return {
        {"ORBITCAST_DATA_DIR", (appDataDir / "presets").string()},
        {"ORBITCAST_SETTINGS_PATH", (appDataDir / "settings.json").string()},
    };
}

std::expected<ChildExit, std::string> launchDetached(const std::filesystem::path& program,
                                                     const EnvironmentOverrides& overrides) {
    std::array<Pipe, 3> pipes;
    for (Pipe& p : pipes) {
        auto made = makePipe();
        if (!made) {
            closePipes(pipes);
            return std::unexpected(std::strerror(made.error()));
        }
        p = *made;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose close-on-exec and survive into the daemon, while the original
    // pipe ends close when it starts.
    posix_spawn_file_actions_adddup2(&actions, pipes[0].readEnd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[1].writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[2].writeEnd, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The window system's and the web view's descriptors are none of the daemon's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

    // The daemon starts with default signal handling and nothing blocked, whatever the toolkit set up here.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> environment = mergedEnvironment(overrides);
    std::vector<char*> envp;
    // These pointers refer into the strings of environment, so that vector must not change or go
    // away before posix_spawn returns.
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string programPath = program.string();
    std::array<char*, 2> argv{programPath.data(), nullptr};

    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, programPath.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // The child's ends belong to the child alone; our end of its input is closed at once, so it reads end of
    // file.
    close(pipes[0].readEnd);
    close(pipes[0].writeEnd);
    close(pipes[1].writeEnd);
    close(pipes[2].writeEnd);
    // posix_spawn returns the error number itself and does not report through errno. No drain
    // thread exists yet on this path, so the two read ends are closed here.
    if (failed != 0) {
        close(pipes[1].readEnd);
        close(pipes[2].readEnd);
        return std::unexpected(std::strerror(failed));
    }

    startDetachedThread([fd = pipes[1].readEnd] { drainAndDiscard(fd); });
    startDetachedThread([fd = pipes[2].readEnd] { drainAndDiscard(fd); });
    // The promise is shared with the waiting thread because that thread outlives this call. A
    // future taken from a promise does not block when dropped, so a caller may ignore the result.
    auto exited = std::make_shared<std::promise<int>>();
    ChildExit exit = exited->get_future().share();
    startDetachedThread([exited, pid] { exited->set_value(reap(pid)); });
    return exit;
}

} // namespace orbitcast
