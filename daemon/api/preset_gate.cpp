#include "api/preset_gate.hpp"

#include <boost/asio/post.hpp>

namespace orbitcast {

PresetGate::PresetGate(boost::asio::io_context& io, PresetStore& presets) {
    // Called on the store's reading thread: only the loop touches the gate.
    presets.whenLoaded([this, &io] { boost::asio::post(io, [this] { open(); }); });
}

void PresetGate::run(std::function<void()> work) {
    if (!open_) {
        waiting_.push_back(std::move(work));
        return;
    }
    work();
}

void PresetGate::open() {
    // Work that comes while the waiting work runs waits its turn behind it.
    while (!waiting_.empty()) {
        std::function<void()> work = std::move(waiting_.front());
        waiting_.pop_front();
        work();
    }
    open_ = true;
}

} // namespace orbitcast
