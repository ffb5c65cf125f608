#include "switcher.hpp"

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

SuperSourceBoxes quadLayout() {
    SuperSourceBoxes boxes;
    const double xs[] = {-800, 800, -800, 800};
    const double ys[] = {450, 450, -450, -450};
    for (int i = 0; i < kBoxCount; ++i) {
        boxes[i] = Box{.id = i, .enabled = true, .source = i + 1, .x = xs[i], .y = ys[i], .size = 500};
    }
    return boxes;
}

Json switcherStateJson(const SimulatedSwitcher& switcher) {
    Json inputs = Json::array();
    for (const Input& input : switcher.inputs()) {
        Json entry = Json::object();
        entry["id"] = input.id;
        entry["shortName"] = input.shortName;
        entry["longName"] = input.longName;
        inputs.push_back(std::move(entry));
    }
    Json boxes = Json::array();
    for (const Box& box : switcher.superSource()) {
        boxes.push_back(boxToJson(box));
    }
    Json superSource = Json::object();
    superSource["id"] = 0;
    superSource["boxes"] = std::move(boxes);
    Json state = Json::object();
    state["inputs"] = std::move(inputs);
    state["superSources"] = Json::array({std::move(superSource)});
    return state;
}

Json switcherStatusJson(const std::string& updatedAt) {
    Json status = Json::object();
    status["mode"] = "mock";
    status["connection"] = "connected";
    status["updatedAt"] = updatedAt;
    return status;
}

} // namespace orbitcast
