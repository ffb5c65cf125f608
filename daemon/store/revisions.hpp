// Revisions of stored presets, and the request headers that name them (If-Match, Idempotency-Key).
#pragma once

#include "json/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitcast {

/// A stable 64-bit FNV-1a hash of `bytes`: the same in every build and run.
std::uint64_t fnv1a64(std::string_view bytes);

/// The revision of a preset file: the FNV-1a 64 hash of its bytes as 16 lowercase hexadecimal digits. Every
/// write stamps `updatedAt` to the millisecond, so it changes with every write (but the same content written
/// twice within one), and with any change another program makes to the file; a restart gives the same one.
std::string revisionOf(std::string_view bytes);

/// The ETag header's value for a revision: a strong tag, the revision in double quotes.
std::string entityTag(std::string_view revision);

/// What an If-Match header asks of a write: nothing when it is absent or `*` (the preset has to exist, as for
/// any write), else that the stored revision be one of those listed.
using RevisionCondition = std::optional<std::vector<std::string>>;

/// Reads an If-Match header: `*`, or one or more strong entity tags separated by commas.
Result<RevisionCondition> readIfMatch(std::optional<std::string_view> header);

/// The longest Idempotency-Key the daemon keeps.
inline constexpr std::size_t kMaxIdempotencyKeyLength = 128;

/// Reads an Idempotency-Key header: 1 to 128 visible ASCII characters (no spaces).
Result<std::optional<std::string>> readIdempotencyKey(std::optional<std::string_view> header);

} // namespace orbitcast
