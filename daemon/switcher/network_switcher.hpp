// A switcher on the network: one UDP session on the switcher's event loop, the state its dump and later
// updates describe (what it confirmed), and recall frames sent with flow control.
#pragma once

#include "asio.hpp"
#include "protocol/topology.hpp"
#include "switcher/clock.hpp"
#include "switcher/session.hpp"
#include "switcher/switcher.hpp"

#include <array>
#include <boost/asio/ip/udp.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace orbitcast::switcher {

/// Closed: the connection was given up (another host chosen, or back to the simulation) before it settled.
enum class Link { Connecting, Connected, Rejected, Closed };

/// What the switcher has told about itself.
struct SwitcherModel {
    std::string product;
    ProtocolVersion version;
    std::optional<std::uint8_t> videoMode;
    std::map<std::uint16_t, InputProperties> inputs;
    std::map<int, SuperSourceState> superSources; // as the switcher last reported them
    bool dumpComplete = false;                    // InCm has arrived
};

/// Applies the commands of one payload to the model; answers how many could not be read.
std::size_t applyPayload(SwitcherModel& model, ByteView payload);

class NetworkSwitcher final : public Switcher {
public:
    /// `timing` is the session's; tests that hold acks back longer than a switcher would give it more
    /// resends.
    NetworkSwitcher(boost::asio::io_context& io, const Clock& clock, std::string host, std::uint16_t port,
                    SessionTiming timing = {});
    /// Closes the session cleanly: the switcher's slots are few.
    ~NetworkSwitcher() override;
    NetworkSwitcher(const NetworkSwitcher&) = delete;
    NetworkSwitcher& operator=(const NetworkSwitcher&) = delete;

    /// Resolves the host and opens the session; it keeps trying until it is destroyed.
    void start();

    Link link() const;
    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    std::uint64_t droppedDatagrams() const { return dropped_ + session_.malformedCount(); }

    /// Calls `settled` once the switcher is connected or refuses, or after `limit` with Connecting.
    void whenSettled(std::chrono::milliseconds limit, std::function<void(Link)> settled);

    /// What the switcher last reported: it follows other clients and the panel, never the frames sent.
    std::vector<int> superSourceIds() const override;
    std::expected<SuperSourceState, SwitcherError> readSuperSource(std::int64_t id) const override;
    void setSuperSource(const SuperSourceState& frame) override;
    void hold(const SuperSourceTargets& targets) override;
    void release() override;
    Result<void> confirms(const SuperSourceTargets& targets) const override;
    std::uint64_t linkLosses() const override { return linkLosses_; }
    bool live() const override { return true; }
    Json stateJson() const override;
    Json statusJson(const std::string& updatedAt) const override;

private:
    struct Waiter {
        std::function<void(Link)> settled;
        std::unique_ptr<boost::asio::steady_timer> timer;
    };

    void resolve();
    void receive();
    void onPayload(ByteView payload);
    void onSessionChanged(SessionState state, SessionFailure failure);
    void flushFrame();
    /// Resends, as whole values, the held fields the switcher has not confirmed once nothing of ours is
    /// on its way.
    void repair();
    std::optional<Clock::TimePoint> nextRepairAt() const;
    void rearm();
    void settle(Link link);
    bool holdingEchoes() const;
    bool isHolding() const;
    std::string notAnswering() const;

    boost::asio::io_context& io_;
    const Clock& clock_;
    std::string host_;
    std::uint16_t port_;
    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::resolver resolver_;
    boost::asio::steady_timer pollTimer_;
    boost::asio::steady_timer resolveTimer_;
    std::optional<boost::asio::ip::udp::endpoint> endpoint_;
    std::array<std::uint8_t, 65536> buffer_{};
    Session session_;
    SwitcherModel model_;
    int driven_ = 0;                               // the SuperSource that frames and holds go to
    std::optional<SuperSourceState> pendingFrame_; // replaced by a newer frame while the link is full
    SuperSourceState sent_{};                      // what the switcher has once everything sent arrives
    SuperSourceTargets held_{};                    // kept on the switcher until released
    // sent_ was last taken from what the switcher reported, which may trail what was sent to it: the held
    // values then go out whole once, so that a stale report cannot make a field look already there.
    bool reportsAdopted_ = false;
    bool sendHeldWhole_ = false;
    Clock::TimePoint lastFrameAt_{};
    std::uint64_t dropped_ = 0;
    std::uint64_t linkLosses_ = 0; // sessions lost after the switcher had sent its whole state
    std::vector<Waiter> waiters_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orbitcast::switcher
