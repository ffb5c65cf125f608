// What the record readers share: the paths their messages name, and whole numbers held to a range.
#pragma once

#include "json/json_input.hpp"
#include "protocol/limits.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace orbitcast {

/// "superSource.boxes[2]"
std::string indexPath(std::string_view path, std::size_t index);

/// "from 0 to 1600"
std::string rangeText(const limits::Range& range);

/// A number within the range; fractions are fine, the switcher gets it rounded.
Result<void> checkWithin(double number, std::string_view path, const limits::Range& range);

/// A whole number member within its range.
struct Bounded {
    std::string_view key;
    limits::Range range;
};

Result<int> readBounded(const Json& object, std::string_view parent, const Bounded& bounds);

/// Reads the bounded whole numbers of a table into a value; the first member out of range is the error.
template <typename T, std::size_t N>
Result<void> readBoundedMembers(const Json& object, std::string_view path,
                                const std::pair<Bounded, int T::*> (&members)[N], T& into) {
    for (const auto& [bounds, field] : members) {
        auto number = readBounded(object, path, bounds);
        if (!number) {
            return std::unexpected(number.error());
        }
        into.*field = *number;
    }
    return {};
}

} // namespace orbitcast
