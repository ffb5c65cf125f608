// The switcher's UDP protocol as bytes, in the layout of the protocol version that the switcher announced:
// what its parts share. Pure: no sockets, no clocks. Everything read is checked against its size; nothing
// read is trusted further than that.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace orbitcast::switcher {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
template <typename T> using Decoded = std::expected<T, std::string>;

struct ProtocolVersion {
    std::uint16_t major = 2;
    std::uint16_t minor = 28;

    friend auto operator<=>(const ProtocolVersion&, const ProtocolVersion&) = default;
};

/// From this version on, box commands carry a SuperSource id and `_SSC` has its newer layout.
inline constexpr ProtocolVersion kVersionWithSuperSourceIds{2, 28};
/// From this version on, `_top` carries a multiviewer count that shifts the later counts.
inline constexpr ProtocolVersion kVersionWithMultiviewerCount{2, 30};

} // namespace orbitcast::switcher
