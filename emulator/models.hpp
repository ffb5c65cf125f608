// The switcher models the emulator can play: what each one announces in its state dump.
#pragma once

#include "protocol/art_and_borders.hpp"
#include "protocol/boxes.hpp"
#include "protocol/topology.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitcast::emulator {

struct Model {
    std::string key; // the name given to --model
    std::string summary;
    switcher::ProtocolVersion version;
    switcher::ProductInfo product;
    switcher::Topology topology;
    std::uint8_t videoMode = 0;
    std::vector<switcher::InputProperties> inputs;
    /// Bytes of the rest of a switcher's state (keyers, audio, media pool), sent as commands clients skip, so
    /// that a dump has a real switcher's size.
    std::size_t otherStateBytes = 0;
    /// The newest model range: a border per box (`SSSB`, `CSSB`) instead of one per SuperSource (`SSBd`,
    /// `CSBd`).
    bool boxBorders = false;
};

/// The name of the commands that stand for the rest of a switcher's state: no client knows it.
inline constexpr std::string_view kOtherStateCommand = "OCxs";
/// The body size of each of them, as large as a switcher's media-pool commands within a 1416-byte datagram.
inline constexpr std::size_t kOtherStateChunk = 1380;

/// Every model, the default first.
const std::vector<Model>& allModels();
std::optional<Model> findModel(std::string_view key);

/// The boxes a switcher starts with: the factory quad in each SuperSource.
std::vector<switcher::BoxState> factoryBoxes(const Model& model);

/// The art each SuperSource starts with.
std::vector<switcher::ArtState> factoryArt(const Model& model);
/// The SuperSource-wide border of each SuperSource; none on a model with per-box borders.
std::vector<switcher::BorderState> factoryBorders(const Model& model);
/// The border of each box, four per SuperSource, on a model with per-box borders; none on the others.
std::vector<switcher::BoxBorderState> factoryBoxBorders(const Model& model);

} // namespace orbitcast::emulator
