// The stored presets: listed, made (from a request or from what the switcher shows), read, changed, removed,
// put in order, and imported as a show.
#include "api/answers.hpp"
#include "api/handlers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbitcast {

namespace {

// Only the names are checked against this list; which of them may stand together is decided in
// orderPresets.
const MemberRule kOrderMembers{
    .allowed = {"ids", "move", "before"}, .of = "an order", .hint = "give ids, or move and before"};
const MemberRule kImportMembers{.allowed = {"presets", "order", "replaceExisting"},
                                .of = "an import",
                                .hint = "give presets, order and replaceExisting"};

HttpResponse presetList(ApiContext& api) {
    HttpResponse list{200, {}, {{"Content-Type", "application/json"}}};
    list.sharedBody = api.parts().presets.listText();
    return list;
}

// The key of a create that may be sent again, with what tells its request apart: the endpoint and the body.
Result<std::optional<CreationKey>> creationKeyOf(const HttpRequest& request, std::string_view endpoint) {
    // There are three outcomes: an unreadable key is an error, no key is an empty optional and so
    // still a success, and a key comes back together with the revision of its request.
    auto key = readIdempotencyKey(request.idempotencyKey);
    if (!key) {
        return std::unexpected(key.error());
    }
    if (!*key) {
        return std::optional<CreationKey>();
    }
    // The endpoint goes in front of the body, so one key and body sent to both endpoints count as
    // two different requests: "presets\n{...}" against "capture\n{...}".
    return std::optional<CreationKey>(CreationKey{
        .key = std::move(**key), .request = revisionOf(std::string(endpoint) + "\n" + request.body)});
}

// Presets made while a real switcher is driven name it as their source.
Json presetSource(const Switcher& switcher) {
    // Reads the switcher, so callers run it through onSwitcher. The daemon's default source stands
    // unless the switcher is live and its status names a product.
    Json source = daemonPresetSource();
    const Json status = switcher.statusJson(now());
    if (switcher.live() && status.contains("productIdentifier")) {
        source["mode"] = "connected";
        source["productIdentifier"] = status["productIdentifier"];
    }
    return source;
}

// The answer to a create.
HttpResponse created(ApiContext& api, StoreResult<Creation> creation) {
    if (!creation) {
        return storeErrorAnswer(creation.error());
    }
    // A key sent again made nothing new: 200 tells it from the 201 of the request that made the preset.
    if (creation->repeated) {
        return versionAnswer(200, std::move(creation->preset));
    }
    // Reached only when a preset was really made, so a repeated request doesn't make pages list
    // the presets again.
    api.presetsChanged();
    return versionAnswer(201, std::move(creation->preset));
}

} // namespace

HttpResponse listPresets(ApiContext& api, const ApiCall& /*call*/) {
    return presetList(api);
}

// Key and content are checked first, so a bad request is answered without waiting for the
// switcher's thread.
HttpResponse createPreset(ApiContext& api, const ApiCall& call) {
    auto key = creationKeyOf(call.request, "presets");
    if (!key) {
        return errorAnswer(400, key.error());
    }
    auto content = readPresetContent(call.request.body);
    if (!content) {
        return errorAnswer(400, content.error());
    }
    // Only the source is gathered on the switcher's thread; the store is called after that, back
    // on the event loop where it lives.
    const Json source = api.onSwitcher([&] { return presetSource(api.parts().switcher); });
    return created(api, api.parts().presets.createOnce(*content, source, *key));
}

