/*
 * Spawns the emulator as a child process with its standard output on a pipe, learns the port from
 * its first line, and later ends and reaps it. The constructor uses readLine for that first line;
 * later readLine calls carry on from the same pipe and buffered_, so lines that arrived together
 * are not lost. stop keeps the exit status, so a second call, such as the destructor's after a
 * test's own, returns it without another signal.
 */
#include "emulator/testing/emulator_process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orbitcast::emulator::testing {

std::string emulatorExecutable() {
    return ORBITCAST_SWITCHER_EMULATOR_EXECUTABLE;
}

EmulatorProcess::EmulatorProcess(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {emulatorExecutable(), "--port", "0"});
    std::vector<char*> argv;
    // argv holds pointers into these strings, so arguments must not change from here until the
    // spawn returns.
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 lacks close-on-exec, so it survives the exec while both original pipe
    // ends close in the child.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    output_ = pipe[0];
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + emulatorExecutable());
    }
    const auto ready = readLine(std::chrono::seconds(10));
    std::smatch match;
    static const std::regex kReady("listening on 127\\.0\\.0\\.1:(\\d+) as ");
    if (!ready || !std::regex_search(*ready, match, kReady)) {
        stop();
        throw std::runtime_error("the emulator did not say it was listening: " + ready.value_or("(nothing)"));
    }
    port_ = static_cast<std::uint16_t>(std::stoi(match[1]));
}

EmulatorProcess::~EmulatorProcess() {
    stop();
    if (output_ >= 0) {
        ::close(output_);
    }
}

void EmulatorProcess::toggleSilence() const {
    ::kill(pid_, SIGUSR1);
}

std::optional<std::string> EmulatorProcess::readLine(std::chrono::milliseconds limit) {
    // The limit covers the whole call, however many reads a line takes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd descriptor{output_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) {
            // An unfinished line stays in buffered_ for the next call.
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got <= 0) {
            return std::nullopt;
        }
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

int EmulatorProcess::stop() {
    if (pid_ > 0 && !exitStatus_) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by SIGTERM itself, signal 15, gives 143.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exitStatus_.value_or(-1);
}

} // namespace orbitcast::emulator::testing
