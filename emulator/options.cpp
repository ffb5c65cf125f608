/*
 * Turns the command line into a checked CommandLine, or into one message that says what is wrong,
 * and writes the help and version texts. Parsing is a single pass from left to right that stops at
 * the first error; rules that span two options are tested after the pass. Nothing is printed or
 * opened here: the caller shows the texts and acts on the values. The model names in the help and
 * in the error for an unknown model come from the model table, so they follow it by themselves.
 */
#include "options.hpp"

#include <charconv>
#include <limits>

namespace orbitcast::emulator {
namespace {

// Accepts plain decimal digits only. from_chars skips no spaces and takes no sign for an unsigned
// value, and the test of `rest` refuses trailing text such as "12ms". A number too large for 64
// bits is reported as an error, and one above max is refused: "70000" with max 65535 gives
// nullopt.
std::optional<std::uint64_t> number(const std::string& text, std::uint64_t max) {
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || rest != end || value > max) {
        return std::nullopt;
    }
    return value;
}

std::string modelKeys() {
    std::string keys;
    for (const auto& model : allModels()) {
        // The separator goes in front of each key but the first, giving "studio, classic, duo" and
        // so on.
        keys += (keys.empty() ? "" : ", ") + model.key;
    }
    return keys;
}

} // namespace

// A repeated option overrides the earlier one. --help and --version do not end the parsing, so a
// bad argument after them is still an error.
std::expected<CommandLine, std::string> parseCommandLine(std::span<const std::string> arguments) {
    CommandLine line;
    // Set first, so that the result holds a complete model even without --model.
    line.model = allModels().front();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            line.help = true;
            continue;
        }
        if (option == "--version") {
            line.version = true;
            continue;
        }
        // The options without a value were handled above, so an argument in last place is either
        // missing its value or unknown. The test also keeps the read of the next argument in
        // range.
        if (i + 1 == arguments.size()) {
            if (option.starts_with("--")) {
                return std::unexpected(option + " needs a value; see --help");
            }
            return std::unexpected("unknown argument " + option + "; see --help");
        }
        // Moves past the value, so that the loop goes on with the next option; `option` still
        // refers to the name. The value is taken as it stands, even if it begins with dashes.
        const std::string& value = arguments[++i];
        // Adds the option and its value to the message, as in "--port 70000: expected a port from
        // 0 to 65535".
        const auto numberOr = [&](std::uint64_t max,
                                  const std::string& what) -> std::expected<std::uint64_t, std::string> {
            if (const auto n = number(value, max)) {
                return *n;
            }
            return std::unexpected(option + " " + value + ": expected " + what);
        };
        // Starts out as a valid 0, so the branches that read no number, --model and --log-changes,
        // pass the check at the end of the loop.
        std::expected<std::uint64_t, std::string> parsed;
        if (option == "--port") {
            parsed = numberOr(65535, "a port from 0 to 65535");
            if (parsed) {
                line.port = static_cast<std::uint16_t>(*parsed);
            }
        } else if (option == "--model") {
            auto model = findModel(value);
            if (!model) {
                return std::unexpected("unknown model " + value + "; choose one of " + modelKeys());
            }
            line.model = std::move(*model);
        } else if (option == "--slots") {
            parsed = numberOr(64, "a number of connection slots from 1 to 64");
            // numberOr() checks only the upper limit, so 0 is turned into an error here.
            if (parsed && *parsed == 0) {
                parsed = std::unexpected(option + " " + value +
                                         ": expected a number of connection slots from 1 to 64");
            }
            if (parsed) {
                line.slots = *parsed;
            }
        } else if (option == "--drop" || option == "--drop-in" || option == "--drop-out") {
            parsed = numberOr(100, "a percentage from 0 to 100");
            if (parsed) {
                const double share = static_cast<double>(*parsed) / 100.0;
                // --drop sets both directions; the other two leave the opposite one as it was.
                // Order counts: "--drop 20 --drop-in 50" gives 0.5 in and 0.2 out, while the
                // reverse order gives 0.2 for both.
                line.dropIn = option == "--drop-out" ? line.dropIn : share;
                line.dropOut = option == "--drop-in" ? line.dropOut : share;
            }
        } else if (option == "--delay" || option == "--silent-after" || option == "--silent-for") {
            parsed = numberOr(3'600'000, "milliseconds from 0 to 3600000");
            if (parsed) {
                const std::chrono::milliseconds ms(*parsed);
                if (option == "--delay") {
                    line.delay = ms;
                } else if (option == "--silent-after") {
                    line.silentAfter = ms;
                } else {
                    line.silentFor = ms;
                }
            }
        } else if (option == "--seed") {
            // The limit is that of the 32-bit seed, so the cast below loses nothing.
            parsed = numberOr(std::numeric_limits<std::uint32_t>::max(), "a number from 0 to 4294967295");
            if (parsed) {
                line.seed = static_cast<std::uint32_t>(*parsed);
            }
        } else if (option == "--log-changes") {
            line.changeLog = value;
        } else {
            return std::unexpected("unknown option " + option + "; see --help");
        }
        if (!parsed) {
            return std::unexpected(parsed.error());
        }
    }
    // Tested after the loop, so the two options may come in either order.
    if (line.silentFor && !line.silentAfter) {
        return std::unexpected("--silent-for needs --silent-after");
    }
    return line;
}

