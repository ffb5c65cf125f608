/*
 * Builds the factory state of a switcher model, turns it into the dump a new client receives, and
 * applies the change commands that clients send. The sizes of the state's vectors tell which
 * SuperSources, boxes and border kinds exist, and applyChanges checks against them before it
 * writes. Both directions encode for the model's protocol version, which decides whether the
 * SuperSource-wide border travels inside SSrc or in a command of its own. Dump commands are packed
 * into datagram-sized payloads, while echoes are returned as single commands for the caller to
 * pack.
 */
#include "switcher_state.hpp"

#include "protocol/commands.hpp"
#include "protocol/limits.hpp"
#include "protocol/transport.hpp"

#include <algorithm>
#include <optional>

namespace orbitcast::emulator {

namespace sw = switcher;

// The initializers follow the member order of SwitcherState. A border kind the model lacks has to
// come out as an empty vector, because the size checks in applyChanges rely on that.
SwitcherState initialState(const Model& model) {
    return SwitcherState{model, factoryBoxes(model), factoryArt(model), factoryBorders(model),
                         factoryBoxBorders(model)};
}

// Collects whole commands first and packs them at the end, so the order here is the order a client
// sees.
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
    // The box count of 4 matches the four entries per SuperSource that the state vectors hold.
    for (std::uint8_t id = 0; id < model.topology.superSources; ++id) {
        add("_SSC", sw::encodeSuperSourceConfig({.superSource = id, .boxCount = 4}, version));
    }
    add("VidM", sw::encodeVideoMode(model.videoMode));
    for (const auto& input : model.inputs) {
        add("InPr", sw::encodeInputProperties(input));
    }
    // Filler that brings the dump to the model's size. If the chunk were 1000, 2500 bytes would go
    // out as 1000, 1000 and 500; with 0 bytes the loop does not run.
    for (std::size_t left = model.otherStateBytes; left > 0;) {
        const std::size_t size = std::min(left, kOtherStateChunk);
        add(kOtherStateCommand, sw::Bytes(size, 0));
        left -= size;
    }
    // Per SuperSource, as switchers send them: the art (before 2.28 with the border), the SuperSource-wide
    // border, the boxes, and on the newest range each box's border.
    for (std::size_t id = 0; id < model.topology.superSources; ++id) {
        // Empty for a model with per-box borders, whose borders vector has no entries.
        const std::optional<sw::BorderState> border =
            state.borders.size() > id ? std::optional(state.borders[id]) : std::nullopt;
        add("SSrc", sw::encodeSuperSourceProperties({state.art[id], border}, version));
        if (border && version >= sw::kVersionWithSeparateBorder) {
            add("SSBd", sw::encodeBorderState(*border));
        }
        for (std::size_t box = 0; box < 4; ++box) {
            // Boxes lie flat in the vector: box 2 of SuperSource 1 is at 1 * 4 + 2 = 6.
            add("SSBP", sw::encodeBoxState(state.boxes[id * 4 + box], version));
        }
        // The model's flag is part of the loop condition, so an empty boxBorders is never indexed.
        for (std::size_t box = 0; model.boxBorders && box < 4; ++box) {
            add("SSSB", sw::encodeBoxBorderState(state.boxBorders[id * 4 + box]));
        }
    }
    // Has to stay last, as it marks the end of the dump.
    add("InCm", sw::encodeInitComplete());

    return packCommands(commands);
}

// Fills payloads greedily in the given order and never splits a command. A single command above
// the limit would still go out whole, so callers must keep each one below it.
std::vector<sw::Bytes> packCommands(const std::vector<sw::Bytes>& commands) {
    constexpr std::size_t kMaxPayload = sw::kMaxSendSize - sw::kHeaderSize;
    // Starts with one empty payload so that back() is valid; an empty list therefore gives one
    // empty payload.
    std::vector<sw::Bytes> payloads(1);
    for (const auto& command : commands) {
        // Exactly full is allowed: 1000 + 404 = 1404 stays together, one byte more starts a new
        // payload. The check for empty avoids leaving an empty payload ahead of an oversized
        // command.
        if (!payloads.back().empty() && payloads.back().size() + command.size() > kMaxPayload) {
            payloads.emplace_back();
        }
        payloads.back().insert(payloads.back().end(), command.begin(), command.end());
    }
    return payloads;
}

