// Where the daemon keeps its files and where it listens, from its environment.
#pragma once

#include "json/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace orbitcast {

inline constexpr std::uint16_t kDefaultPort = 8090;
inline constexpr std::chrono::milliseconds kDefaultRequestTimeout{15000};
inline constexpr std::chrono::milliseconds kDefaultConnectionAnswerLimit{5000};
inline constexpr std::uint16_t kDefaultSwitcherPort = 9910;

struct DaemonConfig {
    std::filesystem::path presetDirectory;
    std::filesystem::path settingsPath;
    std::uint16_t port = kDefaultPort;
    std::chrono::milliseconds requestTimeout = kDefaultRequestTimeout;
    // How long a request to connect waits for the switcher before it answers; connecting goes on.
    std::chrono::milliseconds connectionAnswerLimit = kDefaultConnectionAnswerLimit;
    std::uint16_t switcherPort = kDefaultSwitcherPort; // the switcher's UDP port
    bool devOrigins = false; // also trust the page's development server (http://localhost:5173)
};

using Environment = std::function<const char*(const char*)>;

/// ORBITCAST_DATA_DIR and ORBITCAST_SETTINGS_PATH, else the application data directory's "presets" and
/// "settings.json"; ORBITCAST_PORT, ORBITCAST_REQUEST_TIMEOUT_MS, ORBITCAST_CONNECTION_ANSWER_MS and
/// ORBITCAST_SWITCHER_PORT exist for tests;
/// ORBITCAST_DEV_ORIGINS=1 trusts the development server's origins (page development and tests).
Result<DaemonConfig> configFromEnvironment(const Environment& environment);

} // namespace orbitcast
