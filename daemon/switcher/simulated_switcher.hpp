// The simulated switcher: its inputs and its SuperSource, which recalls animate when no switcher on the
// network is in use.
#pragma once

#include "switcher/switcher.hpp"

#include <string>
#include <vector>

namespace orbitcast {

class SimulatedSwitcher final : public Switcher {
public:
    SimulatedSwitcher();

    const std::vector<Input>& inputs() const { return inputs_; }
    const SuperSourceState& superSource() const { return superSource_; }
    void setSuperSource(const SuperSourceState& frame) override;

    // Frames take effect at once: there is nothing to resend.
    void hold(const SuperSourceTargets&) override {}
    void release() override {}
    Result<void> confirms(const SuperSourceTargets& targets) const override;

    std::vector<int> superSourceIds() const override { return {superSource_.id}; }
    std::expected<SuperSourceState, SwitcherError> readSuperSource(std::int64_t id) const override;
    std::uint64_t linkLosses() const override { return 0; }
    bool live() const override { return false; }
    Json stateJson() const override;
    Json statusJson(const std::string& updatedAt) const override;

private:
    std::vector<Input> inputs_;
    SuperSourceState superSource_;
};

/// A 2 by 2 quad of inputs 1 to 4, all enabled and uncropped.
SuperSourceBoxes quadLayout();

/// The simulated switcher's art and border: art from Black, its defaults otherwise; the border off.
Art plainArt();
Border plainBorder();

} // namespace orbitcast
