/*
 * Replaces the network switcher with one for a new host and starts it.
 */
#include "switcher/active_switcher.hpp"

namespace orbitcast::switcher {

NetworkSwitcher& ActiveSwitcher::connect(const std::string& host) {
    // Destroys the old switcher first; assigning alone would construct the new one while the old
    // still existed.
    network_.reset();
    network_ = std::make_unique<NetworkSwitcher>(io_, clock_, host, switcherPort_);
    network_->start();
    return *network_;
}

} // namespace orbitcast::switcher