namespace {

sw::Bytes command(std::string_view name, const sw::Bytes& body) {
    sw::Bytes bytes;
    sw::appendCommand(bytes, name, body);
    return bytes;
}

// A switcher shows a value beyond its range as the nearest end of it, and reports it so.
template <typename T> void holdWithin(T& value, const limits::Range& range) {
    // Compares in 64 bits so that neither the value nor the range ends are narrowed first. The
    // cast back is lossless as long as the range fits T.
    value = static_cast<T>(std::clamp<std::int64_t>(value, range.low, range.high));
}

// Covers only the numeric geometry; the source and the on/off fields pass through as sent.
void holdWithinLimits(sw::BoxState& box) {
    holdWithin(box.x, limits::kBoxX);
    holdWithin(box.y, limits::kBoxY);
    holdWithin(box.size, limits::kBoxSize);
    holdWithin(box.cropTop, limits::kCropTopBottom);
    holdWithin(box.cropBottom, limits::kCropTopBottom);
    holdWithin(box.cropLeft, limits::kCropLeftRight);
    holdWithin(box.cropRight, limits::kCropLeftRight);
}

void holdWithinLimits(sw::ArtState& art) {
    holdWithin(art.clip, limits::kTenthsOfPercent);
    holdWithin(art.gain, limits::kTenthsOfPercent);
}

void holdWithinLimits(sw::BorderState& border) {
    // Pointers to the members let fields that share a range share one loop.
    for (std::uint16_t* width : {&border.outerWidth, &border.innerWidth}) {
        holdWithin(*width, limits::kBorderWidth);
    }
    for (std::uint8_t* softness :
         {&border.outerSoftness, &border.innerSoftness, &border.bevelSoftness, &border.bevelPosition}) {
        holdWithin(*softness, limits::kSoftness);
    }
    holdWithin(border.hue, limits::kTenthsOfDegree);
    holdWithin(border.lightSourceDirection, limits::kTenthsOfDegree);
    holdWithin(border.saturation, limits::kTenthsOfPercent);
    holdWithin(border.luma, limits::kTenthsOfPercent);
    holdWithin(border.lightSourceAltitude, limits::kLightAltitude);
}

// Widths arrive over the whole 16 bits and read as 0 to 1600 already.
void holdWithinLimits(sw::BoxBorderState& border) {
    holdWithin(border.hue, limits::kTenthsOfDegree);
    holdWithin(border.saturation, limits::kTenthsOfPercent);
    holdWithin(border.luma, limits::kTenthsOfPercent);
}

} // namespace

// Handles the commands in order against the live state, so a later one builds on an earlier one.
// Each known command is decoded, listed, checked against the model, applied, clamped and echoed;
// one that does not decode is skipped without stopping the rest. Other command names are passed
// over.
AppliedChanges applyChanges(SwitcherState& state, sw::ByteView payload) {
    AppliedChanges result;
    const auto version = state.model.version;
    const std::size_t superSources = state.model.topology.superSources;
    const bool separateBorder = version >= sw::kVersionWithSeparateBorder;
    for (const auto& raw : sw::splitCommands(payload).commands) {
        const auto name = raw.nameView();
        if (name == "CSBP") {
            const auto change = sw::decodeBoxChange(raw.body, version);
            if (!change) {
                continue;
            }
            // Listed before the check below, so the list also holds changes the model ignores.
            result.changes.boxes.push_back(*change);
            // The box needs its own check besides the index: box 4 of SuperSource 0 would give
            // index 4, which is box 0 of SuperSource 1.
            const std::size_t index = std::size_t{change->values.superSource} * 4 + change->values.box;
            // A switcher ignores a change for a SuperSource or box it does not have.
            if (change->values.box >= 4 || index >= state.boxes.size()) {
                continue;
            }
            auto& box = state.boxes[index];
            sw::applyBoxChange(box, *change);
            // Clamped before encoding, so the echo tells the client the value really held.
            holdWithinLimits(box);
            result.echoes.push_back(command("SSBP", sw::encodeBoxState(box, version)));
        } else if (name == "CSSc") {
            const auto change = sw::decodeSuperSourcePropertiesChange(raw.body, version);
            if (!change) {
                continue;
            }
            if (change->art.mask != 0) {
                result.changes.art.push_back(change->art);
            }
            if (change->border.mask != 0) {
                result.changes.borders.push_back(change->border);
            }
            // The art part's SuperSource serves for the border part as well.
            const std::size_t id = change->art.values.superSource;
            if (id >= superSources) {
                continue;
            }
            sw::applyArtChange(state.art[id], change->art);
            holdWithinLimits(state.art[id]);
            // Before 2.28 the one command carries the border too, and its echo shows both.
            std::optional<sw::BorderState> border;
            if (!separateBorder && id < state.borders.size()) {
                sw::applyBorderChange(state.borders[id], change->border);
                holdWithinLimits(state.borders[id]);
                border = state.borders[id];
            }
            result.echoes.push_back(
                command("SSrc", sw::encodeSuperSourceProperties({state.art[id], border}, version)));
        } else if (name == "CSBd" && separateBorder) {
            const auto change = sw::decodeBorderChange(raw.body);
            if (!change) {
                continue;
            }
            result.changes.borders.push_back(*change);
            // The size of borders answers both questions at once: whether the SuperSource exists
            // and whether the model has this border kind.
            const std::size_t id = change->values.superSource;
            // The newest range has no SuperSource-wide border and ignores this command.
            if (id >= state.borders.size()) {
                continue;
            }
            sw::applyBorderChange(state.borders[id], *change);
            holdWithinLimits(state.borders[id]);
            result.echoes.push_back(command("SSBd", sw::encodeBorderState(state.borders[id])));
        } else if (name == "CSSB") {
            const auto change = sw::decodeBoxBorderChange(raw.body);
            if (!change) {
                continue;
            }
            result.changes.boxBorders.push_back(*change);
            // With an empty boxBorders every index is out of range, so no separate test of the
            // model is needed.
            const std::size_t index = std::size_t{change->values.superSource} * 4 + change->values.box;
            // Models without per-box borders ignore this command.
            if (change->values.box >= 4 || index >= state.boxBorders.size()) {
                continue;
            }
            auto& border = state.boxBorders[index];
            sw::applyBoxBorderChange(border, *change);
            holdWithinLimits(border);
            result.echoes.push_back(command("SSSB", sw::encodeBoxBorderState(border)));
        }
    }
    return result;
}

} // namespace orbitcast::emulator
