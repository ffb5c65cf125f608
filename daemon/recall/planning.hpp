// Recalls: reading the request, planning one action per box, and the SuperSource at a moment: its boxes,
// their borders, its art and its border.
#pragma once

#include "switcher/switcher.hpp"

#include <string>

namespace orbitcast {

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
    /// The SuperSource the layout names, and what it brings there: boxes, art and border the layout leaves
    /// out stay as they are.
    SuperSourceTargets targets;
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
    SuperSourceState start; // the switcher's SuperSource when the recall began
    SuperSourceState final; // the same when the recall has ended
    /// What the recall brings the switcher to and has it confirm: the parts the recall names that the
    /// switcher has.
    SuperSourceTargets recalled;
    std::array<Track, kBoxCount> tracks;
    /// What the recall names that the switcher cannot show, one sentence for the operator each.
    std::vector<std::string> warnings;
};

/// Plans a recall from the switcher's SuperSource as it is now. Art, borders and box borders the switcher
/// does not have are left out, and the plan's warnings say so.
RecallPlan planRecall(const SuperSourceState& current, const RecallRequest& request);

/// The SuperSource at `elapsedMs` after the start, in the switcher's whole numbers; from the master
/// duration on, the final one. Boxes and their borders move by each box's own timing and easing, art and
/// border linearly over the master duration.
SuperSourceState posesAt(const RecallPlan& plan, double elapsedMs);

bool finishedAt(const RecallPlan& plan, double elapsedMs);

/// {"live", "presetId", "plan": {"masterDurationMs", "actions": [{"box", "action", "from", "to"}]},
/// "warnings": [...]}
Json recallResultJson(const RecallRequest& request, const RecallPlan& plan);

} // namespace orbitcast
