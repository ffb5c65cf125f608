/*
 * Answers the HTTP API: a request is screened from its head, routed by its path, dispatched to its
 * endpoint and given CORS headers on the way out. Stores are used directly on the calling event
 * loop, while reads and changes of the switcher and the animator go through onSwitcher(), which
 * waits for the result. Opening a connection is the exception: its reply is handed on and sent
 * once the switcher settles. Successful changes to presets advance a counter that the status
 * reports, so a new path that writes presets must call presetsChanged() as well.
 */
#include "api/api.hpp"

#include "api/openapi_document.hpp"
#include "recall/motion.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <utility>

namespace orbitcast {

namespace {

constexpr std::string_view kPrefix = "/api/v1";

// A duration as messages give it: "5 seconds", "0.5 seconds", "1 second".
std::string secondsText(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros of the fraction: 1050 ms leaves 50, which becomes
        // 1050, then 050 without its first digit and 05 without trailing zeros, giving 1.05
        // seconds. The remainder is not zero here, so a digit is left after trimming.
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text + (ms == 1000 ? " second" : " seconds");
}

enum class Endpoint {
    None,
    Description,
    Status,
    CompanionStatus,
    Settings,
    Connection,
    Presets,
    PresetOrder,
    ShowImport,
    Capture,
    Preset,
    PresetRecall,
    State,
    Recalls
};

// A default Route means that no endpoint matched; routeOf() returns it for unknown paths. The id
// is a copy, so a Route does not depend on the request's text.
struct Route {
    Endpoint endpoint = Endpoint::None;
    std::string presetId; // for Endpoint::Preset and Endpoint::PresetRecall
};

// A path below /presets/ names a preset by its id, or with "/recall" after the id, the preset's recall: the
// id part, and whether it is the recall.
std::pair<std::string_view, bool> splitPresetPath(std::string_view path) {
    constexpr std::string_view recallSuffix = "/recall";
    if (path.ends_with(recallSuffix)) {
        return {path.substr(0, path.size() - recallSuffix.size()), true};
    }
    return {path, false};
}

Route routeOf(std::string_view target) {
    auto only = [](Endpoint endpoint) { return Route{endpoint, {}}; };
    // Without a question mark find() gives npos and substr() keeps the whole target. The query
    // plays no part in routing.
    const std::string_view path = target.substr(0, target.find('?'));
    if (!path.starts_with(kPrefix)) {
        return {};
    }
    // The rest is compared whole, so a trailing slash makes a different path: /api/v1/status/
    // leaves /status/, which is no endpoint.
    const std::string_view rest = path.substr(kPrefix.size());
    if (rest == "/status") {
        return only(Endpoint::Status);
    }
    if (rest == "/openapi.json") {
        return only(Endpoint::Description);
    }
    if (rest == "/companion/status") {
        return only(Endpoint::CompanionStatus);
    }
    if (rest == "/settings") {
        return only(Endpoint::Settings);
    }
    if (rest == "/connection") {
        return only(Endpoint::Connection);
    }
    if (rest == "/presets") {
        return only(Endpoint::Presets);
    }
    // The fixed names below /presets/ are matched before the general prefix further down, which
    // would take capture and order for preset ids.
    if (rest == "/presets/capture") {
        return only(Endpoint::Capture);
    }
    if (rest == "/presets/order") {
        return only(Endpoint::PresetOrder);
    }
    if (rest == "/show/import") {
        return only(Endpoint::ShowImport);
    }
    if (rest == "/state") {
        return only(Endpoint::State);
    }
    if (rest == "/recalls") {
        return only(Endpoint::Recalls);
    }
    constexpr std::string_view presetPrefix = "/presets/";
    if (!rest.starts_with(presetPrefix)) {
        return {};
    }
    const auto [id, recall] = splitPresetPath(rest.substr(presetPrefix.size()));
    // Only a canonical id reaches the store; any other text is an unknown preset.
    if (isPresetId(id)) {
        return {recall ? Endpoint::PresetRecall : Endpoint::Preset, std::string(id)};
    }
    return {};
}

// This text serves three uses: the Allow header, the message of a 405 and the test in allows().
// Entries must therefore stay separated by a comma and one space. An endpoint added to the enum
// needs a case here, or it accepts no method.
std::string_view allowedMethods(Endpoint endpoint) {
    switch (endpoint) {
    case Endpoint::Description:
    case Endpoint::Status:
    case Endpoint::CompanionStatus:
    case Endpoint::State:
        return "GET";
    case Endpoint::Settings:
        return "GET, PUT";
    case Endpoint::PresetOrder:
        return "PUT";
    case Endpoint::Connection:
        return "POST, DELETE";
    case Endpoint::Capture:
    case Endpoint::ShowImport:
    case Endpoint::PresetRecall:
    case Endpoint::Recalls:
        return "POST";
    case Endpoint::Presets:
        return "GET, POST";
    case Endpoint::Preset:
        return "GET, PUT, DELETE";
    case Endpoint::None:
        break;
    }
    return "";
}

// Compares whole entries, case included, so PU does not match PUT. For PUT in "GET, PUT" the first
// entry ends at the comma at 3, the search goes on at 5 and finds the second entry, which ends at
// 8. The empty text of Endpoint::None never enters the loop.
bool allows(Endpoint endpoint, std::string_view method) {
    const std::string_view methods = allowedMethods(endpoint);
    std::size_t start = 0;
    while (start < methods.size()) {
        const auto comma = methods.find(", ", start);
        const auto end = comma == std::string_view::npos ? methods.size() : comma;
        if (methods.substr(start, end - start) == method) {
            return true;
        }
        start = end + 2;
    }
    return false;
}

// Parameters and surrounding blanks are ignored and case does not matter: "Application/JSON ;
// charset=utf-8" is accepted. Other JSON types such as application/problem+json are not.
bool isJsonMediaType(std::string_view contentType) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.remove_suffix(1);
    }
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) {
        type.remove_prefix(1);
    }
    constexpr std::string_view json = "application/json";
    return type.size() == json.size() &&
           std::equal(type.begin(), type.end(), json.begin(), [](char a, char b) {
               // Only the caller's side is lowered, because the constant is lower case already.
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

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

// A stored preset with its revision as the ETag.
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
        // The answer's text is joined by hand: message and revision are dumped as JSON strings,
        // while the stored record is JSON already and goes in unchanged. The ETag names the
        // current revision, which the caller needs for a new If-Match.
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

// The key of a create that may be sent again, with what tells its request apart: the endpoint and the body.
Result<std::optional<CreationKey>> creationKeyOf(const HttpRequest& request, std::string_view endpoint) {
    // There are three outcomes: an error for a key that cannot be read, an empty optional when the
    // request has none, and otherwise the key with the revision of its request.
    auto key = readIdempotencyKey(request.idempotencyKey);
    if (!key) {
        return std::unexpected(key.error());
    }
    if (!*key) {
        return std::optional<CreationKey>();
    }
    // The endpoint's name is part of the text, so the same key and body sent to presets and to
    // capture count as different requests. The body enters as it came, so a change in spacing
    // alone makes another request too.
    return std::optional<CreationKey>(CreationKey{
        .key = std::move(**key), .request = revisionOf(std::string(endpoint) + "\n" + request.body)});
}

HttpResponse switcherErrorAnswer(const SwitcherError& error) {
    // 502 says the switcher could not be reached; for the other kinds the request conflicts with
    // what the switcher is or has.
    return errorAnswer(error.kind == SwitcherError::Kind::Unreachable ? 502 : 409, error.message);
}

HttpResponse withCors(HttpResponse response, const AccessDecision& access) {
    // A decision without an allowed Origin has no CORS headers, so callers can pass every answer
    // through here.
    response.headers.insert(response.headers.end(), access.corsHeaders.begin(), access.corsHeaders.end());
    return response;
}

std::string now() {
    return isoTimestamp(std::chrono::system_clock::now());
}

// Presets made while a real switcher is driven name it as their source.
Json presetSource(const Switcher& switcher) {
    Json source = daemonPresetSource();
    // Reads the switcher directly, so it has to run on the switcher's thread; callers wrap it in
    // onSwitcher().
    const Json status = switcher.statusJson(now());
    // Both conditions are needed: a live switcher whose status has no product identifier yet
    // leaves the daemon's default source in place.
    if (switcher.live() && status.contains("productIdentifier")) {
        source["mode"] = "connected";
        source["productIdentifier"] = status["productIdentifier"];
    }
    return source;
}

} // namespace

// The order of the checks decides which refusal a request gets: access, then path, method, size
// and content type. It runs on the head before the body is read, and again from handle() with the
// size of the body that arrived.
std::optional<HttpResponse> Api::screen(const HttpRequest& head,
                                        std::optional<std::uint64_t> contentLength) const {
    const AccessDecision access = checkAccess(head.host, head.origin, parts_.access);
    if (!access.allowed) {
        // No CORS headers are added, as a refused decision has none.
        return errorAnswer(403, access.refusal);
    }
    const Route route = routeOf(head.target);
    if (route.endpoint == Endpoint::None) {
        // The message shows the path without its query. Below /presets/ an unmatched path is
        // reported as an unknown preset, elsewhere as an unknown endpoint.
        const std::string path = head.target.substr(0, head.target.find('?'));
        const std::string presetPrefix = std::string(kPrefix) + "/presets/";
        if (!path.starts_with(presetPrefix)) {
            return withCors(errorAnswer(404, "There is no endpoint " + path), access);
        }
        // The id is a view into path. Cutting through a string_view matters here: path.substr()
        // would make a temporary string and leave the id dangling after this statement.
        const std::string_view id = splitPresetPath(std::string_view(path).substr(presetPrefix.size())).first;
        return withCors(errorAnswer(404, "No preset has the id " + std::string(id)), access);
    }
    if (head.method == "OPTIONS") {
        // A preflight passes before the method check, but its body is limited like any other.
        if (contentLength && *contentLength > bodyLimit(head)) {
            return bodyTooLarge(head);
        }
        // An empty result lets the preflight through; dispatch() then answers it with 204.
        return std::nullopt;
    }
    if (!allows(route.endpoint, head.method)) {
        // The answer gets CORS headers like the other refusals after the access check, so that the
        // page can read the message.
        HttpResponse response = errorAnswer(405, head.method + " is not allowed here; use " +
                                                     std::string(allowedMethods(route.endpoint)));
        response.headers.emplace_back("Allow", std::string(allowedMethods(route.endpoint)));
        return withCors(std::move(response), access);
    }
    if (contentLength && *contentLength > bodyLimit(head)) {
        return bodyTooLarge(head);
    }
    // A recall by id may come without a body (a bare POST from a button panel), so without a content type.
    const bool bodyOptional = route.endpoint == Endpoint::PresetRecall && contentLength.value_or(0) == 0;
    // A recall by id with no declared length counts as having no body at this point. When a body
    // arrives after all, the second screening in handle() sees its real size and asks for the JSON
    // content type.
    if ((head.method == "POST" || head.method == "PUT") && !bodyOptional &&
        !(head.contentType && isJsonMediaType(*head.contentType))) {
        return withCors(
            errorAnswer(415, "Send the request body as JSON with the content type application/json"), access);
    }
    return std::nullopt;
}

std::uint64_t Api::bodyLimit(const HttpRequest& head) const {
    // The larger limit needs both the path and POST. Another method on the import path gets the
    // general limit, which matters for OPTIONS, screened for size before the method check.
    return head.method == "POST" && routeOf(head.target).endpoint == Endpoint::ShowImport
               ? kMaxShowImportBodyBytes
               : kMaxBodyBytes;
}

HttpResponse Api::bodyTooLarge(const HttpRequest& head) const {
    // The division gives whole MiB, so both limits should stay multiples of one MiB: 64 * 1024 *
    // 1024 bytes read as 64 MiB. Access is worked out again only to get the CORS headers.
    return withCors(errorAnswer(413, "The request body is larger than " +
                                         std::to_string(bodyLimit(head) / (std::uint64_t{1024} * 1024)) +
                                         " MiB"),
                    checkAccess(head.host, head.origin, parts_.access));
}

HttpResponse Api::handle(const HttpRequest& request) {
    try {
        // Screening again covers what the head could not tell, such as a body sent without a
        // declared length, and lets dispatch() rely on a known endpoint and an allowed method.
        if (auto refused = screen(request, request.body.size())) {
            return std::move(*refused);
        }
        return withCors(dispatch(request), checkAccess(request.host, request.origin, parts_.access));
    } catch (const std::exception& error) {
        // The failure passes through withCors() too; otherwise the page would see a blocked
        // request instead of the 500 and its message.
        return withCors(errorAnswer(500, std::string("Unexpected failure: ") + error.what()),
                        checkAccess(request.host, request.origin, parts_.access));
    }
}

void Api::handle(const HttpRequest& request, std::function<void(HttpResponse)> reply) {
    // Only opening a connection has to wait. Other requests, DELETE on the same path included, are
    // answered by the call below before this function returns.
    if (request.method == "POST" && routeOf(request.target).endpoint == Endpoint::Connection) {
        try {
            if (auto refused = screen(request, request.body.size())) {
                return reply(std::move(*refused));
            }
            return connect(request, std::move(reply));
        } catch (const std::exception& error) {
            return reply(withCors(errorAnswer(500, std::string("Unexpected failure: ") + error.what()),
                                  checkAccess(request.host, request.origin, parts_.access)));
        }
    }
    reply(handle(request));
}

void Api::connect(const HttpRequest& request, std::function<void(HttpResponse)> reply) {
    const AccessDecision access = checkAccess(request.host, request.origin, parts_.access);
    // Borrows reply, so it serves only the early refusals: further down reply is moved into
    // replyHere, and answer must not be called after that.
    auto answer = [&reply, &access](HttpResponse response) { reply(withCors(std::move(response), access)); };
    auto body = parseJsonText(request.body, "The request body");
    if (!body) {
        return answer(errorAnswer(400, body.error()));
    }
    if (!body->is_object()) {
        return answer(errorAnswer(400, "The request body must be a JSON object"));
    }
    auto typed = readMember(*body, "", "host", readString);
    // Folds a missing or mistyped member and an unacceptable host into one error, answered with
    // 400 below.
    Result<std::string> host = typed ? checkSwitcherHost(*typed) : std::unexpected(typed.error());
    if (!host) {
        return answer(errorAnswer(400, host.error()));
    }
    // The host is stored before connecting, so the setting holds even when no switcher answers. If
    // storing fails, the present connection and a running recall are left alone.
    if (auto stored = parts_.settings.setAtemHost(*host); !stored) {
        return answer(storeErrorAnswer(stored.error()));
    }
    // The answer is made on the switcher's thread once the switcher settles, and sent from this loop.
    auto replyHere = [&io = parts_.io, reply = std::move(reply)](HttpResponse response) {
        boost::asio::post(io,
                          [reply, response = std::move(response)]() mutable { reply(std::move(response)); });
    };
    // The outer lambda may borrow locals because onSwitcher() waits for it to finish. The inner
    // one runs when the switcher settles, possibly after this function has returned, so it holds
    // its own copies of the reply, the access decision, the host and the port.
    onSwitcher([&] {
        // Stopped before the switcher is exchanged, so that no further frame of the old recall
        // goes to the new one.
        parts_.animator.stop();
        switcher::NetworkSwitcher& network = parts_.switcher.connect(*host);
        network.whenSettled(parts_.connectionAnswerLimit,
                            [this, reply = std::move(replyHere), access, host = *host,
                             port = std::to_string(network.port())](switcher::Link link) {
                                reply(withCors(connectionAnswer(link, host, port), access));
                            });
    });
}

HttpResponse Api::connectionAnswer(switcher::Link link, const std::string& host,
                                   const std::string& port) const {
    // Each outcome has its own status: 200 with the switcher's status, 502 when refused, 409 when
    // closed or replaced, and 504 below. A link still Connecting when this is called has used up
    // the time limit, which is why it leaves the switch for the 504.
    switch (link) {
    case switcher::Link::Connected:
        return jsonAnswer(200, status());
    case switcher::Link::Rejected:
        return errorAnswer(502, "The switcher at " + host +
                                    " refused the connection: all its connection slots "
                                    "are in use. Close another program that controls it, then connect again");
    case switcher::Link::Closed:
        return errorAnswer(409, "The connection to " + host +
                                    " was closed or replaced before the switcher answered");
    case switcher::Link::Connecting:
        break;
    }
    return errorAnswer(504, "No switcher answered at " + host + " on UDP port " + port + " within " +
                                secondsText(parts_.connectionAnswerLimit) +
                                ". Check the address, that the switcher is on "
                                "and on this network, and that no firewall blocks UDP port " +
                                port + "; the daemon keeps trying in the background");
}

// The prefix is the construction time in milliseconds since the epoch. It is taken once, because a
// changing prefix would look like a change to the presets in every status.
Api::Api(DaemonParts parts)
    : parts_(parts),
      presetsRevisionPrefix_(std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count())) {}

