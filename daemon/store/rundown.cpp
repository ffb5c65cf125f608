// The rundown: the order the operator gave the presets, kept in its own file of the preset directory.
#include "store/preset_files.hpp"
#include "store/preset_store.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace orbitcast {

namespace fs = std::filesystem;
using namespace preset_files;

// Joins the ids into compact JSON by hand, so two ids a and b give {"ids":["a","b"]} and none
// gives {"ids":[]}. The ids go between the quotes unescaped, so they must hold no character that
// JSON would need escaped.
std::string orderText(const std::vector<std::string>& ids) {
    std::string text = R"({"ids":[)";
    // 39 per id covers 36 characters, two quotes and a comma; the last 2 are for the closing
    // brackets.
    text.reserve(text.size() + ids.size() * 39 + 2);
    for (const std::string& id : ids) {
        // The opening text is exactly 8 characters long, so only an id after the first gets a
        // comma in front.
        text += text.size() > 8 ? ",\"" : "\"";
        text += id;
        text += '"';
    }
    text += "]}";
    return text;
}

// Accepts an order only when it names every present preset exactly once. Malformed and repeated
// ids are BadInput, a mismatch with the presets is a Conflict, and nothing is written before all
// checks pass.
StoreResult<void> PresetStore::setOrder(const std::vector<std::string>& ids) {
    awaitLoaded();
    // Holds views into ids, which outlives it; it serves both the check for repeats and the search
    // for missing presets.
    std::set<std::string_view> named;
    for (const std::string& id : ids) {
        if (!isPresetId(id)) {
            return std::unexpected(
                StoreError{StoreError::Kind::BadInput, "\"" + id + "\" in ids is not a preset id"});
        }
        if (!named.insert(id).second) {
            return std::unexpected(
                StoreError{StoreError::Kind::BadInput, "ids names the preset " + id + " more than once"});
        }
    }
    std::vector<std::string> missing;
    for (const StoredPreset* preset : list()) {
        if (!named.contains(preset->id)) {
            missing.push_back(preset->id);
        }
    }
    std::vector<std::string> unknown;
    for (const std::string& id : ids) {
        if (!presets_.contains(id)) {
            unknown.push_back(id);
        }
    }
    // Both directions count: with presets a, b, c and ids a, c, d, the message says that ids lacks
    // b and that no preset has the id d.
    if (!missing.empty() || !unknown.empty()) {
        auto joined = [](const std::vector<std::string>& list) {
            std::string text;
            for (const auto& id : list) {
                text += (text.empty() ? "" : ", ") + id;
            }
            return text;
        };
        std::string message = "The presets changed since they were listed:";
        if (!missing.empty()) {
            message += " ids lacks " + joined(missing) + ";";
        }
        if (!unknown.empty()) {
            message += " no preset has the id " + joined(unknown) + ";";
        }
        message += " list the presets again and send the whole order";
        return std::unexpected(StoreError{StoreError::Kind::Conflict, message});
    }
    return saveOrder(ids);
}

// Takes the preset out of the listing and puts it in front of before, or at the end without one:
// in a, b, c, d, moving d before b gives a, d, b, c. Returns the whole resulting order as JSON
// text.
StoreResult<std::string> PresetStore::move(std::string_view id, std::optional<std::string_view> before) {
    awaitLoaded();
    // Within the listing as last made: after any write a new one looks at every file again, which takes a
    // second with 100,000 presets. Presets added since follow the rundown; an id it lacks is looked for anew.
    std::vector<const StoredPreset*> listed = listed_ ? *listed_ : list();
    auto place = [&](std::string_view wanted) {
        return std::ranges::find_if(listed, [&](const StoredPreset* preset) { return preset->id == wanted; });
    };
    if (place(id) == listed.end() || (before && place(*before) == listed.end())) {
        listed = list();
    }
    // id is looked at first, so it is the one named when both are unknown.
    for (const std::optional<std::string_view> wanted : {std::optional(id), before}) {
        if (wanted && place(*wanted) == listed.end()) {
            return std::unexpected(
                StoreError{StoreError::Kind::NotFound, "No preset has the id " + std::string(*wanted)});
        }
    }
    // A preset moved before itself stays put: once erased, it could not be found as its own target
    // and would land at the end. An absent before differs from any id.
    if (before != id) {
        const auto moved = place(id);
        // The pointer is copied out first because erase invalidates the iterator; the target is
        // likewise looked up only after the erase.
        const StoredPreset* preset = *moved;
        listed.erase(moved);
        listed.insert(before ? place(*before) : listed.end(), preset);
    }
    std::vector<std::string> ids;
    ids.reserve(listed.size());
    for (const StoredPreset* each : listed) {
        ids.push_back(each->id);
    }
    if (before == id) {
        return orderText(ids);
    }
    // On failure this returns before listed_ is assigned the new order.
    if (auto saved = saveOrder(std::move(ids)); !saved) {
        return std::unexpected(saved.error());
    }
    listed_ = std::move(listed); // the listing in the rundown's new order, without sorting it again
    // ids was moved from, so the text is made from order_, which saveOrder has just set.
    return orderText(order_);
}

// Fills order_ from the file. A file that does not exist is passed over silently; one that cannot
// be read or parsed is reported and adds nothing to order_.
void PresetStore::loadOrder() {
    const fs::path path = directory_ / kRundownFileName;
    struct stat info {};
    // Only ENOENT means that no order was set; after any other error the read below is still
    // tried, so that its failure gets reported.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        return;
    }
    auto damaged = [&](const std::string& why) {
        report_("orbitcast-daemon: the rundown in " + path.string() + " cannot be read (" + why +
                "); presets are listed newest first until the order is set again");
    };
    auto text = readWholeFile(path);
    if (!text) {
        return damaged(text.error());
    }
    auto parsed = parseJsonText(*text, "it");
    if (!parsed) {
        return damaged(parsed.error());
    }
    const Json* ids = parsed->is_object() ? optionalMember(*parsed, "ids") : nullptr;
    if (ids == nullptr || !ids->is_array()) {
        return damaged("it does not hold a list of ids");
    }
    // Anything that is not an id of a preset is passed over; presets it does not name are listed after it.
    std::set<std::string> seen;
    for (const Json& id : *ids) {
        // The tests depend on their order: get would throw on a value that is not a string, and
        // insert comes last so that the first of repeated ids keeps its place.
        if (id.is_string() && isPresetId(id.get<std::string>()) &&
            seen.insert(id.get<std::string>()).second) {
            order_.push_back(id.get<std::string>());
        }
    }
}

// Writes the file before touching memory, so a failed write leaves order_ as it was. The ids are
// not checked here; that is up to the callers.
StoreResult<void> PresetStore::saveOrder(std::vector<std::string> ids) {
    if (auto written = writeFileDurably(directory_ / kRundownFileName, orderText(ids) + "\n", disk_);
        !written) {
        return std::unexpected(StoreError{StoreError::Kind::Failed, written.error()});
    }
    order_ = std::move(ids);
    listingChanged();
    return {};
}

} // namespace orbitcast
