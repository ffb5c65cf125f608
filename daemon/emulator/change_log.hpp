// The log of received box changes: one JSON line per datagram, for tests and benchmarks.
#pragma once

#include "switcher/protocol.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orbitcast::emulator {

/// `{"monotonicNs":..,"size":..,"changes":[{"superSource":..,"box":..,"mask":..,<masked fields>}]}`
std::string changeLogLine(std::int64_t monotonicNs, std::size_t datagramSize,
                          const std::vector<switcher::BoxChange>& changes);

} // namespace orbitcast::emulator
