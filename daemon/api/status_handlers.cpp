// What the daemon and the switcher show: the API's description, the status, the verified presets, the state.
#include "api/answers.hpp"
#include "api/handlers.hpp"
#include "api/openapi_document.hpp"
#include "recall/motion.hpp"

#include <algorithm>
#include <vector>

namespace orbitcast {

HttpResponse getDescription(ApiContext& /*api*/, const ApiCall& /*call*/) {
    return HttpResponse{200, std::string(openApiDocument()), {{"Content-Type", "application/json"}}};
}

HttpResponse getStatus(ApiContext& api, const ApiCall& /*call*/) {
    return jsonAnswer(200, api.onSwitcher([&] { return api.status(); }));
}

HttpResponse postShutdown(ApiContext& api, const ApiCall& /*call*/) {
    if (api.parts().end) {
        api.parts().end();
    }
    Json ending = Json::object();
    ending["ending"] = true;
    return jsonAnswer(202, ending);
}

HttpResponse getCompanionStatus(ApiContext& api, const ApiCall& /*call*/) {
    DaemonParts& parts = api.parts();
    // A preset is live when the SuperSource it names shows all of it that the switcher has.
    const auto shown = api.onSwitcher([&] {
        parts.animator.catchUp();
        std::vector<SuperSourceState> superSources;
        for (const int id : parts.switcher.superSourceIds()) {
            if (auto read = parts.switcher.readSuperSource(id)) {
                superSources.push_back(*read);
            }
        }
        return superSources;
    });
    Json verified = Json::array();
    for (const StoredPreset* preset :
         shown.empty() ? std::vector<const StoredPreset*>{} : parts.presets.list()) {
        const Layout& layout = preset->layout();
        const auto live = std::find_if(shown.begin(), shown.end(), [&](const SuperSourceState& superSource) {
            return superSource.id == layout.id;
        });
        if (live == shown.end()) {
            continue;
        }
        // Compared as stored (rounded, never clamped): a value the switcher cannot show never matches.
        const SuperSourceTargets targets{
            .id = layout.id, .boxes = boxesById(layout), .art = layout.art, .border = layout.border};
        if (unconfirmedParts(*live, targets).empty()) {
            verified.push_back(preset->id);
        }
    }
    Json status = Json::object();
    status["verifiedPresetIds"] = std::move(verified);
    return jsonAnswer(200, status);
}

HttpResponse getState(ApiContext& api, const ApiCall& /*call*/) {
    return jsonAnswer(200, api.onSwitcher([&] {
        api.parts().animator.catchUp();
        return api.parts().switcher.stateJson();
    }));
}

} // namespace orbitcast
