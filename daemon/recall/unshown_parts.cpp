/*
 * Compares the parts a recall names with the switcher's current SuperSource, where an empty
 * optional stands for a part that the switcher lacks.
 */
#include "recall/unshown_parts.hpp"

#include <algorithm>

namespace orbitcast {

std::vector<std::string> unshownParts(const SuperSourceState& current, const SuperSourceTargets& named) {
    // Chooses between the two border messages below; one box with a border of its own is enough.
    const bool boxBorders =
        std::ranges::any_of(current.boxes, [](const Box& box) { return box.border.has_value(); });
    std::vector<std::string> warnings;
    if (named.art && !current.art) {
        warnings.emplace_back("This switcher has no SuperSource art: the art is not shown");
    }
    if (named.border && !current.border) {
        warnings.emplace_back(boxBorders
                                  ? "This switcher has a border on each box instead of one round all "
                                    "the boxes: the SuperSource's border is not shown"
                                  : "This switcher has no SuperSource border: the border is not shown");
    }
    for (int i = 0; i < kBoxCount; ++i) {
        const std::optional<Box>& box = named.boxes[i];
        if (box && box->border && !current.boxes[i].border) {
            warnings.emplace_back(
                "This switcher has no border on each box: the boxes' borders are not shown");
            // One warning speaks for all the boxes, however many of them have a border that cannot
            // be shown.
            break;
        }
    }
    return warnings;
}

} // namespace orbitcast
