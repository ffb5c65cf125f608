/*
 * Answers the page's commands that need only the configuration, giving each value as JSON text.
 * answerAppCommand has three outcomes: a value, a refusal for shell:spawn, and an empty optional
 * for a name it does not know, which leaves the command to the caller.
 */
#include "commands.hpp"

#include <cstdio>

namespace orbitcast {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Where char is signed, bytes from 0x80 up are negative; without the cast they would
            // be escaped as control characters instead of passing through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::optional<CommandResult> answerAppCommand(const AppConfig& config, std::string_view command) {
    if (command == "app:version") {
        return jsonString(config.identity.version);
    }
    if (command == "app:name") {
        return jsonString(config.identity.productName);
    }
    if (command == "app:identifier") {
        return jsonString(config.identity.identifier);
    }
    if (command == "shell:spawn") {
        return std::unexpected("program not allowed: no program may be started from the page");
    }
    return std::nullopt;
}

std::string unsupportedCommand(std::string_view command) {
    return "command " + std::string(command) + " is not supported by this application";
}

} // namespace orbitcast
