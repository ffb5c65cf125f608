// Preset ids and the times of records.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orbitcast {

/// Lowercase canonical UUID, version 4.
bool isPresetId(std::string_view text);
std::string newPresetId();

/// ISO 8601 UTC with milliseconds and the suffix Z.
std::string isoTimestamp(std::chrono::system_clock::time_point time);

} // namespace orbitcast
