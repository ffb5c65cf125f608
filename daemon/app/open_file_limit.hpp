// How many descriptors the daemon may hold open, and how many of them its connections may take.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbitcast {

/// Raises the soft limit on open descriptors to the hard limit; returns the soft limit now in force.
std::uint64_t raiseOpenFileLimit();

/// The most connections the daemon holds under `openFileLimit`, leaving descriptors for preset files, the
/// switcher's socket and the event loop, and never more than 1,024.
std::size_t connectionLimitFor(std::uint64_t openFileLimit);

} // namespace orbitcast
