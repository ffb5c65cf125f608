#pragma once

#include <string>
#include <string_view>

namespace orbitcast {

/// Decodes %XX escapes (a '%' without two hex digits stays as it is) and replaces every byte sequence that is
/// not valid UTF-8 with U+FFFD, one replacement per maximal invalid subpart.
std::string percentDecodeLossy(std::string_view text);

/// Replaces invalid UTF-8 in `bytes` with U+FFFD, one replacement per maximal invalid subpart.
std::string utf8Lossy(std::string_view bytes);

} // namespace orbitcast
