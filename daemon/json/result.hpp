// What can fail gives a value or a message a person can act on.
#pragma once

#include <expected>
#include <string>

namespace orbitcast {

template <typename T> using Result = std::expected<T, std::string>;

} // namespace orbitcast
