// The switcher the daemon drives, simulated or on the network, and the simulated one: its inputs and
// SuperSource 0, which recalls animate.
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

/// Why a switcher's SuperSource cannot be read or driven now.
struct SwitcherError {
    enum class Kind { Unreachable, NoSuperSource } kind;
    std::string message;
};

/// What the API, recalls, capture and verified presets see of a switcher, whichever one is in use.
class Switcher {
public:
    virtual ~Switcher() = default;
    /// SuperSource 0's boxes, or why they cannot be read or changed now.
    virtual std::expected<SuperSourceBoxes, SwitcherError> readSuperSource() const = 0;
    /// Shows one frame of SuperSource 0.
    virtual void setSuperSource(const SuperSourceBoxes& boxes) = 0;
    /// Whether this is a real switcher, which only live recalls may drive.
    virtual bool live() const = 0;
    /// {"inputs": [...], "superSources": [{"id", "boxes"}...]}
    virtual Json stateJson() const = 0;
    /// {"mode", "connection", "productIdentifier"?, "updatedAt"}
    virtual Json statusJson(const std::string& updatedAt) const = 0;
};

class SimulatedSwitcher final : public Switcher {
public:
    SimulatedSwitcher();

    const std::vector<Input>& inputs() const { return inputs_; }
    const SuperSourceBoxes& superSource() const { return boxes_; }
    void setSuperSource(const SuperSourceBoxes& boxes) override { boxes_ = boxes; }

    std::expected<SuperSourceBoxes, SwitcherError> readSuperSource() const override { return boxes_; }
    bool live() const override { return false; }
    Json stateJson() const override;
    Json statusJson(const std::string& updatedAt) const override;

private:
    std::vector<Input> inputs_;
    SuperSourceBoxes boxes_;
};

/// A 2 by 2 quad of inputs 1 to 4, all enabled and uncropped.
SuperSourceBoxes quadLayout();

/// {"inputs": [...], "superSources": [...]} of inputs and SuperSources by id.
Json switcherStateJson(const std::vector<Input>& inputs,
                       const std::vector<std::pair<int, SuperSourceBoxes>>& superSources);

} // namespace orbitcast
