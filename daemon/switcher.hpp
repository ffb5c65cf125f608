// The simulated switcher: its inputs and SuperSource 0, which recalls animate.
#pragma once

#include "records.hpp"

#include <array>
#include <string>
#include <vector>

namespace orbitcast {

struct Input {
    std::int64_t id;
    std::string shortName;
    std::string longName;
};

using SuperSourceBoxes = std::array<Box, kBoxCount>;

class SimulatedSwitcher {
public:
    SimulatedSwitcher();

    const std::vector<Input>& inputs() const { return inputs_; }
    const SuperSourceBoxes& superSource() const { return boxes_; }
    void setSuperSource(const SuperSourceBoxes& boxes) { boxes_ = boxes; }

private:
    std::vector<Input> inputs_;
    SuperSourceBoxes boxes_;
};

/// A 2 by 2 quad of inputs 1 to 4, all enabled and uncropped.
SuperSourceBoxes quadLayout();

/// {"inputs": [...], "superSources": [{"id": 0, "boxes": [...]}]}
Json switcherStateJson(const SimulatedSwitcher& switcher);

/// {"mode": "mock", "connection": "connected", "updatedAt": ...}
Json switcherStatusJson(const std::string& updatedAt);

} // namespace orbitcast
