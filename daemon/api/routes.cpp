/*
 * Keeps one table that ties each path pattern to its operations, and answers every routing
 * question from it. A request target goes to matchRoute, which cuts off the query and the prefix
 * and returns the first route that fits, with the preset id taken from the path. findOperation
 * then picks the operation for a method within that route, and allowedMethods lists the methods
 * the route has. A target without a route gets its 404 text from unknownPathAnswer, which cuts the
 * path up again by itself.
 */
#include "api/routes.hpp"

#include "api/answers.hpp"
#include "api/handlers.hpp"
#include "records/ids_and_times.hpp"

#include <algorithm>

namespace orbitcast {

namespace {

constexpr std::string_view kPrefix = "/api/v1";
constexpr std::string_view kPresetPrefix = "/presets/";
constexpr std::string_view kIdPlaceholder = "{id}";

// Leaves waitingHandler, bodyLimit and bodyOptional at their defaults; routes() changes them on
// the few operations that differ.
Operation answering(std::string_view method, BodyRead body, Handler handler) {
    Operation operation;
    operation.method = method;
    operation.body = body;
    operation.handler = handler;
    return operation;
}

Operation get(Handler handler) {
    return answering("GET", BodyRead::None, handler);
}

const std::vector<Route>& routes() {
    // Built on the first call and never changed afterwards, so the Route pointers that matchRoute
    // hands out stay valid until the program ends.
    static const std::vector<Route> table = [] {
        // The null handler is deliberate: postConnection returns nothing and answers later through
        // its Reply, so a caller has to look at waitingHandler before it calls handler.
        Operation connect = answering("POST", BodyRead::Object, nullptr);
        connect.waitingHandler = postConnection;
        // A show is read a record at a time, never built whole.
        Operation importing = answering("POST", BodyRead::Text, importShow);
        importing.bodyLimit = kMaxShowImportBodyBytes;
        // A bare POST from a button panel recalls the preset as the switcher in use shows it.
        Operation recallById = answering("POST", BodyRead::Object, recallPreset);
        recallById.bodyOptional = true;
        // So may the request to end the daemon.
        Operation shutdown = answering("POST", BodyRead::Object, postShutdown);
        shutdown.bodyOptional = true;
        // A preset's body is read from its text (readPresetContent): its motion plan is stored as it came.
        return std::vector<Route>{
            {"/openapi.json", {get(getDescription)}},
            {"/status", {get(getStatus)}},
            {"/companion/status", {get(getCompanionStatus)}, true},
            {"/settings", {get(getSettings), answering("PUT", BodyRead::Object, putSettings)}},
            {"/connection", {connect, answering("DELETE", BodyRead::None, deleteConnection)}},
            {"/presets", {get(listPresets), answering("POST", BodyRead::Text, createPreset)}, true},
            {"/presets/capture", {answering("POST", BodyRead::Object, capturePreset)}, true},
            {"/presets/order", {answering("PUT", BodyRead::Object, orderPresets)}, true},
            {"/show/import", {importing}, true},
            {"/state", {get(getState)}},
            {"/recalls", {answering("POST", BodyRead::Recall, postRecall)}},
            {"/presets/{id}",
             {get(getPreset), answering("PUT", BodyRead::Text, updatePreset),
              answering("DELETE", BodyRead::None, deletePreset)},
             true},
            {"/presets/{id}/recall", {recallById}, true},
            {"/shutdown", {shutdown}},
        };
    }();
    return table;
}

// The preset id that `path` gives where `pattern` has {id}; only a canonical id reaches the store.
std::optional<std::string> matchPattern(std::string_view pattern, std::string_view path) {
    const auto placeholder = pattern.find(kIdPlaceholder);
    if (placeholder == std::string_view::npos) {
        // An empty string means "matches, without an id" and nullopt means "no match", so callers
        // must test the optional and not the text.
        return pattern == path ? std::optional<std::string>("") : std::nullopt;
    }
    const std::string_view before = pattern.substr(0, placeholder);
    const std::string_view after = pattern.substr(placeholder + kIdPlaceholder.size());
    // The length test keeps the two fixed parts from sharing characters. For /presets/{id}/recall
    // they are 9 and 7 long; "/presets/recall" has 15 characters and both starts and ends rightly,
    // but the subtraction below would wrap around.
    if (path.size() < before.size() + after.size() || !path.starts_with(before) || !path.ends_with(after)) {
        return std::nullopt;
    }
    const std::string_view id = path.substr(before.size(), path.size() - before.size() - after.size());
    return isPresetId(id) ? std::optional<std::string>(id) : std::nullopt;
}

} // namespace

RouteMatch matchRoute(std::string_view target) {
    // Without a '?' find returns npos, and substr then takes the whole target.
    const std::string_view path = target.substr(0, target.find('?'));
    if (!path.starts_with(kPrefix)) {
        return {};
    }
    // What is left must still begin with a slash to match: "/api/v1status" leaves "status", which
    // equals no path in the table.
    const std::string_view rest = path.substr(kPrefix.size());
    // The first match wins, so the table lists fixed paths such as /presets/capture ahead of
    // /presets/{id}.
    for (const Route& route : routes()) {
        if (auto id = matchPattern(route.path, rest)) {
            return {&route, std::move(*id)};
        }
    }
    return {};
}

const Operation* findOperation(const Route& route, std::string_view method) {
    const auto found = std::find_if(route.operations.begin(), route.operations.end(),
                                    [&](const Operation& operation) { return operation.method == method; });
    // The pointer leads into the route's own vector and lives no longer than that route does.
    return found == route.operations.end() ? nullptr : &*found;
}

std::string allowedMethods(const Route& route) {
    std::string methods;
    for (const Operation& operation : route.operations) {
        // The separator goes in front of each method but the first, so /settings gives "GET, PUT".
        methods += (methods.empty() ? "" : ", ") + std::string(operation.method);
    }
    return methods;
}

HttpResponse unknownPathAnswer(std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    const std::string presetPrefix = std::string(kPrefix) + std::string(kPresetPrefix);
    if (!path.starts_with(presetPrefix)) {
        return errorAnswer(404, "There is no endpoint " + std::string(path));
    }
    // A path below /presets/ names a preset by its id, or with "/recall" after the id, the preset's recall.
    std::string_view id = path.substr(presetPrefix.size());
    constexpr std::string_view recallSuffix = "/recall";
    // "/api/v1/presets/42/recall" is reported as id "42"; any other rest is named whole, further
    // slashes included.
    if (id.ends_with(recallSuffix)) {
        id.remove_suffix(recallSuffix.size());
    }
    return errorAnswer(404, "No preset has the id " + std::string(id));
}

} // namespace orbitcast
