// The log of received SuperSource changes: one JSON line per datagram, for tests and benchmarks.
#pragma once

#include "switcher_state.hpp"

#include <cstdint>
#include <string>

namespace orbitcast::emulator {

/// `{"monotonicNs":..,"size":..,"changes":[{"superSource":..,"box":..,"mask":..,<masked fields>}]}`, the box
/// changes; and only when the datagram has them, `"art":[{"superSource":..,"mask":..,<masked fields>}]`,
/// `"borders":[..]` (SuperSource-wide) and `"boxBorders":[{"superSource":..,"box":..,"mask":..,..}]`. Values
/// are in the switcher's units (placement and bevel as numbers, per-box widths in hundredths).
std::string changeLogLine(std::int64_t monotonicNs, std::size_t datagramSize, const ChangeList& changes);

} // namespace orbitcast::emulator
