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
    /// Keeps bringing the given boxes of SuperSource 0 to these values, resending whatever the switcher has
    /// not confirmed (also after a reconnect), until release().
    virtual void hold(const BoxesById& targets) = 0;
    virtual void release() = 0;
    /// Whether the switcher has confirmed every given box at its values (the same picture: see showsSame);
    /// when not, what it has not confirmed, or why it cannot tell.
    virtual Result<void> confirms(const BoxesById& targets) const = 0;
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

    // Frames take effect at once: there is nothing to resend.
    void hold(const BoxesById&) override {}
    void release() override {}
    Result<void> confirms(const BoxesById& targets) const override;

    std::expected<SuperSourceBoxes, SwitcherError> readSuperSource() const override { return boxes_; }
    bool live() const override { return false; }
    Json stateJson() const override;
    Json statusJson(const std::string& updatedAt) const override;

private:
    std::vector<Input> inputs_;
    SuperSourceBoxes boxes_;
};

/// The fields of `wanted` that `shown` does not show alike, by name ("enabled", "source", "x", "y", "size",
/// "crop"); none for boxes that show the same picture.
std::vector<std::string> differingFields(const Box& shown, const Box& wanted);

/// "box 1 (x, y) and box 3 (enabled)": the boxes of `targets` that `shown` does not show, with their fields.
std::string unconfirmedBoxes(const SuperSourceBoxes& shown, const BoxesById& targets);

/// A 2 by 2 quad of inputs 1 to 4, all enabled and uncropped.
SuperSourceBoxes quadLayout();

/// {"inputs": [...], "superSources": [...]} of inputs and SuperSources by id.
Json switcherStateJson(const std::vector<Input>& inputs,
                       const std::vector<std::pair<int, SuperSourceBoxes>>& superSources);

} // namespace orbitcast
