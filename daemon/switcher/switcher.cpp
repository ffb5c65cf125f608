/*
 * Compares what a switcher shows with what was wanted, and turns its state into JSON and its
 * errors into readable text. unconfirmedParts() goes through the targets, asks differingFields()
 * about each wanted box and joins the differences into one phrase; an empty phrase means that
 * nothing differs. The JSON functions nest in the same way, from the whole state down to a single
 * SuperSource. All of them work purely on their arguments and keep no state.
 */
#include "switcher/switcher.hpp"

#include "switcher/whole_values.hpp"

namespace orbitcast {

SwitcherError unknownSuperSource(std::int64_t id, const std::vector<int>& known) {
    std::string list;
    for (std::size_t n = 0; n < known.size(); ++n) {
        // Puts commas between the ids and "and" before the last: 0, 1 and 2 become "0, 1 and 2". A
        // single id gets no separator, since n == 0 is tested first.
        list += (n == 0 ? "" : n + 1 == known.size() ? " and " : ", ") + std::to_string(known[n]);
    }
    return SwitcherError{SwitcherError::Kind::NoSuperSource,
                         "The switcher has no SuperSource " + std::to_string(id) +
                             (known.empty()       ? std::string("; it has none")
                              : known.size() == 1 ? "; it has SuperSource " + list + " only"
                                                  : "; it has SuperSources " + list)};
}

// Names the fields in which a shown box differs from the wanted one; empty means that it matches.
std::vector<std::string> differingFields(const Box& shown, const Box& wanted) {
    // Rounded, never clamped: a wanted value the switcher cannot show is never shown.
    const Box a = wholeValues(shown);
    const Box b = wholeValues(wanted);
    // A box wrongly on or off is reported as that alone, since its other fields say little until
    // it is switched.
    if (a.enabled != b.enabled) {
        return {"enabled"};
    }
    // Both are off here, so differences in position or source cannot be seen and count as a match.
    if (!b.enabled) {
        return {};
    }
    std::vector<std::string> fields;
    // The four crop sides share one name. A border is compared when both boxes have one, so a
    // switcher that reports no box borders is not held to them.
    const std::pair<bool, const char*> checks[] = {
        {a.source != b.source, "source"},
        {a.x != b.x, "x"},
        {a.y != b.y, "y"},
        {a.size != b.size, "size"},
        {a.cropTop != b.cropTop || a.cropRight != b.cropRight || a.cropBottom != b.cropBottom ||
             a.cropLeft != b.cropLeft,
         "crop"},
        {a.border && b.border && *a.border != *b.border, "border"},
    };
    for (const auto& [differs, name] : checks) {
        if (differs) {
            fields.emplace_back(name);
        }
    }
    return fields;
}

// Builds a phrase such as "box 0 (x, size), box 2 (enabled) and the art", to be placed inside a
// longer message.
std::string unconfirmedParts(const SuperSourceState& shown, const SuperSourceTargets& targets) {
    std::vector<std::string> boxes;
    for (std::size_t i = 0; i < targets.boxes.size(); ++i) {
        // A box without a target may look like anything.
        if (!targets.boxes[i]) {
            continue;
        }
        const std::vector<std::string> fields = differingFields(shown.boxes[i], *targets.boxes[i]);
        if (fields.empty()) {
            continue;
        }
        std::string text = "box " + std::to_string(i) + " (";
        for (std::size_t n = 0; n < fields.size(); ++n) {
            text += (n ? ", " : "") + fields[n];
        }
        boxes.push_back(text + ")");
    }
    // Art or a border that the switcher does not report cannot be checked and is passed over, not
    // counted as a difference.
    if (targets.art && shown.art && *shown.art != *targets.art) {
        boxes.emplace_back("the art");
    }
    if (targets.border && shown.border && *shown.border != *targets.border) {
        boxes.emplace_back("the border");
    }
    std::string list;
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        list += (n == 0 ? "" : n + 1 == boxes.size() ? " and " : ", ") + boxes[n];
    }
    return list;
}

Json superSourceJson(const SuperSourceState& superSource) {
    Json boxList = Json::array();
    for (const Box& box : superSource.boxes) {
        boxList.push_back(boxToJson(box));
    }
    Json json = Json::object();
    json["id"] = superSource.id;
    json["boxes"] = std::move(boxList);
    // Absent art or border leaves its key out altogether, so a reader must test for the key and
    // not for null.
    if (superSource.art) {
        json["art"] = artToJson(*superSource.art);
    }
    if (superSource.border) {
        json["border"] = borderToJson(*superSource.border);
    }
    return json;
}

// Both lists keep the order of their arguments and are present even when empty.
Json switcherStateJson(const std::vector<Input>& inputs, const std::vector<SuperSourceState>& superSources) {
    Json inputList = Json::array();
    for (const Input& input : inputs) {
        Json entry = Json::object();
        entry["id"] = input.id;
        entry["shortName"] = input.shortName;
        entry["longName"] = input.longName;
        inputList.push_back(std::move(entry));
    }
    Json superSourceList = Json::array();
    for (const SuperSourceState& superSource : superSources) {
        superSourceList.push_back(superSourceJson(superSource));
    }
    Json state = Json::object();
    state["inputs"] = std::move(inputList);
    state["superSources"] = std::move(superSourceList);
    return state;
}

} // namespace orbitcast
