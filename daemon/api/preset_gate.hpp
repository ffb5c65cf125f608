// Holds back the requests that need the presets while the store still reads them at start-up, so that the
// event loop goes on answering the others.
#pragma once

#include "asio.hpp"
#include "store/preset_store.hpp"

#include <deque>
#include <functional>

namespace orbitcast {

class PresetGate {
public:
    /// Opens on `io`'s loop once `presets` has read its directory.
    PresetGate(boost::asio::io_context& io, PresetStore& presets);

    /// Runs `work` now when the presets are read, else on the loop once they are, after the work that came
    /// before it and in the order it came. Called on the loop only.
    void run(std::function<void()> work);

private:
    void open();

    bool open_ = false;
    std::deque<std::function<void()>> waiting_;
};

} // namespace orbitcast
