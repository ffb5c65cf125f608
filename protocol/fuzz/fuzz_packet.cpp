// One datagram as the switcher or a client might send it: the header, a hello, the run of commands, and every
// command body through every decoder in each layout. Besides the sanitizers, what reads must write back the
// same.
#include "protocol/art_and_borders.hpp"
#include "protocol/boxes.hpp"
#include "protocol/commands.hpp"
#include "protocol/topology.hpp"
#include "protocol/transport.hpp"

#include <cstdlib>

namespace {

using namespace orbitcast::switcher;

// Both sides of the layout changes: 2.27 still has the border inside `SSrc` and `CSSc`, 2.28 sends
// it apart, and from 2.30 `_top` has at least 24 bytes instead of 20.
constexpr ProtocolVersion kVersions[] = {{2, 27}, {2, 28}, {2, 29}, {2, 30}};

// Aborts instead of using assert, which NDEBUG would compile away; libFuzzer takes the abort as a
// crash and keeps the input.
void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Gets a body without its command's name, so a decoder must also refuse sizes meant for another
// command. Round trips compare values and not bytes, since padding and unmasked fields are not
// kept.
void decodeEverything(ByteView body) {
    (void)decodeVersionCommand(body);
    (void)decodeProductInfo(body);
    (void)decodeVideoMode(body);
    if (auto input = decodeInputProperties(body)) {
        require(input->longName.size() <= 20 && input->shortName.size() <= 4);
        auto again = decodeInputProperties(encodeInputProperties(*input));
        // The names are left out: a long name that fills all 20 bytes without a NUL comes back one
        // character shorter, because writeText keeps the last byte for the NUL.
        require(again.has_value() && again->id == input->id && again->availability == input->availability);
    }
    if (auto border = decodeBorderState(body)) {
        // Comparing the whole result makes a second decode that fails count as a mismatch too.
        require(decodeBorderState(encodeBorderState(*border)) == border);
    }
    if (auto border = decodeBoxBorderState(body)) {
        // Wire widths use the full 16 bits and are scaled down to hundredths, so even 0xffff may
        // give no more than 1600.
        require(border->outerVertical <= 1600 && border->innerBottom <= 1600);
        require(decodeBoxBorderState(encodeBoxBorderState(*border)) == border);
    }
    if (auto change = decodeBorderChange(body)) {
        auto again = decodeBorderChange(encodeBorderChange(*change));
        require(again.has_value() && again->mask == change->mask && again->values == change->values);
    }
    if (auto change = decodeBoxBorderChange(body)) {
        auto again = decodeBoxBorderChange(encodeBoxBorderChange(*change));
        require(again.has_value() && again->mask == change->mask && again->values == change->values);
    }
    for (auto version : kVersions) {
        if (auto topology = decodeTopology(body, version)) {
            // A `_top` body may have up to 28 bytes and is written back at the smallest size, so
            // its bytes can differ while the counts stay.
            auto again = decodeTopology(encodeTopology(*topology, version), version);
            require(again.has_value() && again->superSources == topology->superSources);
        }
        (void)decodeSuperSourceConfig(body, version);
        if (auto box = decodeBoxState(body, version)) {
            require(decodeBoxState(encodeBoxState(*box, version), version) == box);
        }
        if (auto change = decodeBoxChange(body, version)) {
            auto again = decodeBoxChange(encodeBoxChange(*change, version), version);
            require(again.has_value() && again->mask == change->mask && again->values == change->values);
        }
        if (auto properties = decodeSuperSourceProperties(body, version)) {
            require(decodeSuperSourceProperties(encodeSuperSourceProperties(*properties, version), version) ==
                    properties);
        }
        if (auto change = decodeSuperSourcePropertiesChange(body, version)) {
            auto again = decodeSuperSourcePropertiesChange(
                encodeSuperSourcePropertiesChange(*change, version), version);
            require(again.has_value() && again->art.mask == change->art.mask &&
                    again->art.values == change->art.values && again->border.mask == change->border.mask &&
                    again->border.values == change->border.values);
        }
    }
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView datagram(data, size);
    auto packet = readPacket(datagram);
    if (!packet) {
        return 0;
    }
    const Bytes written = writePacket(packet->header, packet->payload);
    // The size goes first so that std::equal cannot run past `data`. Here equality is by byte, as
    // the header keeps even its unused field.
    require(ByteView(written).size() == size && std::equal(written.begin(), written.end(), data));

    (void)readHello(packet->payload);
    auto list = splitCommands(packet->payload);
    std::size_t consumed = 0;
    for (const auto& command : list.commands) {
        consumed += kCommandHeaderSize + command.body.size();
        decodeEverything(command.body);
    }
    // splitCommands stops at the first bad length, leaving at least one byte uncounted; otherwise
    // headers and bodies must add up to the payload exactly.
    require(list.malformed ? consumed < packet->payload.size() : consumed == packet->payload.size());
    return 0;
}
