// The switcher in use: the simulated one until a host is chosen, then the one on the network.
#pragma once

#include "switcher/network_switcher.hpp"
#include "switcher/simulated_switcher.hpp"

namespace orbitcast::switcher {

class ActiveSwitcher final : public Switcher {
public:
    ActiveSwitcher(boost::asio::io_context& io, const Clock& clock, std::uint16_t switcherPort)
        : io_(io), clock_(clock), switcherPort_(switcherPort) {}

    /// Drops any earlier network switcher (closing its session) and starts connecting to `host`.
    NetworkSwitcher& connect(const std::string& host);
    /// Closes the network switcher's session and goes back to the simulated switcher.
    void disconnect() { network_.reset(); }

    std::vector<int> superSourceIds() const override { return current().superSourceIds(); }
    std::expected<SuperSourceState, SwitcherError> readSuperSource(std::int64_t id) const override {
        return current().readSuperSource(id);
    }
    void setSuperSource(const SuperSourceState& frame) override { current().setSuperSource(frame); }
    void hold(const SuperSourceTargets& targets) override { current().hold(targets); }
    void release() override { current().release(); }
    Result<void> confirms(const SuperSourceTargets& targets) const override {
        return current().confirms(targets);
    }
    std::uint64_t linkLosses() const override { return current().linkLosses(); }
    bool live() const override { return current().live(); }
    Json stateJson() const override { return current().stateJson(); }
    Json statusJson(const std::string& updatedAt) const override { return current().statusJson(updatedAt); }

private:
    const Switcher& current() const {
        return network_ ? static_cast<const Switcher&>(*network_) : simulated_;
    }
    Switcher& current() { return network_ ? static_cast<Switcher&>(*network_) : simulated_; }

    boost::asio::io_context& io_;
    const Clock& clock_;
    std::uint16_t switcherPort_;
    SimulatedSwitcher simulated_;
    std::unique_ptr<NetworkSwitcher> network_;
};

} // namespace orbitcast::switcher
