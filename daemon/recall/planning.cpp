/*
 * Turns a JSON recall request into a plan, and computes from that plan what the SuperSource looks
 * like at a given moment. The request is read and checked first; planRecall then compares it with
 * the switcher's current state and lays down a track per box, with two end poses and a timing,
 * next to the start and final states. posesAt works from the plan and the elapsed time alone,
 * without memory of earlier frames, so a caller can skip frames. A failed read returns the first
 * error found, while parts the switcher lacks become warnings in the plan.
 */
#include "recall/planning.hpp"

#include "recall/motion.hpp"
#include "recall/unshown_parts.hpp"
#include "records/motion_plans.hpp"

#include <algorithm>

namespace orbitcast {

namespace {

const char* actionName(RecallAction action) {
    switch (action) {
    case RecallAction::Unchanged:
        return "unchanged";
    case RecallAction::Move:
        return "move";
    case RecallAction::Enter:
        return "enter";
    case RecallAction::Exit:
        return "exit";
    }
    return "unchanged";
}

// Reads the motion plan's settings for each box; entries are matched by their live box's id, and a later
// entry for the same box wins.
void readMotionSettings(const Json& motion, RecallRequest& request) {
    request.masterDurationMs = motion.at("masterDurationMs").get<double>();
    for (BoxMotionSettings& settings : request.motion) {
        settings.durationMs = request.masterDurationMs;
    }
    for (const Json& entry : motion.at("boxes")) {
        const auto id = readInteger(entry.at("live").at("id"), "id");
        // An entry starts from fresh defaults, not from the settings already stored, so a later
        // entry for the same box replaces the earlier one whole: an easing given only by the
        // earlier entry is gone.
        BoxMotionSettings settings;
        settings.durationMs = request.masterDurationMs;
        if (const Json* delay = optionalMember(entry, "delayMs")) {
            settings.delayMs = delay->get<double>();
        }
        if (const Json* duration = optionalMember(entry, "durationMs")) {
            settings.durationMs = duration->get<double>();
        }
        for (const auto& [key, field] : {std::pair{"easing", &BoxMotionSettings::easing},
                                         std::pair{"sourceTransition", &BoxMotionSettings::sourceTransition},
                                         std::pair{"entryBehavior", &BoxMotionSettings::entryBehavior},
                                         std::pair{"exitBehavior", &BoxMotionSettings::exitBehavior}}) {
            if (const Json* text = optionalMember(entry, key)) {
                settings.*field = text->get<std::string>();
            }
        }
        for (const auto& [key, field] :
             {std::pair{"entryScaleFromZero", &BoxMotionSettings::entryScaleFromZero},
              std::pair{"exitScaleToZero", &BoxMotionSettings::exitScaleToZero}}) {
            if (const Json* flag = optionalMember(entry, key)) {
                settings.*field = flag->get<bool>();
            }
        }
        request.motion[static_cast<std::size_t>(*id)] = settings;
    }
}

// Progress is plain time, not yet eased. With a delay of 300 and a duration of 400, 500 ms gives
// 0.5, and the clamp holds 0 before the delay and 1 from 700 ms on. A duration of 0 is taken out
// before the division and becomes a step at the delay.
double boxProgress(const Track& track, double elapsedMs) {
    if (track.durationMs <= 0) {
        return elapsedMs >= track.delayMs ? 1 : 0;
    }
    return std::clamp((elapsedMs - track.delayMs) / track.durationMs, 0.0, 1.0);
}

} // namespace

Result<RecallRequest> readRecallRequest(const Json& body) {
    if (!body.is_object()) {
        return std::unexpected("The request body must be a JSON object");
    }
    RecallRequest request;
    request.presetId = nullptr;
    if (const Json* presetId = optionalMember(body, "presetId")) {
        auto text = readString(*presetId, "presetId");
        if (!text) {
            return std::unexpected(text.error());
        }
        request.presetId = *text;
    }
    if (const Json* live = optionalMember(body, "live")) {
        auto flag = readBool(*live, "live");
        if (!flag) {
            return std::unexpected(flag.error());
        }
        request.live = *flag;
    }
    auto layout = readMember(body, "", "superSource", readLayout);
    if (!layout) {
        return std::unexpected(layout.error());
    }
    // Whether the switcher has the SuperSource is for the switcher to say, when the recall starts.
    if (auto within = checkSwitcherLimits(*layout, "superSource"); !within) {
        return std::unexpected(within.error());
    }
    // boxesById leaves the slot of a box the layout does not name empty, and planRecall takes an
    // empty slot to mean that the box stays as it is.
    request.targets = SuperSourceTargets{
        .id = layout->id, .boxes = boxesById(*layout), .art = layout->art, .border = layout->border};
    if (const Json* motion = optionalMember(body, "motion")) {
        // The check has to come first: readMotionSettings returns no errors and reads with at()
        // and get, which throw on a missing member or a wrong type.
        if (auto checked = checkMotionPlan(*motion, "motion"); !checked) {
            return std::unexpected(checked.error());
        }
        readMotionSettings(*motion, request);
    } else {
        // BoxMotionSettings starts with a duration of 0, which would make the boxes jump at once,
        // so they get the request's default master duration here.
        for (BoxMotionSettings& settings : request.motion) {
            settings.durationMs = request.masterDurationMs;
        }
    }
    return request;
}

// A body parsed by this shape loses members the shape does not list, so a member that
// readRecallRequest starts to read has to be added here too.
const JsonShape& recallRequestShape() {
    static const JsonShape shape{{{"presetId", nullptr},
                                  {"live", nullptr},
                                  {"superSource", &layoutShape()},
                                  {"motion", &motionPlanShape()}}};
    return shape;
}

RecallPlan planRecall(const SuperSourceState& current, const RecallRequest& request) {
    RecallPlan plan;
    plan.masterDurationMs = request.masterDurationMs;
    // Both ends begin as copies of the current state, so whatever the request does not name, or
    // the switcher does not have, is the same at the start and at the end.
    plan.start = current;
    plan.final = current;
    plan.recalled.id = current.id;
    plan.warnings = unshownParts(current, request.targets);
    if (request.targets.art && current.art) {
        plan.final.art = plan.recalled.art = request.targets.art;
    }
    if (request.targets.border && current.border) {
        plan.final.border = plan.recalled.border = request.targets.border;
    }
    for (int i = 0; i < kBoxCount; ++i) {
        const Box& live = current.boxes[i];
        const std::optional<Box>& named = request.targets.boxes[i];
        // Whole numbers as given: the request was checked to be within the switcher's limits.
        Box target = named ? wholeValues(*named) : live;
        target.id = i;
        // A box border is recalled where the switcher draws one, and left as it is otherwise.
        target.border = named && named->border && live.border ? named->border : live.border;
        plan.final.boxes[i] = target;
        if (named) {
            plan.recalled.boxes[i] = target;
        }

        const BoxMotionSettings& settings = request.motion[i];
        Track& track = plan.tracks[i];
        track.delayMs = settings.delayMs;
        track.durationMs = settings.durationMs;
        track.easing = settings.easing;
        track.from = live;
        track.to = target;
        // The order matters: two hidden boxes count as the same even when their values differ, so
        // the last branch is left with boxes that are visible at both ends.
        if (showsSame(live, target)) {
            plan.actions[i] = RecallAction::Unchanged;
        } else if (!live.enabled && target.enabled) {
            plan.actions[i] = RecallAction::Enter;
            // The way in is worked out from the new pose; where the box sat while it was hidden
            // plays no part.
            track.from = offscreenTarget(target, settings.entryBehavior, settings.entryScaleFromZero);
        } else if (live.enabled && !target.enabled) {
            plan.actions[i] = RecallAction::Exit;
            // The way out is worked out from the live pose. plan.final still holds the recalled
            // pose, so the hidden box takes that on once the master duration has passed.
            track.to = offscreenTarget(live, settings.exitBehavior, settings.exitScaleToZero);
            track.to.enabled = false;
        } else {
            plan.actions[i] = RecallAction::Move;
        }
        track.zeroScaleSwap = live.enabled && target.enabled && live.source != target.source &&
                              settings.sourceTransition == "zero-scale-swap";
    }
    return plan;
}

// The master duration alone decides. A box whose delay and duration run past it is cut short, and
// a master duration of 0 is finished at 0 ms, before posesAt would divide by it.
bool finishedAt(const RecallPlan& plan, double elapsedMs) {
    return elapsedMs >= plan.masterDurationMs;
}

SuperSourceState posesAt(const RecallPlan& plan, double elapsedMs) {
    if (finishedAt(plan, elapsedMs)) {
        return plan.final;
    }
    SuperSourceState frame = plan.start;
    for (int i = 0; i < kBoxCount; ++i) {
        const Track& track = plan.tracks[i];
        const double p = boxProgress(track, elapsedMs);
        Box& box = frame.boxes[i];
        // Entry and exit targets lie just outside the frame, and may lie beyond what the switcher shows.
        box = clampedToSwitcher(drawnPose(track.from, track.to, track.easing, track.zeroScaleSwap, p));
        box.id = i;
        // The border goes from the box's border to the recalled one, whatever way the box takes.
        const auto& from = plan.start.boxes[i].border;
        const auto& to = plan.final.boxes[i].border;
        // planRecall leaves a border on both ends or on neither. The on/off switch follows the
        // plain progress p, the numbers the eased one.
        box.border = from && to ? std::optional(boxBorderAt(*from, *to, p, ease(p, track.easing))) : to;
    }
    const double p = std::clamp(elapsedMs / plan.masterDurationMs, 0.0, 1.0);
    if (plan.start.art && plan.final.art) {
        frame.art = artAt(*plan.start.art, *plan.final.art, p);
    }
    if (plan.start.border && plan.final.border) {
        frame.border = borderAt(*plan.start.border, *plan.final.border, p);
    }
    return frame;
}

Json recallResultJson(const RecallRequest& request, const RecallPlan& plan) {
    Json actions = Json::array();
    for (int i = 0; i < kBoxCount; ++i) {
        Json action = Json::object();
        action["box"] = i;
        action["action"] = actionName(plan.actions[i]);
        // These are the switcher's states before and after, not the ends of the track, so an
        // entering box is reported from its hidden pose and not from its place outside the frame.
        action["from"] = boxToJson(plan.start.boxes[i]);
        action["to"] = boxToJson(plan.final.boxes[i]);
        actions.push_back(std::move(action));
    }
    Json planJson = Json::object();
    planJson["masterDurationMs"] = numberJson(plan.masterDurationMs);
    planJson["actions"] = std::move(actions);
    Json result = Json::object();
    result["live"] = request.live;
    result["presetId"] = request.presetId;
    result["plan"] = std::move(planJson);
    result["warnings"] = plan.warnings;
    return result;
}

} // namespace orbitcast
