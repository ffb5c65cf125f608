/*
 * Builds the status answer by joining the switcher's own status with the latest recall outcome, a
 * revision of the stored presets and the daemon's identity.
 */
#include "api/context.hpp"

#include "recall/motion.hpp"

#include <chrono>

namespace orbitcast {

ApiContext::ApiContext(DaemonParts parts)
    : parts_(std::move(parts)),
      presetsRevisionPrefix_(std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count())) {}

Json ApiContext::status() const {
    Json status = parts_.switcher.statusJson(now());
    status["recall"] = recallOutcomeJson(parts_.animator.outcome());
    // The count starts at 0 in each run, so the start time in front keeps count 3 of one run apart
    // from count 3 of the next.
    status["presetsRevision"] = presetsRevisionPrefix_ + "-" + std::to_string(presetsChanges_.load());
    status["version"] = parts_.identity.version;
    status["dataDir"] = parts_.identity.dataDirectory;
    return status;
}

std::string now() {
    return isoTimestamp(std::chrono::system_clock::now());
}

} // namespace orbitcast