Json Api::status() const {
    Json status = parts_.switcher.statusJson(now());
    status["recall"] = recallOutcomeJson(parts_.animator.outcome());
    // With the prefix 1700000000000 and three changes this is 1700000000000-3. After a restart the
    // count begins at 0 again, but the new prefix still makes the text differ. Readers should
    // compare it for equality only, as it has no order to rely on.
    status["presetsRevision"] = presetsRevisionPrefix_ + "-" + std::to_string(presetsChanges_.load());
    return status;
}

HttpResponse Api::dispatch(const HttpRequest& request) {
    const Route route = routeOf(request.target);
    // Answered before any body is parsed, so a body sent with a preflight is ignored.
    if (request.method == "OPTIONS") {
        return HttpResponse{204, {}, preflightHeaders()};
    }

    // Starts as an empty object, so a recall by id without a body reads like one that gives no
    // members.
    Json body = Json::object();
    const bool bodyAbsent = route.endpoint == Endpoint::PresetRecall && request.body.empty();
    // A preset's body is read from its text (readPresetContent): its motion plan is stored as it came. A
    // show's is read a record at a time, never built whole.
    const bool readFromText = route.endpoint == Endpoint::Presets || route.endpoint == Endpoint::Preset ||
                              route.endpoint == Endpoint::ShowImport;
    // Bodies of GET and DELETE are not looked at. The endpoints read from text are left out here
    // and report their own parse errors, so body stays empty for them.
    if ((request.method == "POST" || request.method == "PUT") && !bodyAbsent && !readFromText) {
        // A recall reads a few members of what may be a large motion plan: only those are built.
        auto parsed = route.endpoint == Endpoint::Recalls
                          ? parseJsonText(request.body, "The request body", recallRequestShape())
                          : parseJsonText(request.body, "The request body");
        if (!parsed) {
            return errorAnswer(400, parsed.error());
        }
        body = std::move(*parsed);
        if (!body.is_object()) {
            return errorAnswer(400, "The request body must be a JSON object");
        }
    }

    switch (route.endpoint) {
    case Endpoint::Description:
        return HttpResponse{200, std::string(openApiDocument()), {{"Content-Type", "application/json"}}};

    case Endpoint::Status:
        // The inner status() is the member function; it reads the switcher and the animator, hence
        // the hop to their thread. The JSON is turned into text back on this one.
        return jsonAnswer(200, onSwitcher([&] { return status(); }));

    case Endpoint::CompanionStatus: {
        // A preset is live when the SuperSource it names shows all of it that the switcher has.
        const auto shown = onSwitcher([&] {
            // Brings a running recall to this instant first, so the comparison is with where the
            // boxes are now and not with the last frame.
            parts_.animator.catchUp();
            std::vector<SuperSourceState> superSources;
            for (const int id : parts_.switcher.superSourceIds()) {
                // A SuperSource that cannot be read is left out, and presets that name it are then
                // not reported as live.
                if (auto read = parts_.switcher.readSuperSource(id)) {
                    superSources.push_back(*read);
                }
            }
            return superSources;
        });
        Json verified = Json::array();
        // With nothing shown no preset can match, so the stored presets are not even listed.
        for (const StoredPreset* preset :
             shown.empty() ? std::vector<const StoredPreset*>{} : parts_.presets.list()) {
            const Layout& layout = preset->layout();
            const auto live =
                std::find_if(shown.begin(), shown.end(), [&](const SuperSourceState& superSource) {
                    return superSource.id == layout.id;
                });
            if (live == shown.end()) {
                continue;
            }
            // Compared as stored (rounded, never clamped): a value the switcher cannot show never matches.
            const SuperSourceTargets targets{
                .id = layout.id, .boxes = boxesById(layout), .art = layout.art, .border = layout.border};
            // An empty result means that no part of the preset differs from what the switcher
            // confirms. Several presets with the same layout can therefore be reported together.
            if (unconfirmedParts(*live, targets).empty()) {
                verified.push_back(preset->id);
            }
        }
        Json status = Json::object();
        status["verifiedPresetIds"] = std::move(verified);
        return jsonAnswer(200, status);
    }

    case Endpoint::Settings:
        // A successful PUT goes on to the same answer as GET, so the caller gets the settings as
        // they are after the update.
        if (request.method == "PUT") {
            if (auto updated = parts_.settings.update(body); !updated) {
                return storeErrorAnswer(updated.error());
            }
        }
        return jsonAnswer(200, parts_.settings.toJson());

    case Endpoint::Connection:
        // Connecting is answered through the waiting handle(); here only the return to the simulation.
        return jsonAnswer(200, onSwitcher([&] {
                              // The recall is stopped before the switcher is left, and the status
                              // is read in the same call, so it describes the state after the
                              // disconnect.
                              parts_.animator.stop();
                              parts_.switcher.disconnect();
                              return status();
                          }));

    case Endpoint::Presets: {
        if (request.method == "GET") {
            HttpResponse list{200, {}, {{"Content-Type", "application/json"}}};
            // The text is shared with the store rather than copied for this answer; body stays
            // empty, since sharedBody is sent in its place.
            list.sharedBody = parts_.presets.listText();
            return list;
        }
        auto key = creationKeyOf(request, "presets");
        if (!key) {
            return errorAnswer(400, key.error());
        }
        auto content = readPresetContent(request.body);
        if (!content) {
            return errorAnswer(400, content.error());
        }
        // The source comes from the switcher's thread, but the preset is created on this one,
        // where the store lives. Both happen after the key and the content are checked, so a bad
        // request touches neither.
        const Json source = onSwitcher([&] { return presetSource(parts_.switcher); });
        return created(parts_.presets.createOnce(*content, source, *key));
    }

    case Endpoint::PresetOrder:
        return orderPresets(body);

    case Endpoint::ShowImport:
        return importShow(request.body);

    case Endpoint::Capture: {
        auto key = creationKeyOf(request, "capture");
        if (!key) {
            return errorAnswer(400, key.error());
        }
        auto name = readMember(body, "", "name", readString);
        if (!name) {
            return errorAnswer(400, name.error());
        }
        auto grid = readGridSettings(body);
        if (!grid) {
            return errorAnswer(400, grid.error());
        }
        // The id stays 0 unless the request gives one.
        std::int64_t superSourceId = 0;
        if (const Json* given = optionalMember(body, "superSourceId")) {
            auto id = readInteger(*given, "superSourceId");
            if (!id) {
                return errorAnswer(400, id.error());
            }
            superSourceId = *id;
        }
        // The layout is filled in after the switcher has been read; until then the content is
        // incomplete and must not reach the store.
        PresetContent content{.name = *name, .superSource = {}, .motion = std::nullopt, .grid = *grid};
        // Layout and source are read in one visit to the switcher's thread, so both describe the
        // same switcher. catchUp() comes first, so a capture during a recall stores the boxes
        // where they are at this instant.
        const auto [live, source] = onSwitcher([&] {
            parts_.animator.catchUp();
            return std::pair{parts_.switcher.readSuperSource(superSourceId), presetSource(parts_.switcher)};
        });
        if (!live) {
            return switcherErrorAnswer(live.error());
        }
        // The boxes are copied through iterators because the state and the layout hold them in
        // different containers.
        content.superSource = Layout{.id = live->id,
                                     .boxes = {live->boxes.begin(), live->boxes.end()},
                                     .art = live->art,
                                     .border = live->border};
        return created(parts_.presets.createOnce(content, source, *key));
    }

    case Endpoint::Preset: {
        if (request.method == "GET") {
            auto record = parts_.presets.getVersion(route.presetId);
            return record ? versionAnswer(200, std::move(*record)) : storeErrorAnswer(record.error());
        }
        // If-Match matters only for PUT and DELETE; a GET has returned by now. The condition goes
        // to the store together with the write, so this code makes no separate comparison that
        // could be outdated by the time of the write.
        auto condition = readIfMatch(request.ifMatch);
        if (!condition) {
            return errorAnswer(400, condition.error());
        }
        if (request.method == "DELETE") {
            auto removed = parts_.presets.remove(route.presetId, *condition);
            if (!removed) {
                return storeErrorAnswer(removed.error());
            }
            // Counted only once the store reports success, so a refused removal does not make
            // pages list the presets again.
            presetsChanged();
            return HttpResponse{204, {}, {}};
        }
        auto content = readPresetContent(request.body);
        if (!content) {
            return errorAnswer(400, content.error());
        }
        auto updated = parts_.presets.updateVersion(route.presetId, *content, *condition);
        if (!updated) {
            return storeErrorAnswer(updated.error());
        }
        presetsChanged();
        // The answer carries the new revision as its ETag, so the caller can write again without
        // reading the preset first.
        return versionAnswer(200, std::move(*updated));
    }

    case Endpoint::State:
        return jsonAnswer(200, onSwitcher([&] {
                              parts_.animator.catchUp();
                              return parts_.switcher.stateJson();
                          }));

    case Endpoint::PresetRecall: {
        // Refused rather than ignored, so a misspelled member does not start a recall with the
        // default. An absent body is an empty object and passes.
        for (const auto& [key, value] : body.items()) {
            if (key != "live") {
                return errorAnswer(400, "\"" + key +
                                            "\" is not a member of a recall by id; only live can be given");
            }
        }
        // The default follows the switcher in use, so a bare POST works with the simulation and
        // with a real switcher. A value given in the body replaces it, and startRecall() turns
        // down one that does not fit.
        bool live = onSwitcher([&] { return parts_.switcher.live(); });
        if (const Json* given = optionalMember(body, "live")) {
            auto flag = readBool(*given, "live");
            if (!flag) {
                return errorAnswer(400, flag.error());
            }
            live = *flag;
        }
        auto record = parts_.presets.read(route.presetId);
        if (!record) {
            return storeErrorAnswer(record.error());
        }
        // The same request the page sends for this preset, so the plan is the one POST /recalls gives.
        Json request = Json::object();
        request["presetId"] = route.presetId;
        request["live"] = live;
        // The parts are moved out of record, which is not used for them again; a large motion plan
        // is not copied. Motion is added only when the preset has one.
        request["superSource"] = std::move((*record)["superSource"]);
        if (record->contains("motion")) {
            request["motion"] = std::move((*record)["motion"]);
        }
        auto recallRequest = readRecallRequest(request);
        if (!recallRequest) {
            // The request was fine; the stored preset is what cannot be recalled.
            return errorAnswer(409, "The preset " + route.presetId +
                                        " cannot be recalled: " + recallRequest.error());
        }
        return recall(*recallRequest);
    }

    case Endpoint::Recalls: {
        auto recallRequest = readRecallRequest(body);
        if (!recallRequest) {
            return errorAnswer(400, recallRequest.error());
        }
        return recall(*recallRequest);
    }

    case Endpoint::None:
        break;
    }
    // screen() has already turned away paths without an endpoint, so through handle() this is only
    // a fallback.
    return errorAnswer(404, "There is no endpoint " + request.target);
}

