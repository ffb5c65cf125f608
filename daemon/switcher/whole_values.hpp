// What a switcher shows of a box: whole numbers, halves toward positive infinity as the page rounds them,
// and within its limits where a frame is sent.
#pragma once

#include "records/boxes.hpp"

namespace orbitcast {

/// Nearest whole number, halves toward positive infinity (2.5 gives 3, -2.5 gives -2).
double roundHalfUp(double value);

/// Whole numbers (roundHalfUp), not clamped: what a recall brings the switcher to and what it and the live
/// marks compare the switcher with, so that a value beyond the switcher's limits never counts as shown.
Box wholeValues(const Box& pose);

/// Whole numbers held within the switcher's limits: the frames of a transition, whose entry and exit targets
/// may lie beyond them.
Box clampedToSwitcher(const Box& pose);

} // namespace orbitcast
