// What a recall names that the switcher in use cannot show: art, a SuperSource-wide border, or borders of
// each box on switchers without them.
#pragma once

#include "switcher/switcher.hpp"

#include <string>
#include <vector>

namespace orbitcast {

/// One sentence for the operator for each kind of part of `named` that `current`, the switcher's SuperSource,
/// has no place for; none when it can show them all.
std::vector<std::string> unshownParts(const SuperSourceState& current, const SuperSourceTargets& named);

} // namespace orbitcast