HttpResponse Api::created(StoreResult<Creation> creation) {
    if (!creation) {
        return storeErrorAnswer(creation.error());
    }
    // A key sent again made nothing new: 200 tells it from the 201 of the request that made the preset.
    if (creation->repeated) {
        // The counter stays as it is, because the stored presets have not changed.
        return versionAnswer(200, std::move(creation->preset));
    }
    presetsChanged();
    return versionAnswer(201, std::move(creation->preset));
}

HttpResponse Api::orderPresets(const Json& body) {
    // Takes one of two forms, the whole order in ids or a single move, and checks the names first
    // so that a misspelled one is not taken for a missing member.
    for (const auto& [key, value] : body.items()) {
        if (key != "ids" && key != "move" && key != "before") {
            return errorAnswer(400,
                               "\"" + key + "\" is not a member of an order; give ids, or move and before");
        }
    }
    const Json* given = optionalMember(body, "ids");
    const Json* move = optionalMember(body, "move");
    const Json* before = optionalMember(body, "before");
    // Mixing the forms is refused, as the two could ask for different orders.
    if (given != nullptr && (move != nullptr || before != nullptr)) {
        return errorAnswer(400, "Give either ids, the whole order, or move and before, not both");
    }
    if (move != nullptr || before != nullptr) {
        // Also catches before given without move. The type is tested here because get_ref() below
        // throws on anything but a string, which would end as a 500.
        if (move == nullptr || !move->is_string()) {
            return errorAnswer(400, "move must be the id of the preset to move");
        }
        if (before != nullptr && !before->is_string()) {
            return errorAnswer(
                400, "before must be the id of the preset to put it before, or null to put it last");
        }
        // Without before the store gets nullopt, which puts the preset last. The ids are passed as
        // references into body, without copies.
        auto moved = parts_.presets.move(
            move->get_ref<const std::string&>(),
            before != nullptr ? std::optional<std::string_view>(before->get_ref<const std::string&>())
                              : std::nullopt);
        if (!moved) {
            return storeErrorAnswer(moved.error());
        }
        presetsChanged();
        // The order alone: the whole listing is 68 MB with 100,000 presets, and making it anew after a
        // write reads the directory again.
        return jsonTextAnswer(200, std::move(*moved));
    }
    if (given == nullptr || !given->is_array()) {
        return errorAnswer(400, "ids must be a list of preset ids, every preset once, first to last");
    }
    std::vector<std::string> ids;
    // Only the type is checked here; whether the ids fit the stored presets is left to setOrder(),
    // whose error is passed on.
    for (const Json& id : *given) {
        if (!id.is_string()) {
            return errorAnswer(400, "ids must hold preset ids as strings, not " + dumpJson(id));
        }
        ids.push_back(id.get<std::string>());
    }
    if (auto ordered = parts_.presets.setOrder(ids); !ordered) {
        return storeErrorAnswer(ordered.error());
    }
    // Comes after the order is stored; the answer then carries the listing in its new order.
    presetsChanged();
    HttpResponse list{200, {}, {{"Content-Type", "application/json"}}};
    list.sharedBody = parts_.presets.listText();
    return list;
}

