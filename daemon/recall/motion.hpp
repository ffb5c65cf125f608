// The rules by which a box moves during a recall; the page's preview moves boxes by the same rules.
#pragma once

#include "protocol/limits.hpp"
#include "records/art_and_borders.hpp"
#include "records/boxes.hpp"
#include "switcher/whole_values.hpp"

#include <string_view>

namespace orbitcast {

inline constexpr double kSmallestSize = limits::kBoxSize.low;

/// Eased progress for p in 0..1; an unknown easing eases as "ease-in-out-cubic".
double ease(double p, std::string_view easing);

/// The box moved just outside the frame as the behaviour says, shrunk to size 70 when `scale` is set;
/// the position is computed from the box's own size first. Source, crop and enabled are unchanged.
Box offscreenTarget(const Box& pose, std::string_view behavior, bool scale);

/// The pose drawn at progress p (0..1) between `from` and `to`, rounded but not clamped. With
/// `zeroScaleSwap` the box shrinks to size 70 at its old place in the first half and grows into `to`.
Box drawnPose(const Box& from, const Box& to, std::string_view easing, bool zeroScaleSwap, double p);

/// The switcher shows the same picture: enabled flags equal and, for an enabled box, source, position,
/// size, crops and (when both have one) border equal.
bool showsSame(const Box& a, const Box& b);

/// An angle in tenths of a degree (0 to 3599) at f (0..1) of the shorter way round from `from` to `to`:
/// 3500 to 100 goes through 0. Half way round goes up.
int angleAt(int from, int to, double f);

/// The art at progress p (0..1) of a linear move: numbers in proportion, sources, placement and the key
/// flags switched at the midpoint.
Art artAt(const Art& from, const Art& to, double p);

/// The SuperSource-wide border at progress p (0..1) of a linear move: numbers in proportion (hue and
/// light direction the shorter way round), enabled and bevel switched at the midpoint.
Border borderAt(const Border& from, const Border& to, double p);

/// A box's border at its box's progress p (0..1) and eased progress f: numbers at f (hue the shorter
/// way round), enabled switched at p = 0.5.
BoxBorder boxBorderAt(const BoxBorder& from, const BoxBorder& to, double p, double f);

} // namespace orbitcast
