#include "switcher.hpp"

#include "motion.hpp"

namespace orbitcast {

SimulatedSwitcher::SimulatedSwitcher() : boxes_(quadLayout()) {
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

Result<void> SimulatedSwitcher::confirms(const BoxesById& targets) const {
    if (std::string missing = unconfirmedBoxes(boxes_, targets); !missing.empty()) {
        return std::unexpected("The simulated switcher does not show " + missing);
    }
    return {};
}

std::vector<std::string> differingFields(const Box& shown, const Box& wanted) {
    const Box a = toSwitcherValues(shown);
    const Box b = toSwitcherValues(wanted);
    if (a.enabled != b.enabled) {
        return {"enabled"};
    }
    if (!b.enabled) {
        return {};
    }
    std::vector<std::string> fields;
    const std::pair<bool, const char*> checks[] = {
        {a.source != b.source, "source"},
        {a.x != b.x, "x"},
        {a.y != b.y, "y"},
        {a.size != b.size, "size"},
        {a.cropTop != b.cropTop || a.cropRight != b.cropRight || a.cropBottom != b.cropBottom ||
             a.cropLeft != b.cropLeft,
         "crop"},
    };
    for (const auto& [differs, name] : checks) {
        if (differs) {
            fields.emplace_back(name);
        }
    }
    return fields;
}

std::string unconfirmedBoxes(const SuperSourceBoxes& shown, const BoxesById& targets) {
    std::vector<std::string> boxes;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!targets[i]) {
            continue;
        }
        const std::vector<std::string> fields = differingFields(shown[i], *targets[i]);
        if (fields.empty()) {
            continue;
        }
        std::string text = "box " + std::to_string(i) + " (";
        for (std::size_t n = 0; n < fields.size(); ++n) {
            text += (n ? ", " : "") + fields[n];
        }
        boxes.push_back(text + ")");
    }
    std::string list;
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        list += (n == 0 ? "" : n + 1 == boxes.size() ? " and " : ", ") + boxes[n];
    }
    return list;
}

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
    return switcherStateJson(inputs_, {{0, boxes_}});
}

Json SimulatedSwitcher::statusJson(const std::string& updatedAt) const {
    Json status = Json::object();
    status["mode"] = "mock";
    status["connection"] = "connected";
    status["updatedAt"] = updatedAt;
    return status;
}

Json switcherStateJson(const std::vector<Input>& inputs,
                       const std::vector<std::pair<int, SuperSourceBoxes>>& superSources) {
    Json inputList = Json::array();
    for (const Input& input : inputs) {
        Json entry = Json::object();
        entry["id"] = input.id;
        entry["shortName"] = input.shortName;
        entry["longName"] = input.longName;
        inputList.push_back(std::move(entry));
    }
    Json superSourceList = Json::array();
    for (const auto& [id, boxes] : superSources) {
        Json boxList = Json::array();
        for (const Box& box : boxes) {
            boxList.push_back(boxToJson(box));
        }
        Json superSource = Json::object();
        superSource["id"] = id;
        superSource["boxes"] = std::move(boxList);
        superSourceList.push_back(std::move(superSource));
    }
    Json state = Json::object();
    state["inputs"] = std::move(inputList);
    state["superSources"] = std::move(superSourceList);
    return state;
}

} // namespace orbitcast