HttpResponse Api::importShow(std::string_view body) {
    // The whole text is checked before it is cut up, because Json::parse() below throws on
    // malformed text, and that would be answered as a 500 instead of a 400.
    if (auto checked = checkJsonText(body, "The request body"); !checked) {
        return errorAnswer(400, checked.error());
    }
    const auto members = objectMemberTexts(body);
    if (!members) {
        return errorAnswer(400, "The request body must be a JSON object");
    }
    // Of a member given twice the last counts, as a parser keeps it; a null one is left out.
    std::optional<std::string_view> records;
    std::optional<Json> order;
    std::optional<Json> replace;
    for (const auto& [key, value] : *members) {
        if (key == "presets") {
            // Kept as a view into the request's body, so the body must stay alive until
            // importRecords() has returned. The two small members are parsed into values instead.
            records = value;
        } else if (key == "order") {
            order = Json::parse(value);
        } else if (key == "replaceExisting") {
            replace = Json::parse(value);
        } else {
            return errorAnswer(
                400, "\"" + key + "\" is not a member of an import; give presets, order and replaceExisting");
        }
    }
    // presets is the one member that must be given: without it, or when its text is not a list,
    // the optional is empty and the import is refused. An empty list is not the same as a missing
    // one.
    const auto recordTexts = records ? arrayElementTexts(*records) : std::nullopt;
    if (!recordTexts) {
        return errorAnswer(400, "presets must be a list of preset records");
    }
    std::vector<std::string> ids;
    // A missing order and a null one both leave ids empty. The list is tested before its elements,
    // because the conversion below throws on another type.
    if (order && !order->is_null()) {
        if (!order->is_array() ||
            !std::all_of(order->begin(), order->end(), [](const Json& id) { return id.is_string(); })) {
            return errorAnswer(400, "order must be a list of preset ids");
        }
        ids = order->get<std::vector<std::string>>();
    }
    // Existing presets are replaced only when the request says so; missing and null both mean
    // false.
    bool replaceExisting = false;
    if (replace && !replace->is_null()) {
        auto flag = readBool(*replace, "replaceExisting");
        if (!flag) {
            return errorAnswer(400, flag.error());
        }
        replaceExisting = *flag;
    }
    auto imported = parts_.presets.importRecords(*recordTexts, ids, replaceExisting);
    if (!imported) {
        if (imported.error().kind == StoreError::Kind::Failed) {
            presetsChanged(); // failing after its files were written, part of it may be in place
        }
        return storeErrorAnswer(imported.error());
    }
    // An import that only skipped records or found damaged ones changed nothing, so pages need not
    // list again: three skipped and none added leave the counter alone.
    if (!imported->added.empty() || !imported->replaced.empty()) {
        presetsChanged();
    }
    Json answer = Json::object();
    answer["added"] = std::move(imported->added);
    answer["replaced"] = std::move(imported->replaced);
    answer["skipped"] = std::move(imported->skipped);
    answer["damaged"] = std::move(imported->damaged);
    return jsonAnswer(200, answer);
}

