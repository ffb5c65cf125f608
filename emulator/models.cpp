/*
 * Builds the fixed table of switcher models and the state each one starts with. A model is put
 * together from a few numbers (cameras, media players, SuperSources, protocol version), from which
 * its input list and topology are derived, so that the two agree. The table is built once, on
 * first use, and lookups by key hand out copies. The factory functions take a finished model and
 * derive boxes, art and borders from its SuperSource count and its kind of border, keeping no
 * state of their own.
 */
#include "models.hpp"

#include <algorithm>

namespace orbitcast::emulator {
namespace {

using switcher::InputProperties;
using switcher::kAvailableForSuperSourceBox;

// Given to every source that is not an output, on models with one mix effect as well as on those
// with two.
constexpr std::uint8_t kAllMixEffects = 0x03;
// Port and availability bits as switchers report them: SDI/HDMI ports, and where each source may be routed.
constexpr std::uint16_t kPortSdi = 0x0002;
constexpr std::uint8_t kAuxMultiviewerAndBox = 0x01 | 0x02 | kAvailableForSuperSourceBox;
constexpr std::uint8_t kAuxAndMultiviewer = 0x01 | 0x02;

// The values are written into the input's internalType as they are, so they are data for clients
// and must not be renumbered. The kind also decides the ports and the mix effect availability in
// source().
enum class Kind : std::uint8_t {
    External = 0,
    Black = 1,
    Bars = 2,
    Colour = 3,
    MediaFill = 4,
    MediaKey = 5,
    SuperSource = 6,
    Output = 128
};

// Derives the remaining fields from the kind: only External gets a port, and only Output is kept
// away from the mix effects. Availability is passed in, because it differs between sources that
// are otherwise treated alike.
InputProperties source(std::uint16_t id, std::string longName, std::string shortName, Kind kind,
                       std::uint8_t availability) {
    const bool external = kind == Kind::External;
    // The zeros below carry their type so that each conditional keeps its narrow type. A plain 0
    // would make it an int, which braces refuse to narrow.
    return InputProperties{.id = id,
                           .longName = std::move(longName),
                           .shortName = std::move(shortName),
                           .namesAreDefault = true,
                           .externalPorts = external ? kPortSdi : std::uint16_t{0},
                           .portType = external ? kPortSdi : std::uint16_t{0},
                           .internalType = static_cast<std::uint8_t>(kind),
                           .availability = availability,
                           .mixEffectAvailability = kind == Kind::Output ? std::uint8_t{0} : kAllMixEffects};
}

// Cameras 1..count, then black, bars, two colours, the media players, the SuperSources and the outputs.
std::vector<InputProperties> inputList(int cameras, int mediaPlayers, int superSources) {
    // The order here is the order of the model's inputs, with black first under id 0. For "studio"
    // (10 cameras, 2 media players, 1 SuperSource) it gives 1 + 10 + 3 + 4 + 1 + 2 = 21 entries.
    // The total must stay within 255, since model() stores it in one byte.
    std::vector<InputProperties> inputs;
    inputs.push_back(source(0, "Black", "BLK", Kind::Black, kAuxMultiviewerAndBox));
    for (int i = 1; i <= cameras; ++i) {
        inputs.push_back(source(static_cast<std::uint16_t>(i), "Camera " + std::to_string(i),
                                "CAM" + std::to_string(i), Kind::External, kAuxMultiviewerAndBox));
    }
    inputs.push_back(source(1000, "Color Bars", "BARS", Kind::Bars, kAuxMultiviewerAndBox));
    inputs.push_back(source(2001, "Color 1", "COL1", Kind::Colour, kAuxMultiviewerAndBox));
    inputs.push_back(source(2002, "Color 2", "COL2", Kind::Colour, kAuxMultiviewerAndBox));
    for (int i = 1; i <= mediaPlayers; ++i) {
        // Each player takes two neighbouring ids, fill and then key: player 1 gets 3010 and 3011,
        // player 2 gets 3020 and 3021.
        const auto base = static_cast<std::uint16_t>(3000 + 10 * i);
        inputs.push_back(source(base, "Media Player " + std::to_string(i), "MP" + std::to_string(i),
                                Kind::MediaFill, kAuxMultiviewerAndBox));
        inputs.push_back(source(base + 1, "Media Player " + std::to_string(i) + " Key",
                                "MP" + std::to_string(i) + "K", Kind::MediaKey, kAuxMultiviewerAndBox));
    }
    // A SuperSource cannot show itself, so it lacks the box bit.
    for (int i = 1; i <= superSources; ++i) {
        // Ids start at 6000, so the second SuperSource is 6001.
        inputs.push_back(source(static_cast<std::uint16_t>(5999 + i), "SuperSource " + std::to_string(i),
                                "SSC" + std::to_string(i), Kind::SuperSource, kAuxAndMultiviewer));
    }
    // Program and preview can be routed to auxiliaries and multiviewers, but neither to a box nor
    // back into a mix effect.
    inputs.push_back(source(10010, "Program", "PGM", Kind::Output, kAuxAndMultiviewer));
    inputs.push_back(source(10011, "Preview", "PVW", Kind::Output, kAuxAndMultiviewer));
    return inputs;
}

// Derives everything that follows from the counts and the version. The fields it leaves at their
// defaults, otherStateBytes and boxBorders, are set by the two wrappers below.
Model model(std::string key, std::string summary, switcher::ProtocolVersion version, std::string product,
            std::uint8_t modelId, int cameras, int mediaPlayers, int superSources, std::uint8_t videoMode) {
    // Built before the topology, which needs its size, and moved into the model only afterwards.
    auto inputs = inputList(cameras, mediaPlayers, superSources);
    // Some counts follow from others: more than one SuperSource means 2 mix effects, and more than
    // 10 cameras means 6 auxiliaries. So "duo" (20 cameras, 2 SuperSources) gets 2 and 6, while
    // "studio" (10 and 1) gets 1 and 1.
    const switcher::Topology topology{
        .mixEffects = static_cast<std::uint8_t>(superSources > 1 ? 2 : 1),
        .sources = static_cast<std::uint8_t>(inputs.size()),
        .downstreamKeyers = 2,
        .auxiliaries = static_cast<std::uint8_t>(cameras > 10 ? 6 : 1),
        .mixMinusOutputs = 0,
        .mediaPlayers = static_cast<std::uint8_t>(mediaPlayers),
        .multiviewers = static_cast<std::uint8_t>(version >= switcher::kVersionWithMultiviewerCount ? 1 : 0),
        .superSources = static_cast<std::uint8_t>(superSources)};
    return Model{.key = std::move(key),
                 .summary = std::move(summary),
                 .version = version,
                 .product = {.name = std::move(product), .model = modelId},
                 .topology = topology,
                 .videoMode = videoMode,
                 .inputs = std::move(inputs)};
}

// Takes the model by value and returns the changed copy, so it can wrap a model() call inside the
// table.
Model withOtherState(Model model, std::size_t bytes) {
    model.otherStateBytes = bytes;
    return model;
}

Model withBoxBorders(Model model) {
    model.boxBorders = true;
    return model;
}

constexpr std::uint8_t k1080p50 = 12;
constexpr std::uint8_t k1080p5994 = 13;
constexpr std::uint8_t k2160p50 = 18;

} // namespace

// The references handed out stay valid until the program ends. The first entry is the default of
// --model, so the order matters. Keys must differ, since findModel() stops at the first match, and
// should have at most 11 characters to keep the columns of the help text aligned.
const std::vector<Model>& allModels() {
    static const std::vector<Model> models{
        model("studio", "one SuperSource, 10 cameras, protocol 2.30", {2, 30}, "Corvane Studio 4K", 12, 10, 2,
              1, k1080p50),
        model("classic", "one SuperSource, 10 cameras, protocol 2.27 (older box layout)", {2, 27},
              "Corvane Production Studio 2", 6, 10, 2, 1, k1080p5994),
        model("duo", "two SuperSources, 20 cameras, protocol 2.31", {2, 31}, "Corvane Duo 2 M/E", 14, 20, 2,
              2, k1080p50),
        withOtherState(model("large",
                             "two SuperSources, 40 cameras, protocol 2.30, a full-size dump of about 90 KB",
                             {2, 30}, "Corvane Broadcast 2 M/E", 16, 40, 4, 2, k2160p50),
                       86'000),
        model("mini", "no SuperSource, 4 cameras, protocol 2.30", {2, 30}, "Corvane Mini", 13, 4, 1, 0,
              k1080p50),
        withBoxBorders(model("grand", "two SuperSources with a border per box, 20 cameras, protocol 2.32",
                             {2, 32}, "Corvane Grand 4 M/E", 18, 20, 2, 2, k2160p50)),
    };
    return models;
}

// The match is exact, including case; an unknown key gives nullopt. The result is a copy, so a
// caller may change it without touching the table.
std::optional<Model> findModel(std::string_view key) {
    const auto& models = allModels();
    const auto found = std::ranges::find(models, key, &Model::key);
    if (found == models.end()) {
        return std::nullopt;
    }
    return *found;
}

// Lists boxes 0 to 3 of the first SuperSource, then those of the next: 8 entries for "duo", none
// for "mini".
std::vector<switcher::BoxState> factoryBoxes(const Model& model) {
    struct Corner {
        std::int16_t x;
        std::int16_t y;
    };
    // The index is the box number, and box n shows source n + 1: box 0 sits at (-800, 450) with
    // camera 1, box 3 at (800, -450) with camera 4. Both SuperSources get the same quad. A model
    // with a SuperSource therefore needs at least 4 cameras, or a box would name an input that is
    // not in its list.
    constexpr std::array<Corner, 4> quad{{{-800, 450}, {800, 450}, {-800, -450}, {800, -450}}};
    std::vector<switcher::BoxState> boxes;
    for (std::uint8_t superSource = 0; superSource < model.topology.superSources; ++superSource) {
        for (std::size_t corner = 0; corner < quad.size(); ++corner) {
            const auto box = static_cast<std::uint8_t>(corner);
            boxes.push_back(switcher::BoxState{.superSource = superSource,
                                               .box = box,
                                               .enabled = true,
                                               .source = static_cast<std::uint16_t>(box + 1),
                                               .x = quad[box].x,
                                               .y = quad[box].y,
                                               .size = 500});
        }
    }
    return boxes;
}

// Plain values: the art is camera 1 behind the boxes; the borders are off, 0.50 wide, white.
std::vector<switcher::ArtState> factoryArt(const Model& model) {
    std::vector<switcher::ArtState> art;
    // One entry per SuperSource in index order, and none for a model without any. Fill and cut
    // name the same source.
    for (std::uint8_t superSource = 0; superSource < model.topology.superSources; ++superSource) {
        art.push_back({.superSource = superSource,
                       .fillSource = 1,
                       .cutSource = 1,
                       .placement = 0,
                       .preMultiplied = true,
                       .clip = 500,
                       .gain = 700,
                       .invertKey = false});
    }
    return art;
}

std::vector<switcher::BorderState> factoryBorders(const Model& model) {
    std::vector<switcher::BorderState> borders;
    // The reverse of the test in factoryBoxBorders(), so at most one of the two lists has entries
    // and a caller can ask for both whatever the model.
    if (model.boxBorders) {
        return borders;
    }
    for (std::uint8_t superSource = 0; superSource < model.topology.superSources; ++superSource) {
        // Widths are in hundredths, so 50 is the 0.50 named above. White comes from zero
        // saturation with luma 1000; the hue has no effect then.
        borders.push_back({.superSource = superSource,
                           .enabled = false,
                           .bevel = 0,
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
                           .lightSourceAltitude = 25});
    }
    return borders;
}

// Gives one entry per box, grouped by SuperSource like factoryBoxes(): 2 x 4 = 8 for "grand".
std::vector<switcher::BoxBorderState> factoryBoxBorders(const Model& model) {
    std::vector<switcher::BoxBorderState> borders;
    if (!model.boxBorders) {
        return borders;
    }
    for (std::uint8_t superSource = 0; superSource < model.topology.superSources; ++superSource) {
        // The 4 must match the size of the quad in factoryBoxes(), or some boxes would lack a
        // border.
        for (std::uint8_t box = 0; box < 4; ++box) {
            // Looks the same as the SuperSource-wide default: off, 0.50 wide on the outside,
            // nothing on the inside, white.
            borders.push_back({.superSource = superSource,
                               .box = box,
                               .enabled = false,
                               .outerVertical = 50,
                               .outerHorizontal = 50,
                               .innerLeft = 0,
                               .innerRight = 0,
                               .innerTop = 0,
                               .innerBottom = 0,
                               .hue = 0,
                               .saturation = 0,
                               .luma = 1000});
        }
    }
    return borders;
}

} // namespace orbitcast::emulator
