// What the protocol's tests share: the two layouts' versions, bytes as hex, and a decoder's outcome as
// success or its error.
#pragma once

#include "protocol/commands.hpp"
#include "protocol/wire.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace orbitcast::switcher {

/// The last version before box commands carry SuperSource ids, and the first with them.
inline constexpr ProtocolVersion kOld{2, 27};
inline constexpr ProtocolVersion kNew{2, 28};

/// "00 0c 56": two lowercase digits a byte, spaced.
inline std::string hex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : bytes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

/// A payload of the one command.
inline Bytes command(std::string_view name, ByteView body) {
    Bytes payload;
    appendCommand(payload, name, body);
    return payload;
}

inline Bytes sized(std::size_t size) {
    return Bytes(size, 0);
}

/// Whether a decoder read a body, or why not.
template <typename T> Decoded<bool> succeeded(const Decoded<T>& decoded) {
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    return true;
}

/// A body a decoder was given, what it made of it, and the error it should have given.
struct SizeCase {
    std::string what;
    Decoded<bool> result;
    std::string error;
};

} // namespace orbitcast::switcher