std::string usage() {
    // Only the model name and the model list follow the table. The other defaults and limits are
    // plain text here and must be edited along with the parser.
    std::string text =
        "Usage: orbitcast-switcher-emulator [options]\n"
        "Plays a video switcher on 127.0.0.1 for Orbitcast and its tests: answers the switcher protocol on "
        "UDP,\n"
        "sends the state dump of a model, applies SuperSource box, art and border changes and echoes them.\n"
        "\n"
        "  --port N            UDP port on 127.0.0.1 (default 9910; 0 picks a free one, named in the ready "
        "line)\n"
        "  --model NAME        the switcher to play (default " +
        allModels().front().key +
        ", see below)\n"
        "  --slots N           connection slots; a client beyond them is rejected (default 4)\n"
        "  --drop PERCENT      drop this share of the datagrams in each direction (default 0)\n"
        "  --drop-in PERCENT   drop this share of the received datagrams only\n"
        "  --drop-out PERCENT  drop this share of the sent datagrams only\n"
        "  --seed N            seed of the drop decisions, for repeatable runs (default 1)\n"
        "  --delay MS          hold every datagram MS milliseconds in each direction (default 0)\n"
        "  --silent-after MS   fall silent MS milliseconds after start: receive and send nothing\n"
        "  --silent-for MS     with --silent-after: speak again after MS milliseconds (default: stay "
        "silent)\n"
        "  --log-changes PATH  write one JSON line per received datagram with SuperSource changes, to PATH "
        "or -\n"
        "                      for standard output: "
        "{\"monotonicNs\":..,\"size\":..,\"changes\":[{\"superSource\":..,\n"
        "                      \"box\":..,\"mask\":..,<the masked fields>}]} for boxes, with \"art\", "
        "\"borders\"\n"
        "                      and \"boxBorders\" lists alike when the datagram has such changes; "
        "monotonicNs is\n"
        "                      CLOCK_MONOTONIC\n"
        "  --help              this text\n"
        "  --version           the version\n"
        "\n"
        "Signals: SIGUSR1 toggles silence (as if the cable were pulled, then plugged in again); SIGINT and "
        "SIGTERM\n"
        "end the emulator. When listening it prints one line to standard output:\n"
        "  orbitcast-switcher-emulator: listening on 127.0.0.1:PORT as MODEL\n"
        "\n"
        "Models:\n";
    for (const auto& model : allModels()) {
        // Pads the key to 12 columns: "studio" (6 characters) gets 6 spaces. The cap at 11 leaves
        // at least one space after a long key and keeps the unsigned subtraction from wrapping
        // round.
        text += "  " + model.key + std::string(12 - std::min<std::size_t>(model.key.size(), 11), ' ') +
                model.product.name + ": " + model.summary + "\n";
    }
    return text;
}

std::string versionLine() {
    // The version is joined to its neighbours by the compiler, so the macro must be a string
    // literal.
    return "orbitcast-switcher-emulator " ORBITCAST_VERSION "\n";
}

} // namespace orbitcast::emulator
