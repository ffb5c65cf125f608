/*
 * Creates and drops the network switcher together with its datagram link, and passes ticks and
 * resets to that switcher while there is one; without it those calls do nothing and no wake-up is
 * asked for.
 */
#include "switcher/active_switcher.hpp"

namespace orbitcast::switcher {

NetworkSwitcher& ActiveSwitcher::connect(const std::string& host) {
    disconnect();
    network_ = std::make_unique<NetworkSwitcher>(clock_, host, switcherPort_,
                                                 [this](const Bytes& datagram) { driver_.send(datagram); });
    // The link's callbacks dereference network_, so the switcher is built before the link is
    // opened.
    driver_.openLink(
        host, switcherPort_,
        {.ready = [this](Clock::TimePoint now) { network_->open(now); },
         .received = [this](ByteView datagram, Clock::TimePoint now) { network_->receive(datagram, now); }});
    return *network_;
}

void ActiveSwitcher::disconnect() {
    // The session's close goes out on the link before it is closed.
    network_.reset();
    driver_.closeLink();
}

std::optional<Clock::TimePoint> ActiveSwitcher::nextWakeAt() const {
    return network_ ? network_->nextWakeAt() : std::nullopt;
}

void ActiveSwitcher::tick(Clock::TimePoint now) {
    if (network_) {
        network_->tick(now);
    }
}

void ActiveSwitcher::reset(Clock::TimePoint now, const std::string& what) {
    if (network_) {
        network_->reset(now, what);
    }
}

} // namespace orbitcast::switcher
