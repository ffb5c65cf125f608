// One handler per operation of the API, grouped in files by concern (*_handlers.cpp); routes.cpp says which
// path and method reach which.
#pragma once

#include "api/context.hpp"
#include "http/exchange.hpp"

namespace orbitcast {

// status_handlers.cpp: what the daemon and the switcher show.
HttpResponse getDescription(ApiContext& api, const ApiCall& call);
HttpResponse getStatus(ApiContext& api, const ApiCall& call);
HttpResponse getCompanionStatus(ApiContext& api, const ApiCall& call);
HttpResponse getState(ApiContext& api, const ApiCall& call);
/// Ends the daemon soon after the answer.
HttpResponse postShutdown(ApiContext& api, const ApiCall& call);

// settings_handlers.cpp: the settings and the switcher in use.
HttpResponse getSettings(ApiContext& api, const ApiCall& call);
HttpResponse putSettings(ApiContext& api, const ApiCall& call);
/// Answers once the switcher settled, through `reply`, possibly later on the event loop.
void postConnection(ApiContext& api, const ApiCall& call, Reply reply);
HttpResponse deleteConnection(ApiContext& api, const ApiCall& call);

// presets_handlers.cpp: the stored presets, their order and show imports.
HttpResponse listPresets(ApiContext& api, const ApiCall& call);
HttpResponse createPreset(ApiContext& api, const ApiCall& call);
HttpResponse capturePreset(ApiContext& api, const ApiCall& call);
HttpResponse getPreset(ApiContext& api, const ApiCall& call);
HttpResponse updatePreset(ApiContext& api, const ApiCall& call);
HttpResponse deletePreset(ApiContext& api, const ApiCall& call);
/// The whole order, or one preset moved.
HttpResponse orderPresets(ApiContext& api, const ApiCall& call);
/// Read a record at a time from the body's text.
HttpResponse importShow(ApiContext& api, const ApiCall& call);

// recall_handlers.cpp: recalls, of a whole request or of a stored preset.
HttpResponse postRecall(ApiContext& api, const ApiCall& call);
HttpResponse recallPreset(ApiContext& api, const ApiCall& call);

} // namespace orbitcast
