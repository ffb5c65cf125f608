// Where a request's body ends must be beyond doubt: heads that two HTTP parsers could read differently are
// refused before anything in them is acted on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orbitcast {

/// Why a request head (request line and header lines, up to and including the blank line) is refused, or
/// nothing when its framing is unambiguous: at most one Host and one Origin, no folded header lines, and a
/// Transfer-Encoding of exactly "chunked" that never comes with Content-Length.
std::optional<std::string> framingRefusal(std::string_view head);

} // namespace orbitcast
