// Recalls: of a whole request as the page sends it, or of a stored preset by its id.
#include "api/answers.hpp"
#include "api/handlers.hpp"
#include "recall/planning.hpp"

#include <utility>

namespace orbitcast {

namespace {

const MemberRule kRecallByIdMembers{
    .allowed = {"live"}, .of = "a recall by id", .hint = "only live can be given"};

// The recall itself, on the switcher's thread.
HttpResponse startRecall(ApiContext& api, const RecallRequest& recall, double frameRateHz) {
    DaemonParts& parts = api.parts();
    if (recall.live && !parts.switcher.live()) {
        return errorAnswer(409, "A live recall needs a switcher on the network; the simulated switcher is "
                                "active, so recall with live set to false");
    }
    if (!recall.live && parts.switcher.live()) {
        return errorAnswer(409, "A switcher on the network is active, so recall with live set to true");
    }
    // A recall plans from what the switcher has confirmed, and replaces the one running.
    parts.animator.catchUp();
    const auto current = parts.switcher.readSuperSource(recall.targets.id);
    if (!current) {
        return switcherErrorAnswer(current.error());
    }
    RecallPlan plan = planRecall(*current, recall);
    Json answer = recallResultJson(recall, plan);
    parts.animator.start(std::move(plan), frameRateHz, recall.presetId);
    return jsonAnswer(200, answer);
}

// Starts a recall once its live flag fits the switcher in use.
HttpResponse recall(ApiContext& api, const RecallRequest& recall) {
    const double frameRateHz = api.parts().settings.frameRateHz();
    return api.onSwitcher([&] { return startRecall(api, recall, frameRateHz); });
}

} // namespace

HttpResponse postRecall(ApiContext& api, const ApiCall& call) {
    auto recallRequest = readRecallRequest(call.body);
    if (!recallRequest) {
        return errorAnswer(400, recallRequest.error());
    }
    return recall(api, *recallRequest);
}

HttpResponse recallPreset(ApiContext& api, const ApiCall& call) {
    const Json& body = call.body;
    if (auto refused = unknownMemberRefusal(memberNames(body), kRecallByIdMembers)) {
        return std::move(*refused);
    }
    bool live = api.onSwitcher([&] { return api.parts().switcher.live(); });
    if (const Json* given = optionalMember(body, "live")) {
        auto flag = readBool(*given, "live");
        if (!flag) {
            return errorAnswer(400, flag.error());
        }
        live = *flag;
    }
    auto record = api.parts().presets.read(call.presetId);
    if (!record) {
        return storeErrorAnswer(record.error());
    }
    // The same request the page sends for this preset, so the plan is the one POST /recalls gives.
    Json request = Json::object();
    request["presetId"] = call.presetId;
    request["live"] = live;
    request["superSource"] = std::move((*record)["superSource"]);
    if (record->contains("motion")) {
        request["motion"] = std::move((*record)["motion"]);
    }
    auto recallRequest = readRecallRequest(request);
    if (!recallRequest) {
        // The request was fine; the stored preset is what cannot be recalled.
        return errorAnswer(409,
                           "The preset " + call.presetId + " cannot be recalled: " + recallRequest.error());
    }
    return recall(api, *recallRequest);
}

} // namespace orbitcast
