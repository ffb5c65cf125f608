// The emulated switcher's state: its model and its SuperSources (boxes, art, borders), the dump it sends a
// new client, and the changes it applies.
#pragma once

#include "models.hpp"
#include "protocol/art_and_borders.hpp"
#include "protocol/boxes.hpp"

#include <vector>

namespace orbitcast::emulator {

struct SwitcherState {
    Model model;
    std::vector<switcher::BoxState> boxes;            // four per SuperSource, in order
    std::vector<switcher::ArtState> art;              // one per SuperSource
    std::vector<switcher::BorderState> borders;       // one per SuperSource, without per-box borders
    std::vector<switcher::BoxBorderState> boxBorders; // four per SuperSource, with per-box borders
};

SwitcherState initialState(const Model& model);

/// Packs whole commands into payloads small enough for a datagram of at most `switcher::kMaxSendSize` bytes.
std::vector<switcher::Bytes> packCommands(const std::vector<switcher::Bytes>& commands);

/// The state dump as reliable packet payloads, each small enough for a datagram of at most
/// `switcher::kMaxSendSize` bytes, ending with `InCm`.
std::vector<switcher::Bytes> stateDumpPayloads(const SwitcherState& state);

/// The SuperSource changes of a datagram, each decoded one whether it was applied or not. Before 2.28 a
/// `CSSc` gives an art change and a border change, each when its part of the mask is not empty.
struct ChangeList {
    std::vector<switcher::BoxChange> boxes;
    std::vector<switcher::ArtChange> art;
    std::vector<switcher::BorderChange> borders;
    std::vector<switcher::BoxBorderChange> boxBorders;

    bool empty() const { return boxes.empty() && art.empty() && borders.empty() && boxBorders.empty(); }
};

/// Applies the `CSBP`, `CSSc`, `CSBd` and `CSSB` commands of a payload, as a switcher of the model would: one
/// echo of the state command per change it applies (`SSBP`, `SSrc`, `SSBd`, `SSSB`), nothing for a change of
/// a SuperSource or box it lacks or for the border kind it does not have.
struct AppliedChanges {
    std::vector<switcher::Bytes> echoes; // whole commands
    ChangeList changes;
};
AppliedChanges applyChanges(SwitcherState& state, switcher::ByteView payload);

} // namespace orbitcast::emulator
