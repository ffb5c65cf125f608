// Boxes, art and borders between the daemon's records and the switcher's commands: whole numbers within the
// switcher's limits, and one animation frame as the commands of only what changed.
#pragma once

#include "protocol/art_and_borders.hpp"
#include "protocol/boxes.hpp"
#include "switcher/switcher.hpp"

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

/// Art and borders in the switcher's units, clamped to its ranges; and as the switcher reports them.
ArtState artStateOf(const Art& art, std::uint8_t superSource);
Art artOf(const ArtState& state);
BorderState borderStateOf(const Border& border, std::uint8_t superSource);
Border borderOf(const BorderState& state);
BoxBorderState boxBorderStateOf(const BoxBorder& border, std::uint8_t superSource, std::uint8_t box);
BoxBorder boxBorderOf(const BoxBorderState& state);

/// The commands that take a whole SuperSource from `from` to `to.id`'s `to`: the boxes as boxFramePayload
/// sends them, then the changed fields of the art and the SuperSource-wide border in the change commands of
/// `version`, then one `CSSB` per box whose border changed. Art and borders are compared only where both
/// sides have them. Empty when nothing changed.
Bytes superSourceFramePayload(const SuperSourceState& from, const SuperSourceState& to,
                              ProtocolVersion version);

/// The commands that set every field of the parts `held` names to their values in `held`, whatever the
/// switcher has now: each held box as its enable flag, its source and all its geometry, the art and the
/// SuperSource-wide border with every field, and a held box's border where `shown` has box borders.
Bytes heldValuesPayload(const SuperSourceState& shown, const SuperSourceTargets& held,
                        ProtocolVersion version);

/// What a SuperSource showing `shown` shows once `frame` is applied: the frame's boxes, and its art and
/// borders where both have them; the parts the frame leaves out stay as shown.
SuperSourceState afterFrame(const SuperSourceState& shown, const SuperSourceState& frame);

} // namespace orbitcast::switcher
