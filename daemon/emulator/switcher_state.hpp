// The emulated switcher's state: its model and its SuperSource boxes, the dump it sends a new client, and the
// box changes it applies.
#pragma once

#include "models.hpp"
#include "switcher/protocol.hpp"

#include <vector>

namespace orbitcast::emulator {

struct SwitcherState {
    Model model;
    std::vector<switcher::BoxState> boxes; // four per SuperSource, in order
};

SwitcherState initialState(const Model& model);

/// Packs whole commands into payloads small enough for a datagram of at most `switcher::kMaxSendSize` bytes.
std::vector<switcher::Bytes> packCommands(const std::vector<switcher::Bytes>& commands);

/// The state dump as reliable packet payloads, each small enough for a datagram of at most
/// `switcher::kMaxSendSize` bytes, ending with `InCm`.
std::vector<switcher::Bytes> stateDumpPayloads(const SwitcherState& state);

/// Applies the `CSBP` commands of a payload: one `SSBP` echo per change of a box the model has, and every
/// decoded change for the log.
struct AppliedChanges {
    std::vector<switcher::Bytes> echoes; // whole commands

    std::vector<switcher::BoxChange> changes;
};
AppliedChanges applyBoxChanges(SwitcherState& state, switcher::ByteView payload);

} // namespace orbitcast::emulator
