/*
 * Keeps a switcher's inputs and one SuperSource in memory, so that frames can be applied and read
 * back without a device. The constructor fills in a fixed starting state, setSuperSource()
 * overwrites it frame by frame, and the reads, the confirmation and the JSON all work from that
 * same state. A frame counts as shown as soon as it is stored, so confirms() can be asked straight
 * after it. Requests that name another SuperSource are ignored when writing and answered with an
 * error when reading or confirming.
 */
#include "switcher/simulated_switcher.hpp"

namespace orbitcast {

// Camera ids run from 1 to 8, so the quad's boxes, with sources 1 to 4, begin on the first four
// cameras.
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

void SimulatedSwitcher::setSuperSource(const SuperSourceState& frame) {
    if (frame.id != superSource_.id) {
        return;
    }
    // Box borders and SuperSource parts the simulated switcher does not draw stay absent.
    for (std::size_t i = 0; i < superSource_.boxes.size(); ++i) {
        // Works on a copy because the frame is const. With the border removed, a wanted box border
        // is never reported as unconfirmed: the comparison needs one on both sides.
        Box box = frame.boxes[i];
        box.border.reset();
        superSource_.boxes[i] = box;
    }
    // A frame without art or border leaves the present one alone instead of clearing it.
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

// Compares the targets with the stored state and names the parts that differ in the error; parts
// without a target do not count.
Result<void> SimulatedSwitcher::confirms(const SuperSourceTargets& targets) const {
    if (targets.id != superSource_.id) {
        return std::unexpected(unknownSuperSource(targets.id, superSourceIds()).message);
    }
    if (std::string missing = unconfirmedParts(superSource_, targets); !missing.empty()) {
        return std::unexpected("The simulated switcher does not show " + missing);
    }
    return {};
}

Art plainArt() {
    return Art{.fillSource = 1,
               .cutSource = 1,
               .placement = ArtPlacement::Background,
               .preMultiplied = true,
               .clip = 500,
               .gain = 700,
               .invertKey = false};
}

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

SuperSourceBoxes quadLayout() {
    SuperSourceBoxes boxes;
    const double xs[] = {-800, 800, -800, 800};
    const double ys[] = {450, 450, -450, -450};
    // Box i shows input i + 1: box 0 has source 1 at (-800, 450) and box 3 has source 4 at (800,
    // -450). Both position arrays need an entry for each of the kBoxCount boxes.
    for (int i = 0; i < kBoxCount; ++i) {
        boxes[i] = Box{.id = i, .enabled = true, .source = i + 1, .x = xs[i], .y = ys[i], .size = 500};
    }
    return boxes;
}

Json SimulatedSwitcher::stateJson() const {
    return switcherStateJson(inputs_, {superSource_});
}

// Mode and connection are fixed, as there is no link that could drop; the time is the caller's.
Json SimulatedSwitcher::statusJson(const std::string& updatedAt) const {
    Json status = Json::object();
    status["mode"] = "mock";
    status["connection"] = "connected";
    status["updatedAt"] = updatedAt;
    return status;
}

} // namespace orbitcast
