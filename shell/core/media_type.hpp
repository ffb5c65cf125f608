#pragma once

#include <optional>
#include <string_view>

namespace orbitcast {

/// The media type a file's leading bytes announce, if they match a known signature.
std::optional<std::string_view> mediaTypeBySignature(std::string_view content);

/// The media type for the text after the last dot of `path` ("text/html" for anything unknown).
std::string_view mediaTypeByExtension(std::string_view path);

/// The media type served for `path` with `content`: ".svg" by its extension alone; otherwise the content's
/// signature first, then the extension.
std::string_view mediaTypeFor(std::string_view path, std::string_view content);

} // namespace orbitcast
