#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace orbitcast {

std::string setupHookFailure(std::string_view error) {
    return "Failed to setup app: error encountered during setup hook: " + std::string(error);
}

std::string windowFailure(std::string_view error) {
    return "Failed to setup app: " + std::string(error);
}

std::string runFailure(std::string_view error) {
    return "error while running the application: " + std::string(error);
}

void exitFatally(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    // Nothing else is left to save, and other threads may still be running: end without running destructors.
    std::_Exit(kExitStatusFatal);
}

} // namespace orbitcast
