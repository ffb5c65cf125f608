// The switcher models the emulator can play: what each one announces in its state dump.
#pragma once

#include "switcher/protocol.hpp"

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
};

/// Every model, the default first.
const std::vector<Model>& allModels();
std::optional<Model> findModel(std::string_view key);

/// The boxes a switcher starts with: the factory quad in each SuperSource.
std::vector<switcher::BoxState> factoryBoxes(const Model& model);

} // namespace orbitcast::emulator
