// Recalls: reading the request, planning one action per box, and the poses of every box at a moment.
#pragma once

#include "switcher.hpp"

#include <string>

namespace orbitcast {

/// The largest source id a switcher can hold.
inline constexpr std::int64_t kLargestSourceId = 65535;

/// The motion settings of one box, with the defaults of a plan that leaves them out.
struct BoxMotionSettings {
    double delayMs = 0;
    double durationMs = 0;
    std::string easing = "ease-in-out-cubic";
    std::string sourceTransition = "cut-midpoint";
    std::string entryBehavior = "nearest-edge";
    std::string exitBehavior = "nearest-edge";
    bool entryScaleFromZero = false;
    bool exitScaleToZero = false;
};

struct RecallRequest {
    Json presetId; // text or null, answered as given
    bool live = false;
    BoxesById targets; // boxes the layout leaves out stay as they are
    double masterDurationMs = 1000;
    std::array<BoxMotionSettings, kBoxCount> motion{};
};

Result<RecallRequest> readRecallRequest(const Json& body);

/// The members of a recall request that readRecallRequest reads.
const JsonShape& recallRequestShape();

enum class RecallAction { Unchanged, Move, Enter, Exit };

/// One box's way from where it is to where the recall puts it, in milliseconds from the recall's start.
struct Track {
    Box from;
    Box to;
    double delayMs = 0;
    double durationMs = 0;
    std::string easing;
    bool zeroScaleSwap = false;
};

struct RecallPlan {
    double masterDurationMs = 0;
    std::array<RecallAction, kBoxCount> actions{};
    SuperSourceBoxes start; // the switcher when the recall began
    SuperSourceBoxes final; // the switcher when the recall has ended
    std::array<bool, kBoxCount>
        recalled{}; // the boxes the recall's layout names; the others stay as they are
    std::array<Track, kBoxCount> tracks;
};

/// Plans a recall from the switcher's boxes as they are now.
RecallPlan planRecall(const SuperSourceBoxes& current, const RecallRequest& request);

/// Every box at `elapsedMs` after the start, in the switcher's whole numbers; from the master duration
/// on, the final layout.
SuperSourceBoxes posesAt(const RecallPlan& plan, double elapsedMs);

bool finishedAt(const RecallPlan& plan, double elapsedMs);

/// {"live", "presetId", "plan": {"masterDurationMs", "actions": [{"box", "action", "from", "to"}]}}
Json recallResultJson(const RecallRequest& request, const RecallPlan& plan);

} // namespace orbitcast