// Makes a preset from what the switcher shows: the request gives the name, the grid and which
// SuperSource to read, and the layout comes from the switcher. No motion plan is stored with it.
HttpResponse capturePreset(ApiContext& api, const ApiCall& call) {
    auto key = creationKeyOf(call.request, "capture");
    if (!key) {
        return errorAnswer(400, key.error());
    }
    auto name = readMember(call.body, "", "name", readString);
    if (!name) {
        return errorAnswer(400, name.error());
    }
    auto grid = readGridSettings(call.body);
    if (!grid) {
        return errorAnswer(400, grid.error());
    }
    // 0 is read when the request names no SuperSource.
    std::int64_t superSourceId = 0;
    if (const Json* given = optionalMember(call.body, "superSourceId")) {
        auto id = readInteger(*given, "superSourceId");
        if (!id) {
            return errorAnswer(400, id.error());
        }
        superSourceId = *id;
    }
    // The layout stays empty here and is filled in once the switcher has been read.
    PresetContent content{.name = *name, .superSource = {}, .motion = std::nullopt, .grid = *grid};
    DaemonParts& parts = api.parts();
    // The animator catches up before the layout is read. Layout and source are taken in one piece
    // of work, so other work on that thread can't come between them. Capturing by reference holds
    // because onSwitcher returns only with the result.
    const auto [live, source] = api.onSwitcher([&] {
        parts.animator.catchUp();
        return std::pair{parts.switcher.readSuperSource(superSourceId), presetSource(parts.switcher)};
    });
    if (!live) {
        return switcherErrorAnswer(live.error());
    }
    // The id is the one the switcher reported with the layout, not the number from the request.
    content.superSource = Layout{.id = live->id,
                                 .boxes = {live->boxes.begin(), live->boxes.end()},
                                 .art = live->art,
                                 .border = live->border};
    return created(api, parts.presets.createOnce(content, source, *key));
}

HttpResponse getPreset(ApiContext& api, const ApiCall& call) {
    auto record = api.parts().presets.getVersion(call.presetId);
    return record ? versionAnswer(200, std::move(*record)) : storeErrorAnswer(record.error());
}

HttpResponse updatePreset(ApiContext& api, const ApiCall& call) {
    auto condition = readIfMatch(call.request.ifMatch);
    if (!condition) {
        return errorAnswer(400, condition.error());
    }
    auto content = readPresetContent(call.request.body);
    if (!content) {
        return errorAnswer(400, content.error());
    }
    // The If-Match condition goes to the store along with the change, and a refusal comes back as
    // a store error, before the change is counted.
    auto updated = api.parts().presets.updateVersion(call.presetId, *content, *condition);
    if (!updated) {
        return storeErrorAnswer(updated.error());
    }
    api.presetsChanged();
    return versionAnswer(200, std::move(*updated));
}

HttpResponse deletePreset(ApiContext& api, const ApiCall& call) {
    auto condition = readIfMatch(call.request.ifMatch);
    if (!condition) {
        return errorAnswer(400, condition.error());
    }
    // Takes the same path as an update: the store gets the condition with the id, and only a
    // removal that succeeded is counted.
    auto removed = api.parts().presets.remove(call.presetId, *condition);
    if (!removed) {
        return storeErrorAnswer(removed.error());
    }
    api.presetsChanged();
    return HttpResponse{204, {}, {}};
}

// Takes two forms: {"ids": ["b", "a"]} sets the whole order, while {"move": "a", "before": "b"}
// moves one preset. The mix of both is refused before the store is touched.
HttpResponse orderPresets(ApiContext& api, const ApiCall& call) {
    const Json& body = call.body;
    if (auto refused = unknownMemberRefusal(memberNames(body), kOrderMembers)) {
        return std::move(*refused);
    }
    const Json* given = optionalMember(body, "ids");
    const Json* move = optionalMember(body, "move");
    const Json* before = optionalMember(body, "before");
    if (given != nullptr && (move != nullptr || before != nullptr)) {
        return errorAnswer(400, "Give either ids, the whole order, or move and before, not both");
    }
    PresetStore& presets = api.parts().presets;
    if (move != nullptr || before != nullptr) {
        // Also catches a before that came without move.
        if (move == nullptr || !move->is_string()) {
            return errorAnswer(400, "move must be the id of the preset to move");
        }
        if (before != nullptr && !before->is_string()) {
            return errorAnswer(
                400, "before must be the id of the preset to put it before, or null to put it last");
        }
        // get_ref throws on a value that isn't a string, so the type checks above must stay ahead
        // of it. Without before, nullopt puts the preset last: {"move": "a"} moves a to the end.
        auto moved = presets.move(move->get_ref<const std::string&>(),
                                  before != nullptr
                                      ? std::optional<std::string_view>(before->get_ref<const std::string&>())
                                      : std::nullopt);
        if (!moved) {
            return storeErrorAnswer(moved.error());
        }
        api.presetsChanged();
        // The order alone: the whole listing is 68 MB with 100,000 presets, and making it anew after a
        // write reads the directory again.
        return jsonTextAnswer(200, std::move(*moved));
    }
    // A body with none of the three members ends here too, as {} does.
    if (given == nullptr || !given->is_array()) {
        return errorAnswer(400, "ids must be a list of preset ids, every preset once, first to last");
    }
    std::vector<std::string> ids;
    for (const Json& id : *given) {
        if (!id.is_string()) {
            return errorAnswer(400, "ids must hold preset ids as strings, not " + dumpJson(id));
        }
        ids.push_back(id.get<std::string>());
    }
    // Only the types were checked above; whether the ids fit the stored presets is left to the
    // store.
    if (auto ordered = presets.setOrder(ids); !ordered) {
        return storeErrorAnswer(ordered.error());
    }
    api.presetsChanged();
    return presetList(api);
}

