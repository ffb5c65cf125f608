// The application's own arguments: --help and --version answer before any window opens.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orbitcast {

/// The text that `--help` or `--version` asks for (the first of them counts), for standard output; none when
/// neither is among the arguments after the program's name. Every other argument is ignored.
std::optional<std::string> informationAnswer(std::span<const std::string_view> arguments);

/// Writes the answer to `--help` or `--version`, if asked, to standard output and gives the exit status
/// (0, or 1 when standard output could not take it); none when the application should start.
std::optional<int> answerInformationRequest(int argc, char** argv);

} // namespace orbitcast
