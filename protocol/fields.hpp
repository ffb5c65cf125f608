// The fields of the protocol's bodies, big-endian, and the checks of a body's size: for the codec's own
// files, not its users.
#pragma once

#include "protocol/wire.hpp"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace orbitcast::switcher::fields {

inline void appendPart(std::string& out, std::string_view part) {
    out += part;
}
inline void appendPart(std::string& out, std::integral auto part) {
    out += std::to_string(part);
}

// g++ 12 has no std::format: error texts are put together from their parts.
template <typename... Parts> std::string message(const Parts&... parts) {
    std::string out;
    (appendPart(out, parts), ...);
    return out;
}

inline std::uint16_t readU16(ByteView bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

inline std::int16_t readI16(ByteView bytes, std::size_t at) {
    return static_cast<std::int16_t>(readU16(bytes, at));
}

inline void writeU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value & 0xff);
}

inline void writeI16(Bytes& bytes, std::size_t at, std::int16_t value) {
    writeU16(bytes, at, static_cast<std::uint16_t>(value));
}

// Fixed-size text fields end at the first NUL; what follows it is left over from earlier names.
inline std::string readText(ByteView bytes, std::size_t at, std::size_t size) {
    auto field = bytes.subspan(at, size);
    auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return {field.begin(), end};
}

// Leaves room for the terminating NUL so a reader that stops at it always finds one.
inline void writeText(Bytes& bytes, std::size_t at, std::size_t size, std::string_view text) {
    auto length = std::min(text.size(), size - 1);
    std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

inline std::expected<void, std::string> checkSize(std::string_view name, ByteView body, std::size_t wanted,
                                                  ProtocolVersion version) {
    if (body.size() == wanted) {
        return {};
    }
    return std::unexpected(message(name, " body has ", body.size(), " bytes; protocol ", version.major, ".",
                                   version.minor, " expects ", wanted));
}

inline std::expected<void, std::string> checkSize(std::string_view name, ByteView body, std::size_t wanted) {
    if (body.size() == wanted) {
        return {};
    }
    return std::unexpected(message(name, " body has ", body.size(), " bytes; expected ", wanted));
}

inline bool hasSuperSourceIds(ProtocolVersion version) {
    return version >= kVersionWithSuperSourceIds;
}

} // namespace orbitcast::switcher::fields
