/*
 * Holds the emulated switcher's boxes, writes them out as a state dump and changes them on
 * request. The dump is first built as a list of whole commands and then packed into payloads, so
 * no command is split between two datagrams. Changes update the boxes in place, so a dump taken
 * afterwards shows them.
 */
#include "switcher_state.hpp"

#include <algorithm>

namespace orbitcast::emulator {

namespace sw = switcher;

SwitcherState initialState(const Model& model) {
    return SwitcherState{model, factoryBoxes(model)};
}

std::vector<sw::Bytes> stateDumpPayloads(const SwitcherState& state) {
    const auto& model = state.model;
    const auto version = model.version;
    std::vector<sw::Bytes> commands;
    const auto add = [&](std::string_view name, const sw::Bytes& body) {
        sw::Bytes command;
        sw::appendCommand(command, name, body);
        commands.push_back(std::move(command));
    };
    add("_ver", sw::encodeVersionCommand(version));
    add("_pin", sw::encodeProductInfo(model.product));
    add("_top", sw::encodeTopology(model.topology, version));
    for (std::uint8_t id = 0; id < model.topology.superSources; ++id) {
        // The count of 4 has to agree with the four boxes per SuperSource that applyBoxChanges
        // assumes when it computes an index.
        add("_SSC", sw::encodeSuperSourceConfig({.superSource = id, .boxCount = 4}, version));
    }
    add("VidM", sw::encodeVideoMode(model.videoMode));
    for (const auto& input : model.inputs) {
        add("InPr", sw::encodeInputProperties(input));
    }
    // The last piece carries the remainder, and a total of zero adds no command.
    for (std::size_t left = model.otherStateBytes; left > 0;) {
        const std::size_t size = std::min(left, kOtherStateChunk);
        add(kOtherStateCommand, sw::Bytes(size, 0));
        left -= size;
    }
    for (const auto& box : state.boxes) {
        add("SSBP", sw::encodeBoxState(box, version));
    }
    add("InCm", sw::encodeInitComplete());

    return packCommands(commands);
}

std::vector<sw::Bytes> packCommands(const std::vector<sw::Bytes>& commands) {
    constexpr std::size_t kMaxPayload = sw::kMaxSendSize - sw::kHeaderSize;
    // Starting with one empty payload keeps back() valid; an empty command list therefore yields
    // one empty payload.
    std::vector<sw::Bytes> payloads(1);
    for (const auto& command : commands) {
        // The emptiness test lets a command longer than the limit have a payload of its own
        // instead of leaving an empty one before it.
        if (!payloads.back().empty() && payloads.back().size() + command.size() > kMaxPayload) {
            payloads.emplace_back();
        }
        payloads.back().insert(payloads.back().end(), command.begin(), command.end());
    }
    return payloads;
}

AppliedChanges applyBoxChanges(SwitcherState& state, sw::ByteView payload) {
    AppliedChanges result;
    const auto version = state.model.version;
    for (const auto& command : sw::splitCommands(payload).commands) {
        if (command.nameView() != "CSBP") {
            continue;
        }
        const auto change = sw::decodeBoxChange(command.body, version);
        if (!change) {
            continue;
        }
        result.changes.push_back(*change);
        // SuperSource 1, box 1 gives index 5. The box needs its own check: SuperSource 0, box 4
        // would give 4, which is the first box of SuperSource 1.
        const std::size_t index = std::size_t{change->values.superSource} * 4 + change->values.box;
        // A switcher ignores a change for a SuperSource or box it does not have.
        if (change->values.box >= 4 || index >= state.boxes.size()) {
            continue;
        }
        auto& box = state.boxes[index];
        sw::applyBoxChange(box, *change);
        sw::Bytes echo;
        // Encoded from the whole box right after this change, so two changes of one box give two
        // different echoes.
        sw::appendCommand(echo, "SSBP", sw::encodeBoxState(box, version));
        result.echoes.push_back(std::move(echo));
    }
    return result;
}

} // namespace orbitcast::emulator
