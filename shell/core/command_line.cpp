/*
 * Looks for --help and --version among the program's arguments and prints the matching text.
 * answerInformationRequest strips the program's name, lets informationAnswer choose the text and
 * turns the outcome of writing into an exit status; an empty result tells the caller to go on
 * starting.
 */
#include "command_line.hpp"

#include <cstdio>
#include <vector>

namespace orbitcast {

namespace {

constexpr std::string_view kUsage =
    "Usage: orbitcast [--automation | --help | --version]\n"
    "Design, store and recall the picture-in-picture layouts of a video switcher's SuperSource in one "
    "window.\n"
    "The application starts its companion daemon, which keeps the presets and talks to the switcher.\n"
    "\n"
    "  --automation  let a WebDriver driver control the window (for tests)\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Presets and settings live in $XDG_DATA_HOME/com.orbitcast.desktop (by default\n"
    "~/.local/share/com.orbitcast.desktop). See orbitcast(1).\n";

} // namespace

std::optional<std::string> informationAnswer(std::span<const std::string_view> arguments) {
    for (const std::string_view argument : arguments) {
        if (argument == "--help") {
            return std::string(kUsage);
        }
        if (argument == "--version") {
            return "orbitcast " ORBITCAST_VERSION "\n";
        }
    }
    return std::nullopt;
}

std::optional<int> answerInformationRequest(int argc, char** argv) {
    // With argc 0 there is no program name to skip, and the range stays empty.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto answer = informationAnswer(arguments);
    if (!answer) {
        return std::nullopt;
    }
    const bool written = std::fwrite(answer->data(), 1, answer->size(), stdout) == answer->size();
    // fwrite may only have filled the buffer, so the flush is what shows a full disk or closed
    // pipe.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace orbitcast
