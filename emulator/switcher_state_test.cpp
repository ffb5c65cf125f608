/*
 * Checks the dump, the applying of changes and the packing by reading the produced bytes back with
 * the protocol's own decoders, as a client would. The helpers turn payloads into command names,
 * boxes, or art and borders, which the tests compare with the factory values or with an expected
 * state. Most change tests start from a model's factory state, send encoded changes through
 * applyChanges, and compare both the state and the echoes. Models are chosen by key to cover the
 * different protocol versions and border kinds.
 */
#include "protocol/commands.hpp"
#include "protocol/transport.hpp"
#include "switcher_state.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace orbitcast::emulator {
namespace {

namespace sw = switcher;

// Flattens all payloads into one list of names, so a test can check order without caring where
// datagrams break. It also expects every payload to split cleanly, which would catch a command cut
// in two.
std::vector<std::string> namesOf(const std::vector<sw::Bytes>& payloads) {
    std::vector<std::string> names;
    for (const auto& payload : payloads) {
        const auto list = sw::splitCommands(payload);
        EXPECT_FALSE(list.malformed);
        for (const auto& command : list.commands) {
            names.emplace_back(command.nameView());
        }
    }
    return names;
}

// Works for dumps and for echoes, since both carry the same state command. A body that does not
// decode makes value() throw, which fails the test.
std::vector<sw::BoxState> boxesOf(const std::vector<sw::Bytes>& payloads, sw::ProtocolVersion version) {
    std::vector<sw::BoxState> boxes;
    for (const auto& payload : payloads) {
        for (const auto& command : sw::splitCommands(payload).commands) {
            if (command.nameView() == "SSBP") {
                boxes.push_back(sw::decodeBoxState(command.body, version).value());
            }
        }
    }
    return boxes;
}

TEST(StateDump, EveryModelSendsItsStateInOrderInDatagramsOfAtMost1416Bytes) {
    for (const auto& model : allModels()) {
        SCOPED_TRACE(model.key);
        const auto payloads = stateDumpPayloads(initialState(model));
        for (const auto& payload : payloads) {
            // The limit is written out as a number, so a change to the constant in the protocol
            // code shows up here.
            EXPECT_LE(payload.size() + sw::kHeaderSize, 1416u);
        }
        // The expected sequence is built from the model's own counts, so a new model in the table
        // is covered without touching this test.
        std::vector<std::string> expected{"_ver", "_pin", "_top"};
        expected.insert(expected.end(), model.topology.superSources, "_SSC");
        expected.emplace_back("VidM");
        expected.insert(expected.end(), model.inputs.size(), "InPr");
        // Division rounded up, to match the shorter last chunk: with chunks of 1000, 2500 bytes
        // give (2500 + 999) / 1000 = 3.
        const auto otherChunks = (model.otherStateBytes + kOtherStateChunk - 1) / kOtherStateChunk;
        expected.insert(expected.end(), otherChunks, std::string(kOtherStateCommand));
        for (int id = 0; id < model.topology.superSources; ++id) {
            expected.emplace_back("SSrc");
            // Only models with a SuperSource-wide border and a version that sends it separately
            // have this command; older ones carry the border inside SSrc.
            if (!model.boxBorders && model.version >= sw::kVersionWithSeparateBorder) {
                expected.emplace_back("SSBd");
            }
            expected.insert(expected.end(), 4u, "SSBP");
            if (model.boxBorders) {
                expected.insert(expected.end(), 4u, "SSSB");
            }
        }
        expected.emplace_back("InCm");
        EXPECT_EQ(namesOf(payloads), expected);

        // The indexes below follow the order checked above: 0 is _ver and 2 is _top. All of the
        // first three must fit in the first datagram.
        const auto first = sw::splitCommands(payloads.front()).commands;
        EXPECT_EQ(sw::decodeVersionCommand(first[0].body).value(), model.version);
        EXPECT_EQ(sw::decodeTopology(first[2].body, model.version).value().superSources,
                  model.topology.superSources);
        EXPECT_EQ(boxesOf(payloads, model.version), factoryBoxes(model));
    }
}

// The art and borders of a dump, as a client reads them in the model's version.
struct ArtAndBorders {
    std::vector<sw::ArtState> art;
    std::vector<sw::BorderState> borders;
    std::vector<sw::BoxBorderState> boxBorders;
};

// Gathers a SuperSource-wide border into the same list whether it came inside SSrc or as SSBd, so
// tests can compare models of different versions in the same way.
ArtAndBorders artAndBordersOf(const std::vector<sw::Bytes>& payloads, sw::ProtocolVersion version) {
    ArtAndBorders read;
    for (const auto& payload : payloads) {
        for (const auto& command : sw::splitCommands(payload).commands) {
            const auto name = command.nameView();
            if (name == "SSrc") {
                const auto properties = sw::decodeSuperSourceProperties(command.body, version).value();
                read.art.push_back(properties.art);
                // Present only where the version carries the border inside this command.
                if (properties.border) {
                    read.borders.push_back(*properties.border);
                }
            } else if (name == "SSBd") {
                read.borders.push_back(sw::decodeBorderState(command.body).value());
            } else if (name == "SSSB") {
                read.boxBorders.push_back(sw::decodeBoxBorderState(command.body).value());
            }
        }
    }
    return read;
}

TEST(StateDump, EachSuperSourceHasItsArtAndTheBorderKindOfItsModel) {
    struct Case {
        const char* model;
        std::size_t art, borders, boxBorders;
    };
    // classic sends its border inside the older SSrc; grand has a border per box and no SuperSource-wide one.
    for (const Case& c : {Case{"classic", 1, 1, 0}, Case{"studio", 1, 1, 0}, Case{"duo", 2, 2, 0},
                          Case{"large", 2, 2, 0}, Case{"grand", 2, 0, 8}, Case{"mini", 0, 0, 0}}) {
        SCOPED_TRACE(c.model);
        const auto model = findModel(c.model).value();
        const auto read = artAndBordersOf(stateDumpPayloads(initialState(model)), model.version);
        // The counts are stated by hand because the dump and the factory functions share their
        // source: if both lost a border, the comparisons below would still agree.
        EXPECT_EQ(read.art.size(), c.art);
        EXPECT_EQ(read.borders.size(), c.borders);
        EXPECT_EQ(read.boxBorders.size(), c.boxBorders);
        EXPECT_EQ(read.art, factoryArt(model));
        EXPECT_EQ(read.borders, factoryBorders(model));
        EXPECT_EQ(read.boxBorders, factoryBoxBorders(model));
    }
    const auto duo = factoryArt(findModel("duo").value());
    // The second SuperSource must carry its own number, not a copy of the first one's.
    EXPECT_EQ(duo[1], (sw::ArtState{.superSource = 1,
                                    .fillSource = 1,
                                    .cutSource = 1,
                                    .preMultiplied = true,
                                    .clip = 500,
                                    .gain = 700}));
    const auto grand = factoryBoxBorders(findModel("grand").value());
    // Index 7 is 1 * 4 + 3, so the last entry belongs to box 3 of SuperSource 1.
    EXPECT_EQ(grand[7].superSource, 1);
    EXPECT_EQ(grand[7].box, 3);
    EXPECT_EQ(grand[7].outerVertical, 50);
    EXPECT_EQ(findModel("grand")->version, (sw::ProtocolVersion{2, 32}));
}

TEST(StateDump, TheLargeModelSendsAbout90KilobytesInAbout67DatagramsAsARealOneDoes) {
    const auto payloads = stateDumpPayloads(initialState(findModel("large").value()));
    std::size_t bytes = 0;
    for (const auto& payload : payloads) {
        // The payloads come without the packet header, so it is added to get the size of each
        // datagram.
        bytes += payload.size() + sw::kHeaderSize;
    }
    // The ranges leave room for small edits to the model. About 90,000 bytes in 67 datagrams is
    // some 1,340 bytes each, close to the limit of 1416, so poor packing would push the count up.
    EXPECT_GE(bytes, 85'000u);
    EXPECT_LE(bytes, 95'000u);
    EXPECT_GE(payloads.size(), 60u);
    EXPECT_LE(payloads.size(), 75u);
}

TEST(Models, OfferTheFactoryQuadAndAMixOfSourcesWithAndWithoutTheBoxBit) {
    const auto model = findModel("studio").value();
    const auto boxes = factoryBoxes(model);
    ASSERT_EQ(boxes.size(), 4u);
    // Boxes 0 and 3 sit at opposite corners, with both coordinates of opposite sign, and have the
    // same size.
    EXPECT_EQ(boxes[0],
              (sw::BoxState{.box = 0, .enabled = true, .source = 1, .x = -800, .y = 450, .size = 500}));
    EXPECT_EQ(boxes[3],
              (sw::BoxState{.box = 3, .enabled = true, .source = 4, .x = 800, .y = -450, .size = 500}));
    // Looks up an input by its id and tests its availability bit. A missing id is reported, and
    // since EXPECT_NE does not stop the test, the iterator is checked again before it is read.
    const auto boxSource = [&](std::uint16_t id) {
        const auto found = std::ranges::find(model.inputs, id, &sw::InputProperties::id);
        EXPECT_NE(found, model.inputs.end()) << id;
        return found != model.inputs.end() && (found->availability & sw::kAvailableForSuperSourceBox) != 0;
    };
    EXPECT_TRUE(boxSource(1));      // camera
    EXPECT_TRUE(boxSource(1000));   // bars
    EXPECT_TRUE(boxSource(3010));   // media player
    EXPECT_FALSE(boxSource(6000));  // the SuperSource itself
    EXPECT_FALSE(boxSource(10010)); // programme output
    const auto large = findModel("large").value();
    EXPECT_EQ(large.topology.superSources, 2);
    EXPECT_EQ(std::ranges::count(large.inputs, std::uint8_t{0}, &sw::InputProperties::internalType), 40);
}

// Puts the changes into one payload in the given order, encoded for the version the state under
// test will decode with.
sw::Bytes changePayload(const std::vector<sw::BoxChange>& changes, sw::ProtocolVersion version) {
    sw::Bytes payload;
    for (const auto& change : changes) {
        sw::appendCommand(payload, "CSBP", sw::encodeBoxChange(change, version));
    }
    return payload;
}

TEST(ApplyChanges, ChangesOnlyTheMaskedFieldsOfKnownBoxesAndEchoesEachChangedBox) {
    struct Case {
        const char* model;
        std::vector<sw::BoxChange> changes;
        std::vector<sw::BoxState> expectedEchoes;
    };
    // Gives one factory box by its flat index, so a case only has to state what differs from it.
    const auto quad = [](const char* key, std::size_t index) {
        return factoryBoxes(findModel(key).value())[index];
    };
    // Index 5 is box 1 of SuperSource 1. The change also carries a size of 999 outside its mask,
    // which must not appear in the result.
    auto moved = quad("duo", 5);
    moved.x = -1234;
    moved.y = 567;
    // Here the unmasked value is x = 1, which must be left out in the same way.
    auto older = quad("classic", 2);
    older.enabled = false;
    older.source = 1000;
    const std::vector<Case> cases{
        {"duo",
         {{.mask = sw::boxfield::kX | sw::boxfield::kY,
           .values = {.superSource = 1, .box = 1, .x = -1234, .y = 567, .size = 999}}},
         {moved}},
        {"classic",
         {{.mask = sw::boxfield::kEnabled | sw::boxfield::kSource,
           .values = {.box = 2, .enabled = false, .source = 1000, .x = 1}}},
         {older}},
        // A second SuperSource or a fifth box the model lacks: nothing changes, nothing is echoed.
        {"studio", {{.mask = sw::boxfield::kX, .values = {.superSource = 1, .box = 0, .x = 5}}}, {}},
        {"duo", {{.mask = sw::boxfield::kX, .values = {.superSource = 0, .box = 4, .x = 5}}}, {}},
        {"mini", {{.mask = sw::boxfield::kX, .values = {.box = 0, .x = 5}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        auto state = initialState(findModel(c.model).value());
        // Starts as a copy of every box and takes over only the echoed ones, so the comparison
        // below also catches a write to a neighbouring box.
        auto expectedBoxes = state.boxes;
        for (const auto& echo : c.expectedEchoes) {
            expectedBoxes[std::size_t{echo.superSource} * 4 + echo.box] = echo;
        }
        const auto version = state.model.version;
        const auto applied = applyChanges(state, changePayload(c.changes, version));
        EXPECT_EQ(state.boxes, expectedBoxes);
        // Holds for the ignored cases too, since changes are listed before the model is asked.
        EXPECT_EQ(applied.changes.boxes.size(), c.changes.size());
        EXPECT_EQ(boxesOf(applied.echoes, version), c.expectedEchoes);
    }
}

// The first and third change hit the same box. They must not be merged: a client sees 300 and then
// 310, and the state ends with the last.
TEST(ApplyChanges, EchoesEveryBoxChangeOfADatagramInOrder) {
    auto state = initialState(findModel("duo").value());
    const auto version = state.model.version;
    const std::vector<sw::BoxChange> changes{
        {.mask = sw::boxfield::kSize, .values = {.superSource = 1, .box = 3, .size = 300}},
        {.mask = sw::boxfield::kSize, .values = {.superSource = 0, .box = 0, .size = 700}},
        {.mask = sw::boxfield::kSize, .values = {.superSource = 1, .box = 3, .size = 310}},
    };
    const auto echoes = boxesOf(applyChanges(state, changePayload(changes, version)).echoes, version);
    ASSERT_EQ(echoes.size(), 3u);
    EXPECT_EQ(echoes[0].size, 300);
    EXPECT_EQ(echoes[1].size, 700);
    EXPECT_EQ(echoes[2].size, 310);
    // Box 3 of SuperSource 1 is at index 1 * 4 + 3 = 7.
    EXPECT_EQ(state.boxes[7].size, 310);
}

// Each case sends its commands in one payload to a fresh factory state and describes the outcome
// as an edit of a second copy. A case that should be ignored has an empty edit and no echoes.
TEST(ApplyChanges, ArtAndBordersChangeByTheirMasksAndOnlyTheModelsBorderKindApplies) {
    struct Case {
        const char* what;
        const char* model;
        std::vector<std::pair<std::string, sw::Bytes>> commands;
        std::vector<std::string> echoes;
        // Applied to the factory state to give the expected one.
        std::function<void(SwitcherState&)> expect;
    };
    // Shared by several cases that mask different fields, so the values set here but not masked
    // show that the mask is obeyed. With classic the change is expected in SuperSource 0, although
    // the values name 1.
    const sw::ArtState art{
        .superSource = 1, .fillSource = 3010, .cutSource = 3011, .placement = 1, .clip = 900};
    const sw::BorderState border{.superSource = 1, .enabled = true, .bevel = 2, .hue = 3500, .luma = 5};
    // Box 2 of SuperSource 1 is at index 1 * 4 + 2 = 6, the entry that the grand case edits.
    const sw::BoxBorderState boxBorder{
        .superSource = 1, .box = 2, .enabled = true, .innerTop = 1234, .hue = 7};
    // The version beside each CSSc body picks its encoding and has to suit the case's model,
    // because applyChanges decodes with the model's own version.
    const std::vector<Case> cases{
        {"art and border of the second SuperSource from 2.28",
         "duo",
         {{"CSSc", sw::encodeSuperSourcePropertiesChange(
                       {{sw::artfield::kFillSource | sw::artfield::kPlacement, art}}, {2, 31})},
          {"CSBd", sw::encodeBorderChange({sw::borderfield::kEnabled | sw::borderfield::kHue, border})}},
         {"SSrc", "SSBd"},
         [](SwitcherState& s) {
             s.art[1].fillSource = 3010;
             s.art[1].placement = 1;
             s.borders[1].enabled = true;
             s.borders[1].hue = 3500;
         }},
        {"art and border in one command before 2.28",
         "classic",
         {{"CSSc",
           sw::encodeSuperSourcePropertiesChange(
               {{sw::artfield::kClip, art}, {sw::borderfield::kBevel | sw::borderfield::kLuma, border}},
               {2, 27})}},
         {"SSrc"},
         [](SwitcherState& s) {
             s.art[0].clip = 900;
             s.borders[0].bevel = 2;
             s.borders[0].luma = 5;
         }},
        {"a box's border on the newest range",
         "grand",
         {{"CSSB",
           sw::encodeBoxBorderChange({sw::boxborderfield::kInnerTop | sw::boxborderfield::kHue, boxBorder})}},
         {"SSSB"},
         [](SwitcherState& s) {
             s.boxBorders[6].innerTop = 1234;
             s.boxBorders[6].hue = 7;
         }},
        {"the newest range ignores a SuperSource-wide border",
         "grand",
         {{"CSBd", sw::encodeBorderChange({sw::borderfield::kAll, border})}},
         {},
         [](SwitcherState&) {}},
        {"the older range ignores a box's border",
         "duo",
         {{"CSSB", sw::encodeBoxBorderChange({sw::boxborderfield::kAll, boxBorder})}},
         {},
         [](SwitcherState&) {}},
        {"before 2.28 there is no separate border command",
         "classic",
         {{"CSBd", sw::encodeBorderChange({sw::borderfield::kAll, {.enabled = true}})}},
         {},
         [](SwitcherState&) {}},
        {"a SuperSource or box the model lacks",
         "studio",
         {{"CSSc", sw::encodeSuperSourcePropertiesChange({{sw::artfield::kAll, art}}, {2, 30})},
          {"CSBd", sw::encodeBorderChange({sw::borderfield::kAll, border})}},
         {},
         [](SwitcherState&) {}},
        {"a fifth box",
         "grand",
         {{"CSSB", sw::encodeBoxBorderChange({sw::boxborderfield::kAll, {.superSource = 0, .box = 4}})}},
         {},
         [](SwitcherState&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto state = initialState(findModel(c.model).value());
        // Copied before anything is applied, so the edit starts from the factory state and not
        // from the result.
        auto expected = state;
        c.expect(expected);
        sw::Bytes payload;
        for (const auto& [name, body] : c.commands) {
            sw::appendCommand(payload, name, body);
        }
        const auto applied = applyChanges(state, payload);
        // All four vectors are compared in every case, so a change that spills over into another
        // kind of state fails as well.
        EXPECT_EQ(state.art, expected.art);
        EXPECT_EQ(state.borders, expected.borders);
        EXPECT_EQ(state.boxBorders, expected.boxBorders);
        EXPECT_EQ(state.boxes, expected.boxes);
        // The names are compared in order, so the echoes have to follow the order of the commands.
        EXPECT_EQ(namesOf(applied.echoes), c.echoes);
        // The echoes carry the whole new state of what changed.
        const auto echoed = artAndBordersOf(applied.echoes, state.model.version);
        // The echo says which entry it describes. at() throws if that entry does not exist, where
        // plain indexing would read past the end.
        for (const auto& a : echoed.art) {
            EXPECT_EQ(a, state.art.at(a.superSource));
        }
        for (const auto& b : echoed.borders) {
            EXPECT_EQ(b, state.borders.at(b.superSource));
        }
        for (const auto& b : echoed.boxBorders) {
            EXPECT_EQ(b, state.boxBorders.at(std::size_t{b.superSource} * 4 + b.box));
        }
    }
}

// Sends values at the ends of the ranges, beyond them and, for boxes, on both sides, then expects
// the nearest end in the state. For the boxes the echoes are checked too.
TEST(ApplyChanges, HoldsWhatItIsSentWithinTheSwitchersRangesAndEchoesThat) {
    auto state = initialState(findModel("duo").value());
    const auto version = state.model.version;
    // Leaves out the enabled flag, the source and two of the crops, which must keep their factory
    // values.
    constexpr std::uint16_t geometry = sw::boxfield::kX | sw::boxfield::kY | sw::boxfield::kSize |
                                       sw::boxfield::kCropped | sw::boxfield::kCropTop |
                                       sw::boxfield::kCropLeft;
    // The first change sits exactly on the limits, the second lies beyond them (x = -5000 becomes
    // -4800), and the third tries the lower ends of y and size.
    const std::vector<sw::BoxChange> changes{
        {geometry,
         {.box = 0, .x = 4800, .y = 3400, .size = 70, .cropped = true, .cropTop = 18000, .cropLeft = 32000}},
        {geometry,
         {.box = 1,
          .x = -5000,
          .y = 3401,
          .size = 2000,
          .cropped = true,
          .cropTop = 18001,
          .cropLeft = 40000}},
        {sw::boxfield::kY | sw::boxfield::kSize, {.box = 2, .y = -3500, .size = 69}},
    };
    // The fields outside the masks stay as the factory has them.
    auto shown = [&](std::size_t box, sw::BoxState values) {
        values.enabled = state.boxes[box].enabled;
        values.source = state.boxes[box].source;
        return values;
    };
    const sw::BoxState atTheEnds = shown(0, changes[0].values);
    // Begins with the values as sent; the lines below replace each one that was out of range with
    // the end it should be held at.
    sw::BoxState held = shown(1, changes[1].values);
    const auto echoes = boxesOf(applyChanges(state, changePayload(changes, version)).echoes, version);
    ASSERT_EQ(echoes.size(), 3u);
    EXPECT_EQ(echoes[0], atTheEnds) << "the ends themselves are shown as sent";
    held.x = -4800;
    held.y = 3400;
    held.size = 1000;
    held.cropTop = 18000;
    held.cropLeft = 32000;
    EXPECT_EQ(echoes[1], held);
    EXPECT_EQ(echoes[2].y, -3400);
    // 69 is one below the smallest size and is raised to 70.
    EXPECT_EQ(echoes[2].size, 70);
    EXPECT_EQ(state.boxes[1], held);

    // A second payload on the same state covers art and border. It goes to SuperSource 0, the
    // default of the values.
    sw::Bytes payload;
    sw::appendCommand(
        payload, "CSSc",
        sw::encodeSuperSourcePropertiesChange(
            {{sw::artfield::kClip | sw::artfield::kGain, {.clip = 1500, .gain = 1000}}}, version));
    sw::appendCommand(
        payload, "CSBd",
        sw::encodeBorderChange(
            {sw::borderfield::kHue | sw::borderfield::kLightSourceAltitude | sw::borderfield::kOuterSoftness,
             {.outerSoftness = 101, .hue = 3600, .lightSourceAltitude = 5}}));
    applyChanges(state, payload);
    // 1500 is cut to the upper end, while the gain of 1000 is that end and stays.
    EXPECT_EQ(state.art[0].clip, 1000);
    EXPECT_EQ(state.art[0].gain, 1000);
    // The hue is held at the last tenth of a degree and does not wrap round to 0.
    EXPECT_EQ(state.borders[0].hue, 3599);
    EXPECT_EQ(state.borders[0].outerSoftness, 100);
    EXPECT_EQ(state.borders[0].lightSourceAltitude, 10) << "as a switcher raises a lower altitude to 10";
}

TEST(ApplyChanges, ListsEveryDecodedChangeForTheLog) {
    auto state = initialState(findModel("classic").value());
    sw::Bytes payload;
    // Before 2.28 one command gives an art change and a border change.
    sw::appendCommand(
        payload, "CSSc",
        sw::encodeSuperSourcePropertiesChange(
            {{sw::artfield::kGain, {.gain = 10}}, {sw::borderfield::kHue, {.hue = 20}}}, {2, 27}));
    // An empty art mask adds no art change to the list, so this command counts only as a border
    // change.
    sw::appendCommand(
        payload, "CSSc",
        sw::encodeSuperSourcePropertiesChange({{}, {sw::borderfield::kEnabled, {.enabled = true}}}, {2, 27}));
    // Decoded and listed though the model ignores it.
    sw::appendCommand(payload, "CSSB", sw::encodeBoxBorderChange({sw::boxborderfield::kHue, {.hue = 30}}));
    const auto changes = applyChanges(state, payload).changes;
    // Two CSSc commands arrived, but only the first masks an art field.
    ASSERT_EQ(changes.art.size(), 1u);
    EXPECT_EQ(changes.art[0].values.gain, 10);
    // Both borders are listed one by one in the order sent, even though they concern the same
    // SuperSource.
    ASSERT_EQ(changes.borders.size(), 2u);
    EXPECT_EQ(changes.borders[0].mask, sw::borderfield::kHue);
    EXPECT_EQ(changes.borders[1].mask, sw::borderfield::kEnabled);
    ASSERT_EQ(changes.boxBorders.size(), 1u);
    EXPECT_TRUE(changes.boxes.empty());
    // Listing does not replace applying: the second border change has reached the state as well.
    EXPECT_TRUE(state.borders[0].enabled);
}

TEST(PackCommands, StartsANewPayloadOnlyWhenTheNextCommandWouldPassTheLimit) {
    // The size given is that of the whole command, so the header is taken off the body. It must be
    // at least the header size, or the subtraction wraps round.
    const auto command = [](std::size_t size) {
        sw::Bytes bytes;
        sw::appendCommand(bytes, "TEST", sw::Bytes(size - sw::kCommandHeaderSize, 0));
        return bytes;
    };
    // 1416 - 12 = 1404 payload bytes fit in one datagram.
    EXPECT_EQ(packCommands({command(1000), command(404)}).size(), 1u);
    // 1405 is one byte over, so the second command moves to a new payload.
    EXPECT_EQ(packCommands({command(1000), command(405)}).size(), 2u);
    // Two commands make 1400 and still fit; a third would make 2100. The 4 bytes left in the first
    // payload stay unused, as commands are not split.
    const auto packed = packCommands({command(700), command(700), command(700)});
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(packed[0].size(), 1400u);
    EXPECT_EQ(packed[1].size(), 700u);
}

} // namespace
} // namespace orbitcast::emulator
