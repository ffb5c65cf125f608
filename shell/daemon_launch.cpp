#include "daemon_launch.hpp"

#include "fatal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    int read_end = -1;
    int write_end = -1;
};

std::expected<Pipe, int> make_pipe() {
    std::array<int, 2> fds{};
#ifdef __APPLE__
    if (pipe(fds.data()) != 0)
        return std::unexpected(errno);
    for (int fd : fds)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
#else
    if (pipe2(fds.data(), O_CLOEXEC) != 0)
        return std::unexpected(errno);
#endif
    return Pipe{fds[0], fds[1]};
}

void close_pipes(std::array<Pipe, 3>& pipes) {
    for (Pipe& p : pipes) {
        for (int* fd : {&p.read_end, &p.write_end}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }
}

void drain_and_discard(int fd) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        break;
    }
    close(fd);
}

// Without a successful waitpid the ended child would remain as a zombie, so an interrupted wait is
// started again.
void reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void start_detached_thread(void (*work)(int), int argument) {
    try {
        std::thread(work, argument).detach();
    } catch (const std::system_error&) {
        exit_fatally(launcher_thread_failure);
    }
}

// The variables that set_shell_variable added; written only before other threads start.
std::vector<std::string>& shell_variables() {
    static std::vector<std::string> names;
    return names;
}

std::vector<std::string> merged_environment(const EnvironmentOverrides& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        const bool replaced = std::ranges::any_of(overrides, [&](const auto& o) { return o.first == name; });
        const bool own = std::ranges::find(shell_variables(), name) != shell_variables().end();
        if (!replaced && !own)
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

} // namespace

std::expected<std::filesystem::path, std::string> current_executable() {
#ifdef __APPLE__
    std::uint32_t size = 0;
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
    if (error)
        return std::unexpected(error.message());
    return resolved;
#endif
}

std::expected<std::filesystem::path, std::string> locate_daemon(const std::filesystem::path& executable) {
    if (!executable.has_parent_path() || executable.parent_path() == executable)
        return std::unexpected("current executable path has no parent");
    std::filesystem::path folder = executable.parent_path();
    if (folder.filename() == "deps" && folder.has_parent_path())
        folder = folder.parent_path();
    return folder / daemon_executable_name;
}

void set_shell_variable(const std::string& name, const std::string& value) {
    if (std::getenv(name.c_str()) != nullptr)
        return;
    setenv(name.c_str(), value.c_str(), 1);
    shell_variables().push_back(name);
}

EnvironmentOverrides daemon_environment(const std::filesystem::path& app_data_dir) {
    return {
        {"ORBITCAST_DATA_DIR", (app_data_dir / "presets").string()},
        {"ORBITCAST_SETTINGS_PATH", (app_data_dir / "settings.json").string()},
    };
}

std::expected<void, std::string> launch_detached(const std::filesystem::path& program,
                                                 const EnvironmentOverrides& overrides) {
    std::array<Pipe, 3> pipes;
    for (Pipe& p : pipes) {
        auto made = make_pipe();
        if (!made) {
            close_pipes(pipes);
            return std::unexpected(std::strerror(made.error()));
        }
        p = *made;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[0].read_end, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[1].write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[2].write_end, STDERR_FILENO);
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

    std::vector<std::string> environment = merged_environment(overrides);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program_path = program.string();
    std::array<char*, 2> argv{program_path.data(), nullptr};

    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, program_path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // The child's ends belong to the child alone; our end of its input is closed at once, so it reads end of
    // file.
    close(pipes[0].read_end);
    close(pipes[0].write_end);
    close(pipes[1].write_end);
    close(pipes[2].write_end);
    if (failed != 0) {
        close(pipes[1].read_end);
        close(pipes[2].read_end);
        return std::unexpected(std::strerror(failed));
    }

    start_detached_thread(drain_and_discard, pipes[1].read_end);
    start_detached_thread(drain_and_discard, pipes[2].read_end);
    start_detached_thread([](int child) { reap(static_cast<pid_t>(child)); }, static_cast<int>(pid));
    return {};
}

} // namespace orbitcast
