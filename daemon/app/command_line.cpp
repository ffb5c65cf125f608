/*
 * Decides from the arguments whether the daemon should serve, print a text or refuse to start. It
 * prints nothing and does not exit; the caller gets a text, an empty optional or an error and acts
 * on it. The usage text also documents the environment variables, which are read elsewhere, by
 * configFromEnvironment.
 */
#include "app/command_line.hpp"

#include <string_view>

namespace orbitcast {

namespace {

// Written by hand: a variable added or changed in configFromEnvironment has to be changed here
// too.
constexpr std::string_view kUsage =
    "Usage: orbitcast-daemon [--help | --version]\n"
    "The companion daemon of Orbitcast: serves the page's JSON API on http://127.0.0.1:8090/api/v1, keeps "
    "the\n"
    "presets and the settings, and drives the simulated switcher or a switcher on the network. The "
    "application\n"
    "starts it; it runs until SIGINT or SIGTERM.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  ORBITCAST_DATA_DIR            the preset folder (default: presets in the data directory)\n"
    "  ORBITCAST_SETTINGS_PATH       the settings file (default: settings.json in the data directory)\n"
    "  XDG_DATA_HOME, HOME           the data directory is $XDG_DATA_HOME/com.orbitcast.desktop, else\n"
    "                                $HOME/.local/share/com.orbitcast.desktop\n"
    "  ORBITCAST_PORT                the TCP port on 127.0.0.1 (default 8090)\n"
    "  ORBITCAST_SWITCHER_PORT       the switcher's UDP port (default 9910)\n"
    "  ORBITCAST_REQUEST_TIMEOUT_MS  how long a request may take to arrive, in milliseconds (default 15000)\n"
    "  ORBITCAST_CONNECTION_ANSWER_MS\n"
    "                                how long connecting waits for a switcher, in ms (default 5000)\n"
    "  ORBITCAST_DEV_ORIGINS         1: also trust the page's development server at http://localhost:5173\n"
    "\n"
    "Exit status: 0 after SIGINT or SIGTERM, 2 bad arguments or environment, 3 port in use, 4 cannot "
    "listen.\n"
    "See orbitcast-daemon(1).\n";

} // namespace

Result<std::optional<std::string>> daemonCommandLine(std::span<const std::string> arguments) {
    // All arguments are searched before any is refused, so "--port --version" still prints the
    // version.
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
            return std::string(kUsage);
        }
        if (argument == "--version") {
            // The literals are joined at compile time, so ORBITCAST_VERSION must be a string
            // literal.
            return "orbitcast-daemon " ORBITCAST_VERSION "\n";
        }
    }
    // Only the first argument is named, even when several are unknown.
    if (!arguments.empty()) {
        return std::unexpected("unknown argument " + arguments.front() + "; see --help");
    }
    // A success that holds no text, distinct from an error: callers check the Result first, then
    // the optional.
    return std::nullopt;
}

std::string daemonVersion() {
    return ORBITCAST_VERSION;
}

} // namespace orbitcast
