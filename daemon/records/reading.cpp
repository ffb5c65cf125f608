/*
 * Words the paths and ranges of error messages and holds numbers to their ranges, so that the
 * readers of records report problems alike.
 */
#include "records/reading.hpp"

namespace orbitcast {

std::string indexPath(std::string_view path, std::size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

std::string rangeText(const limits::Range& range) {
    return "from " + std::to_string(range.low) + " to " + std::to_string(range.high);
}

Result<void> checkWithin(double number, std::string_view path, const limits::Range& range) {
    if (!range.holds(number)) {
        return std::unexpected(std::string(path) + " must be " + rangeText(range));
    }
    return {};
}

// The range is compared before the cast to int. With a range that fits an int, 4294967297 is thus
// refused instead of being cut down to 1.
Result<int> readBounded(const Json& object, std::string_view parent, const Bounded& bounds) {
    auto number = readMember(object, parent, bounds.key, readInteger);
    if (!number) {
        return std::unexpected(number.error());
    }
    if (*number < bounds.range.low || *number > bounds.range.high) {
        return std::unexpected(memberPath(parent, bounds.key) + " must be a whole number " +
                               rangeText(bounds.range));
    }
    return static_cast<int>(*number);
}

} // namespace orbitcast
