/*
 * Builds the answers that handlers return, from plain JSON up to store and switcher failures
 * translated into HTTP statuses. The JSON and error builders end in jsonTextAnswer(), while stored
 * presets go through versionAnswer(), which adds the ETag. CORS headers are not set by the
 * builders; withCors() appends them to a finished answer.
 */
#include "api/answers.hpp"

#include <algorithm>
#include <utility>

namespace orbitcast {

HttpResponse jsonTextAnswer(unsigned status, std::string text) {
    return HttpResponse{status, std::move(text), {{"Content-Type", "application/json"}}};
}

HttpResponse jsonAnswer(unsigned status, const Json& body) {
    return jsonTextAnswer(status, dumpJson(body));
}

HttpResponse errorAnswer(unsigned status, const std::string& message) {
    Json body = Json::object();
    body["error"] = message;
    return jsonAnswer(status, body);
}

HttpResponse versionAnswer(unsigned status, PresetVersion version) {
    return HttpResponse{status,
                        std::move(version.text),
                        {{"Content-Type", "application/json"}, {"ETag", entityTag(version.revision)}}};
}

HttpResponse storeErrorAnswer(const StoreError& error) {
    switch (error.kind) {
    case StoreError::Kind::BadInput:
        return errorAnswer(400, error.message);
    case StoreError::Kind::NotFound:
        return errorAnswer(404, error.message);
    case StoreError::Kind::Conflict:
        // With the current record at hand, the 409 carries its text and revision, and the same
        // revision as ETag. The message and the revision are dumped as JSON strings to be quoted
        // and escaped, while the record's text is already JSON and is spliced in unchanged.
        if (error.current) {
            // The record goes as the daemon stored it, so that the caller can start again from it.
            return versionAnswer(
                409, PresetVersion{"{\"error\":" + dumpJson(Json(error.message)) +
                                       ",\"preset\":" + error.current->text +
                                       ",\"revision\":" + dumpJson(Json(error.current->revision)) + "}",
                                   error.current->revision});
        }
        return errorAnswer(409, error.message);
    case StoreError::Kind::Gone:
        return errorAnswer(410, error.message);
    case StoreError::Kind::Failed:
        break;
    }
    return errorAnswer(500, error.message);
}

HttpResponse switcherErrorAnswer(const SwitcherError& error) {
    // An unreachable switcher is a failure behind the daemon, hence 502; other kinds are reported
    // as a conflict with the switcher's state.
    return errorAnswer(error.kind == SwitcherError::Kind::Unreachable ? 502 : 409, error.message);
}

HttpResponse withCors(HttpResponse response, const AccessDecision& access) {
    // The list is empty for a request without an Origin, which leaves the answer as it was.
    response.headers.insert(response.headers.end(), access.corsHeaders.begin(), access.corsHeaders.end());
    return response;
}

std::optional<HttpResponse> unknownMemberRefusal(const std::vector<std::string_view>& names,
                                                 const MemberRule& rule) {
    for (const std::string_view name : names) {
        if (std::find(rule.allowed.begin(), rule.allowed.end(), name) == rule.allowed.end()) {
            return errorAnswer(400, "\"" + std::string(name) + "\" is not a member of " +
                                        std::string(rule.of) + "; " + std::string(rule.hint));
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> memberNames(const Json& object) {
    // The names are views into the object's own keys, so the object must outlive them unchanged.
    std::vector<std::string_view> names;
    for (const auto& [key, value] : object.items()) {
        names.push_back(key);
    }
    return names;
}

} // namespace orbitcast
