// Starts the real orbitcast-switcher-emulator for tests: on a free loopback port unless told otherwise, and
// stopped with SIGTERM when the fixture goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orbitcast::emulator::testing {

/// The emulator of this build.
std::string emulatorExecutable();

class EmulatorProcess {
public:
    /// Starts the emulator with `--port 0` and `arguments` and waits for its ready line; throws when it
    /// does not come within a few seconds.
    explicit EmulatorProcess(std::vector<std::string> arguments = {});
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    /// SIGUSR1: the emulator falls silent, or speaks again.
    void toggleSilence() const;
    /// The next line of standard output after the ready line (the change log with `--log-changes -`).
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    /// Sends SIGTERM and returns the exit status, or 128 + signal.
    int stop();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::uint16_t port_ = 0;
    std::optional<int> exitStatus_;
};

} // namespace orbitcast::emulator::testing
