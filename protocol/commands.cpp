/*
 * Cuts a payload into its commands by following their length fields, and builds payloads the other
 * way by appending one command at a time.
 */
#include "protocol/commands.hpp"

#include "protocol/fields.hpp"

#include <algorithm>

namespace orbitcast::switcher {

using namespace fields;

CommandList splitCommands(ByteView payload) {
    CommandList list;
    std::size_t at = 0;
    while (at < payload.size()) {
        if (payload.size() - at < kCommandHeaderSize) {
            list.malformed = true;
            break;
        }
        std::size_t length = readU16(payload, at);
        // The length counts the header too. A length of 0 would keep the loop on the same spot,
        // and any below 8 would make the body size wrap around.
        if (length < kCommandHeaderSize || length > payload.size() - at) {
            list.malformed = true;
            break;
        }
        RawCommand command;
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at + 4), 4, command.name.begin());
        // A view into payload, not a copy: the list is usable only as long as the payload's bytes
        // are.
        command.body = payload.subspan(at + kCommandHeaderSize, length - kCommandHeaderSize);
        list.commands.push_back(command);
        at += length;
    }
    return list;
}

void appendCommand(Bytes& payload, std::string_view name, ByteView body) {
    auto length = static_cast<std::uint16_t>(kCommandHeaderSize + body.size());
    payload.push_back(static_cast<std::uint8_t>(length >> 8));
    payload.push_back(static_cast<std::uint8_t>(length & 0xff));
    payload.push_back(0);
    payload.push_back(0);
    for (std::size_t i = 0; i < 4; ++i) {
        payload.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : std::uint8_t{' '});
    }
    payload.insert(payload.end(), body.begin(), body.end());
}

} // namespace orbitcast::switcher
