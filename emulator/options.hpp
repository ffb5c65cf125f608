// The emulator's command line.
#pragma once

#include "models.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace orbitcast::emulator {

struct CommandLine {
    std::uint16_t port = 9910; // 0: a free port, named in the ready line
    Model model;
    std::size_t slots = 4;
    double dropIn = 0;  // share of received datagrams dropped, 0..1
    double dropOut = 0; // share of sent datagrams dropped, 0..1
    std::chrono::milliseconds delay{0};
    std::uint32_t seed = 1;
    std::optional<std::chrono::milliseconds> silentAfter;
    std::optional<std::chrono::milliseconds> silentFor;
    std::optional<std::string> changeLog; // a path, or "-" for standard output
    bool help = false;
    bool version = false;
};

/// Parses the arguments after the program's name; the error names the bad argument and what would do.
std::expected<CommandLine, std::string> parseCommandLine(std::span<const std::string> arguments);

std::string usage();

/// The line --version prints.
std::string versionLine();

} // namespace orbitcast::emulator