HttpResponse Api::recall(const RecallRequest& recall) {
    // Read before the hop, because the settings live on this thread. The recall keeps this rate,
    // and a later change applies from the next one.
    const double frameRateHz = parts_.settings.frameRateHz();
    return onSwitcher([&] { return startRecall(recall, frameRateHz); });
}

HttpResponse Api::startRecall(const RecallRequest& recall, double frameRateHz) {
    // The flag must agree with the switcher in use, in both directions, so a rehearsal never moves
    // a real switcher and a live recall is never played to the simulation. Both refusals come
    // before anything is touched.
    if (recall.live && !parts_.switcher.live()) {
        return errorAnswer(409, "A live recall needs a switcher on the network; the simulated switcher is "
                                "active, so recall with live set to false");
    }
    if (!recall.live && parts_.switcher.live()) {
        return errorAnswer(409, "A switcher on the network is active, so recall with live set to true");
    }
    // A recall plans from what the switcher has confirmed, and replaces the one running.
    parts_.animator.catchUp();
    const auto current = parts_.switcher.readSuperSource(recall.targets.id);
    if (!current) {
        // The animator has not been given a new plan yet, so when reading fails a recall that was
        // running goes on.
        return switcherErrorAnswer(current.error());
    }
    RecallPlan plan = planRecall(*current, recall);
    // Must be built before start(), which takes the plan away by move. Since start() shows the
    // first frame at once, the answer goes out after the recall has begun.
    Json answer = recallResultJson(recall, plan);
    parts_.animator.start(std::move(plan), frameRateHz, recall.presetId);
    return jsonAnswer(200, answer);
}

} // namespace orbitcast
