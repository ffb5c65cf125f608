// Boxes between the daemon's records and the switcher's commands: whole numbers within the switcher's
// limits, and one animation frame as the commands of only what changed.
#pragma once

#include "switcher.hpp"
#include "switcher/protocol.hpp"

namespace orbitcast::switcher {

/// The box in the switcher's whole numbers, rounded half up and clamped to its limits.
BoxState boxStateOf(const Box& box, std::uint8_t superSource);
/// A box as the switcher reports it; an uncropped box reads as having no crop.
Box boxOf(const BoxState& state);

/// The commands that take a SuperSource from `from` to `to`: for each box that changed, its enable flag and
/// its source each as a command of their own, then one command with the changed geometry. Empty when
/// nothing changed.
Bytes boxFramePayload(const SuperSourceBoxes& from, const SuperSourceBoxes& to, std::uint8_t superSource,
                      ProtocolVersion version);

} // namespace orbitcast::switcher
