/*
 * Rounds a box's position, size and crops to whole numbers and, in clampedToSwitcher(), then holds
 * them within the protocol's limits.
 */
#include "switcher/whole_values.hpp"

#include "protocol/limits.hpp"

#include <algorithm>
#include <cmath>

namespace orbitcast {

double roundHalfUp(double value) {
    // floor(value + 0.5) would round 0.49999999999999994 up; the difference to the floor is exact.
    const double below = std::floor(value);
    // For -4800.5 the floor is -4801 and the difference 0.5, which gives -4800.
    return value - below >= 0.5 ? below + 1 : below;
}

Box wholeValues(const Box& pose) {
    // The copy carries over the fields that aren't rounded, such as id, enabled and source.
    Box box = pose;
    for (double Box::*field :
         {&Box::x, &Box::y, &Box::size, &Box::cropTop, &Box::cropRight, &Box::cropBottom, &Box::cropLeft}) {
        box.*field = roundHalfUp(pose.*field);
    }
    return box;
}

Box clampedToSwitcher(const Box& pose) {
    auto within = [](double value, const limits::Range& range) {
        return std::clamp(value, static_cast<double>(range.low), static_cast<double>(range.high));
    };
    // Rounding comes first: with a low limit of -3400, -3400.6 becomes -3401 and then -3400.
    Box box = wholeValues(pose);
    box.x = within(box.x, limits::kBoxX);
    box.y = within(box.y, limits::kBoxY);
    box.size = within(box.size, limits::kBoxSize);
    box.cropTop = within(box.cropTop, limits::kCropTopBottom);
    box.cropBottom = within(box.cropBottom, limits::kCropTopBottom);
    box.cropLeft = within(box.cropLeft, limits::kCropLeftRight);
    box.cropRight = within(box.cropRight, limits::kCropLeftRight);
    return box;
}

} // namespace orbitcast