// Splits the body into member texts and record texts instead of parsing the show as one Json
// value, which keeps a large import from being held as a full tree as well. Only order and
// replaceExisting are parsed here.
HttpResponse importShow(ApiContext& api, const ApiCall& call) {
    const std::string_view body = call.request.body;
    // Must come first: Json::parse below throws on malformed text, and this check turns such a
    // body into a 400.
    if (auto checked = checkJsonText(body, "The request body"); !checked) {
        return errorAnswer(400, checked.error());
    }
    const auto members = objectMemberTexts(body);
    if (!members) {
        return errorAnswer(400, "The request body must be a JSON object");
    }
    std::vector<std::string_view> names;
    for (const auto& [key, value] : *members) {
        names.push_back(key);
    }
    // Once this has passed, only three names are left, so the last branch of the loop below can
    // only be replaceExisting.
    if (auto refused = unknownMemberRefusal(names, kImportMembers)) {
        return std::move(*refused);
    }
    // Of a member given twice the last counts, as a parser keeps it; a null one is left out.
    std::optional<std::string_view> records;
    std::optional<Json> order;
    std::optional<Json> replace;
    for (const auto& [key, value] : *members) {
        if (key == "presets") {
            records = value;
        } else if (key == "order") {
            order = Json::parse(value);
        } else {
            replace = Json::parse(value);
        }
    }
    // presets is the one member an import can't do without: when it is missing, there are no
    // record texts and the answer is 400.
    const auto recordTexts = records ? arrayElementTexts(*records) : std::nullopt;
    if (!recordTexts) {
        return errorAnswer(400, "presets must be a list of preset records");
    }
    std::vector<std::string> ids;
    // An order given first as ["a"] and then as null ends up null here, and ids stays empty. An
    // empty list passes the check and gives the same empty ids.
    if (order && !order->is_null()) {
        if (!order->is_array() ||
            !std::all_of(order->begin(), order->end(), [](const Json& id) { return id.is_string(); })) {
            return errorAnswer(400, "order must be a list of preset ids");
        }
        ids = order->get<std::vector<std::string>>();
    }
    bool replaceExisting = false;
    if (replace && !replace->is_null()) {
        auto flag = readBool(*replace, "replaceExisting");
        if (!flag) {
            return errorAnswer(400, flag.error());
        }
        replaceExisting = *flag;
    }
    // The records go to the store as text. Damaged ones are listed in the answer beside the
    // others, so a 200 doesn't mean that every record was taken in.
    auto imported = api.parts().presets.importRecords(*recordTexts, ids, replaceExisting);
    if (!imported) {
        if (imported.error().kind == StoreError::Kind::Failed) {
            api.presetsChanged(); // failing after its files were written, part of it may be in place
        }
        return storeErrorAnswer(imported.error());
    }
    // An import that added and replaced nothing, say with three records skipped, isn't counted as
    // a change. This test has to run before the lists are moved into the answer below.
    if (!imported->added.empty() || !imported->replaced.empty()) {
        api.presetsChanged();
    }
    Json answer = Json::object();
    answer["added"] = std::move(imported->added);
    answer["replaced"] = std::move(imported->replaced);
    answer["skipped"] = std::move(imported->skipped);
    answer["damaged"] = std::move(imported->damaged);
    return jsonAnswer(200, answer);
}

} // namespace orbitcast
