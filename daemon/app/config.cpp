/*
 * Builds the daemon's configuration from environment variables, read through a lookup function
 * that the caller passes in. Each variable is optional: when it is unset or empty, the value that
 * DaemonConfig starts with or the default data directory applies. The first bad value ends the
 * reading with an error that names the variable, so no partly filled configuration is returned.
 */
#include "app/config.hpp"

#include <charconv>
#include <string>

namespace orbitcast {

namespace {

constexpr const char* kApplicationId = "com.orbitcast.desktop";

// Makes an empty variable count as unset, so the callers need only one null test.
const char* nonEmpty(const char* value) {
    return value != nullptr && *value != '\0' ? value : nullptr;
}

Result<std::filesystem::path> applicationDataDirectory(const Environment& environment) {
    const char* home = nonEmpty(environment("HOME"));
#ifdef __APPLE__
    // On this platform HOME is the only source, and XDG_DATA_HOME is not consulted.
    if (home == nullptr) {
        return std::unexpected(
            "HOME is not set, so the data directory is unknown; set ORBITCAST_DATA_DIR and "
            "ORBITCAST_SETTINGS_PATH");
    }
    return std::filesystem::path(home) / "Library/Application Support" / kApplicationId;
#else
    // The XDG base directory rules ignore a relative XDG_DATA_HOME.
    if (const char* dataHome = nonEmpty(environment("XDG_DATA_HOME"));
        dataHome != nullptr && dataHome[0] == '/') {
        return std::filesystem::path(dataHome) / kApplicationId;
    }
    // HOME is required only here, after XDG_DATA_HOME has failed to give an absolute path.
    if (home == nullptr) {
        return std::unexpected("Neither XDG_DATA_HOME nor HOME is set, so the data directory is unknown; set "
                               "ORBITCAST_DATA_DIR and ORBITCAST_SETTINGS_PATH");
    }
    return std::filesystem::path(home) / ".local/share" / kApplicationId;
#endif
}

Result<long long> wholeNumber(const char* name, const char* text, long long low, long long high) {
    long long value = 0;
    const char* end = text + std::char_traits<char>::length(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    // from_chars accepts no leading space or plus sign and reports overflow as an error. For "80a"
    // it reads 80 but stops before the end, so the test on stop is what refuses trailing text.
    if (error != std::errc() || stop != end || value < low || value > high) {
        return std::unexpected(std::string(name) + " must be a whole number from " + std::to_string(low) +
                               " to " + std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

} // namespace

Result<DaemonConfig> configFromEnvironment(const Environment& environment) {
    DaemonConfig config;
    const char* dataDir = nonEmpty(environment("ORBITCAST_DATA_DIR"));
    const char* settingsPath = nonEmpty(environment("ORBITCAST_SETTINGS_PATH"));
    // The data directory is looked up when at least one path is missing. With both set, a missing
    // HOME is no error.
    if (dataDir == nullptr || settingsPath == nullptr) {
        auto base = applicationDataDirectory(environment);
        if (!base) {
            return std::unexpected(base.error());
        }
        config.presetDirectory = *base / "presets";
        config.settingsPath = *base / "settings.json";
    }
    // An explicit path replaces the default filled in above, so one variable can be set while the
    // other keeps its default.
    if (dataDir != nullptr) {
        config.presetDirectory = dataDir;
    }
    if (settingsPath != nullptr) {
        config.settingsPath = settingsPath;
    }
    if (const char* port = nonEmpty(environment("ORBITCAST_PORT"))) {
        // 0 is accepted here, unlike for the switcher's port below.
        auto number = wholeNumber("ORBITCAST_PORT", port, 0, 65535);
        if (!number) {
            return std::unexpected(number.error());
        }
        // The range check above keeps the number within 16 bits, so the cast loses nothing.
        config.port = static_cast<std::uint16_t>(*number);
    }
    if (const char* timeout = nonEmpty(environment("ORBITCAST_REQUEST_TIMEOUT_MS"))) {
        // From one millisecond to one hour; zero is refused.
        auto number = wholeNumber("ORBITCAST_REQUEST_TIMEOUT_MS", timeout, 1, 3'600'000);
        if (!number) {
            return std::unexpected(number.error());
        }
        config.requestTimeout = std::chrono::milliseconds(*number);
    }
    if (const char* limit = nonEmpty(environment("ORBITCAST_CONNECTION_ANSWER_MS"))) {
        // The upper limit is ten minutes.
        auto number = wholeNumber("ORBITCAST_CONNECTION_ANSWER_MS", limit, 1, 600'000);
        if (!number) {
            return std::unexpected(number.error());
        }
        config.connectionAnswerLimit = std::chrono::milliseconds(*number);
    }
    if (const char* port = nonEmpty(environment("ORBITCAST_SWITCHER_PORT"))) {
        auto number = wholeNumber("ORBITCAST_SWITCHER_PORT", port, 1, 65535);
        if (!number) {
            return std::unexpected(number.error());
        }
        config.switcherPort = static_cast<std::uint16_t>(*number);
    }
    if (const char* devOrigins = nonEmpty(environment("ORBITCAST_DEV_ORIGINS"))) {
        const std::string_view value = devOrigins;
        // Other spellings such as "true" are an error and are not quietly taken as off.
        if (value != "0" && value != "1") {
            return std::unexpected(
                "ORBITCAST_DEV_ORIGINS must be 1 (trust the development server's origins) or 0, "
                "not \"" +
                std::string(value) + "\"");
        }
        config.devOrigins = value == "1";
    }
    return config;
}

} // namespace orbitcast
