/*
 * Stands in for a switcher in memory, with a fixed list of inputs and one SuperSource, and holds
 * the helpers that compare, describe and serialize SuperSource states. Frames enter superSource_
 * through setSuperSource, and readSuperSource, confirms and stateJson answer from that same state.
 * To confirm targets, unconfirmedParts asks differingFields about each targeted box and joins the
 * mismatches into readable text.
 */
#include "switcher.hpp"

#include "motion.hpp"

namespace orbitcast {

// Art and border are present from the start and setSuperSource never removes them, so
// unconfirmedParts can always compare them here.
SimulatedSwitcher::SimulatedSwitcher()
    : superSource_{.id = 0, .boxes = quadLayout(), .art = plainArt(), .border = plainBorder()} {
    inputs_.push_back({0, "BLK", "Black"});
    for (int camera = 1; camera <= 8; ++camera) {
        const std::string number = std::to_string(camera);
        inputs_.push_back({camera, "CAM" + number, "Camera " + number});
    }
    inputs_.push_back({1000, "BARS", "Colour Bars"});
    inputs_.push_back({2001, "COL1", "Colour 1"});
    inputs_.push_back({2002, "COL2", "Colour 2"});
    inputs_.push_back({3010, "MP1", "Media Player 1"});
    inputs_.push_back({3020, "MP2", "Media Player 2"});
}

// A frame for another SuperSource is dropped without an error. A frame without art or border
// leaves the current one in place.
void SimulatedSwitcher::setSuperSource(const SuperSourceState& frame) {
    if (frame.id != superSource_.id) {
        return;
    }
    // Box borders and SuperSource parts the simulated switcher does not draw stay absent.
    for (std::size_t i = 0; i < superSource_.boxes.size(); ++i) {
        // Boxes are matched by position. The copy lets the border go without touching the caller's
        // frame.
        Box box = frame.boxes[i];
        box.border.reset();
        superSource_.boxes[i] = box;
    }
    if (frame.art) {
        superSource_.art = frame.art;
    }
    if (frame.border) {
        superSource_.border = frame.border;
    }
}

std::expected<SuperSourceState, SwitcherError> SimulatedSwitcher::readSuperSource(std::int64_t id) const {
    if (id != superSource_.id) {
        return std::unexpected(unknownSuperSource(id, superSourceIds()));
    }
    return superSource_;
}

Result<void> SimulatedSwitcher::confirms(const SuperSourceTargets& targets) const {
    if (targets.id != superSource_.id) {
        return std::unexpected(unknownSuperSource(targets.id, superSourceIds()).message);
    }
    // An empty text means that nothing comparable differs: a wanted box border, which is never
    // shown here, does not count against the targets.
    if (std::string missing = unconfirmedParts(superSource_, targets); !missing.empty()) {
        return std::unexpected("The simulated switcher does not show " + missing);
    }
    return {};
}

SwitcherError unknownSuperSource(std::int64_t id, const std::vector<int>& known) {
    std::string list;
    for (std::size_t n = 0; n < known.size(); ++n) {
        // The first-item test comes first because a single item is also the last. Ids 0, 1 and 2
        // give "0, 1 and 2".
        list += (n == 0 ? "" : n + 1 == known.size() ? " and " : ", ") + std::to_string(known[n]);
    }
    return SwitcherError{SwitcherError::Kind::NoSuperSource,
                         "The switcher has no SuperSource " + std::to_string(id) +
                             (known.empty()       ? std::string("; it has none")
                              : known.size() == 1 ? "; it has SuperSource " + list + " only"
                                                  : "; it has SuperSources " + list)};
}

// Clip and gain are in tenths of a percent, so 500 is 50% and 700 is 70%.
Art plainArt() {
    return Art{.fillSource = 1,
               .cutSource = 1,
               .placement = ArtPlacement::Background,
               .preMultiplied = true,
               .clip = 500,
               .gain = 700,
               .invertKey = false};
}

// Saturation, luma and light direction are in tenths: luma 1000 is 100%, direction 360 is 36
// degrees. With no saturation the hue has no effect.
Border plainBorder() {
    return Border{.enabled = false,
                  .bevel = Bevel::None,
                  .outerWidth = 50,
                  .innerWidth = 0,
                  .outerSoftness = 0,
                  .innerSoftness = 0,
                  .bevelSoftness = 0,
                  .bevelPosition = 50,
                  .hue = 0,
                  .saturation = 0,
                  .luma = 1000,
                  .lightSourceDirection = 360,
                  .lightSourceAltitude = 25};
}

// Both boxes are rounded before the comparison, so an x of 100.4 matches 100 while 100.6 does not.
// A differing enabled flag is reported alone.
std::vector<std::string> differingFields(const Box& shown, const Box& wanted) {
    // Rounded, never clamped: a wanted value the switcher cannot show is never shown.
    const Box a = wholeValues(shown);
    const Box b = wholeValues(wanted);
    if (a.enabled != b.enabled) {
        return {"enabled"};
    }
    // Both boxes are disabled here and show no picture, so their other fields may differ freely.
    if (!b.enabled) {
        return {};
    }
    std::vector<std::string> fields;
    // The four crop sides share one name. A border missing on either side is not a difference.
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

// Builds a list such as "box 1 (x, y), box 3 (enabled) and the art", empty when nothing differs.
// Boxes without a target are passed over.
std::string unconfirmedParts(const SuperSourceState& shown, const SuperSourceTargets& targets) {
    std::vector<std::string> boxes;
    for (std::size_t i = 0; i < targets.boxes.size(); ++i) {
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
    // Art that the shown state lacks cannot be compared and is not reported; the border below
    // follows the same rule.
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

// Each id equals the box's position, and the source is one higher: box 0 shows input 1 at (-800,
// 450), box 3 shows input 4 at (800, -450).
SuperSourceBoxes quadLayout() {
    SuperSourceBoxes boxes;
    const double xs[] = {-800, 800, -800, 800};
    const double ys[] = {450, 450, -450, -450};
    for (int i = 0; i < kBoxCount; ++i) {
        boxes[i] = Box{.id = i, .enabled = true, .source = i + 1, .x = xs[i], .y = ys[i], .size = 500};
    }
    return boxes;
}

Json SimulatedSwitcher::stateJson() const {
    return switcherStateJson(inputs_, {superSource_});
}

Json SimulatedSwitcher::statusJson(const std::string& updatedAt) const {
    Json status = Json::object();
    status["mode"] = "mock";
    status["connection"] = "connected";
    status["updatedAt"] = updatedAt;
    return status;
}

Json superSourceJson(const SuperSourceState& superSource) {
    Json boxList = Json::array();
    for (const Box& box : superSource.boxes) {
        boxList.push_back(boxToJson(box));
    }
    Json json = Json::object();
    json["id"] = superSource.id;
    json["boxes"] = std::move(boxList);
    // An absent art or border leaves its key out instead of writing null.
    if (superSource.art) {
        json["art"] = artToJson(*superSource.art);
    }
    if (superSource.border) {
        json["border"] = borderToJson(*superSource.border);
    }
    return json;
}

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
