// The commands of a payload: each a length, two spare bytes, a four-character name and its body.
#pragma once

#include "protocol/wire.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace orbitcast::switcher {

inline constexpr std::size_t kCommandHeaderSize = 8;

/// One command of a payload: its four-character name and its body (the 8-byte command header removed).
struct RawCommand {
    std::array<char, 4> name{};
    ByteView body;

    std::string_view nameView() const { return {name.data(), name.size()}; }
};

/// The commands of a payload, in order. Splitting stops at a length below 8 or past the payload's end; then
/// `malformed` is set and the commands before it are kept.
struct CommandList {
    std::vector<RawCommand> commands;
    bool malformed = false;
};
CommandList splitCommands(ByteView payload);

/// Appends one command (its header written here, with zeros in the two spare bytes) to a payload.
void appendCommand(Bytes& payload, std::string_view name, ByteView body);

} // namespace orbitcast::switcher
