/*
 * Checks the emulator's state dump, its models, the handling of box changes and the packing of
 * commands. Most expectations are made by decoding the produced payloads again with the protocol
 * functions and comparing names or boxes with what the model says. The cases lean on the models'
 * keys and factory boxes, so a change to a model can require new numbers here.
 */
#include "switcher_state.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace orbitcast::emulator {
namespace {

namespace sw = switcher;

// Flattens the payloads into one list of command names, so a comparison covers the order across
// datagram borders but not where those borders fall.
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

// Keeps the order of arrival and skips other commands, so it serves full dumps and lists of echoes
// alike. A body that does not decode makes value() throw, which fails the test.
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

// Builds the expected name sequence from the model's own counts, so a new model is covered as soon
// as allModels() returns it.
TEST(StateDump, EveryModelSendsItsStateInOrderInDatagramsOfAtMost1416Bytes) {
    for (const auto& model : allModels()) {
        SCOPED_TRACE(model.key);
        const auto payloads = stateDumpPayloads(initialState(model));
        for (const auto& payload : payloads) {
            EXPECT_LE(payload.size() + sw::kHeaderSize, 1416u);
        }
        std::vector<std::string> expected{"_ver", "_pin", "_top"};
        expected.insert(expected.end(), model.topology.superSources, "_SSC");
        expected.emplace_back("VidM");
        expected.insert(expected.end(), model.inputs.size(), "InPr");
        // Division rounded up, matching the shorter last piece of the dump: with a chunk of 1000,
        // 2500 bytes would give (2500 + 999) / 1000 = 3 commands.
        const auto otherChunks = (model.otherStateBytes + kOtherStateChunk - 1) / kOtherStateChunk;
        expected.insert(expected.end(), otherChunks, std::string(kOtherStateCommand));
        expected.insert(expected.end(), 4u * model.topology.superSources, "SSBP");
        expected.emplace_back("InCm");
        EXPECT_EQ(namesOf(payloads), expected);

        // The fixed indices rely on the dump's order, _ver at 0 and _top at 2, and on all three
        // leading commands fitting in the first payload.
        const auto first = sw::splitCommands(payloads.front()).commands;
        EXPECT_EQ(sw::decodeVersionCommand(first[0].body).value(), model.version);
        EXPECT_EQ(sw::decodeTopology(first[2].body, model.version).value().superSources,
                  model.topology.superSources);
        EXPECT_EQ(boxesOf(payloads, model.version), factoryBoxes(model));
    }
}

// The byte count includes one packet header per payload. At 1416 bytes each, 90,000 bytes need at
// least 64 datagrams, so the two ranges belong together: raising the model's size means moving
// both.
TEST(StateDump, TheLargeModelSendsAbout90KilobytesInAbout67DatagramsAsARealOneDoes) {
    const auto payloads = stateDumpPayloads(initialState(findModel("large").value()));
    std::size_t bytes = 0;
    for (const auto& payload : payloads) {
        bytes += payload.size() + sw::kHeaderSize;
    }
    EXPECT_GE(bytes, 85'000u);
    EXPECT_LE(bytes, 95'000u);
    EXPECT_GE(payloads.size(), 60u);
    EXPECT_LE(payloads.size(), 75u);
}

TEST(Models, OfferTheFactoryQuadAndAMixOfSourcesWithAndWithoutTheBoxBit) {
    const auto model = findModel("studio").value();
    const auto boxes = factoryBoxes(model);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0],
              (sw::BoxState{.box = 0, .enabled = true, .source = 1, .x = -800, .y = 450, .size = 500}));
    EXPECT_EQ(boxes[3],
              (sw::BoxState{.box = 3, .enabled = true, .source = 4, .x = 800, .y = -450, .size = 500}));
    // The second test of `found` is needed because EXPECT_NE records a failure and carries on;
    // without it a missing id would dereference the end iterator.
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

// Puts all changes into one payload, as a client would when it sends several in one datagram.
sw::Bytes changePayload(const std::vector<sw::BoxChange>& changes, sw::ProtocolVersion version) {
    sw::Bytes payload;
    for (const auto& change : changes) {
        sw::appendCommand(payload, "CSBP", sw::encodeBoxChange(change, version));
    }
    return payload;
}

// Each case lists the boxes expected back as echoes; the same list also says which stored boxes
// may differ from the factory state.
TEST(ApplyBoxChanges, ChangesOnlyTheMaskedFieldsOfKnownBoxesAndEchoesEachChangedBox) {
    struct Case {
        const char* model;
        std::vector<sw::BoxChange> changes;
        std::vector<sw::BoxState> expectedEchoes;
    };
    const auto quad = [](const char* key, std::size_t index) {
        return factoryBoxes(findModel(key).value())[index];
    };
    // Index 5 is SuperSource 1, box 1 (1 * 4 + 1). The change sent for it also holds size 999
    // without the size bit, so the expected box keeps its factory size.
    auto moved = quad("duo", 5);
    moved.x = -1234;
    moved.y = 567;
    // The x of 1 in the matching change is likewise unmasked and must not reach the box.
    auto older = quad("classic", 2);
    older.enabled = false;
    older.source = 1000;
    // The "mini" case sends a change for box 0 and expects no echo, so it depends on that model
    // starting without boxes.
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
        auto expectedBoxes = state.boxes;
        for (const auto& echo : c.expectedEchoes) {
            // Overwrites just the echoed boxes in a copy of the initial state; comparing the full
            // list afterwards also catches a change that lands in the wrong box.
            expectedBoxes[std::size_t{echo.superSource} * 4 + echo.box] = echo;
        }
        const auto version = state.model.version;
        const auto applied = applyBoxChanges(state, changePayload(c.changes, version));
        EXPECT_EQ(state.boxes, expectedBoxes);
        // Changes for boxes the model lacks still count here, because they are reported for the
        // log even though they are not echoed.
        EXPECT_EQ(applied.changes.size(), c.changes.size());
        EXPECT_EQ(boxesOf(applied.echoes, version), c.expectedEchoes);
    }
}

// Changes the same box twice with another box in between: the echoes must read 300, 700, 310,
// which fails if they are merged per box or encoded only after the last change.
TEST(ApplyBoxChanges, EchoesEveryChangeOfADatagramInOrder) {
    auto state = initialState(findModel("duo").value());
    const auto version = state.model.version;
    const std::vector<sw::BoxChange> changes{
        {.mask = sw::boxfield::kSize, .values = {.superSource = 1, .box = 3, .size = 300}},
        {.mask = sw::boxfield::kSize, .values = {.superSource = 0, .box = 0, .size = 700}},
        {.mask = sw::boxfield::kSize, .values = {.superSource = 1, .box = 3, .size = 310}},
    };
    const auto echoes = boxesOf(applyBoxChanges(state, changePayload(changes, version)).echoes, version);
    ASSERT_EQ(echoes.size(), 3u);
    EXPECT_EQ(echoes[0].size, 300);
    EXPECT_EQ(echoes[1].size, 700);
    EXPECT_EQ(echoes[2].size, 310);
    // Index 7 is SuperSource 1, box 3 (1 * 4 + 3), left at the later of its two sizes.
    EXPECT_EQ(state.boxes[7].size, 310);
}

TEST(PackCommands, StartsANewPayloadOnlyWhenTheNextCommandWouldPassTheLimit) {
    // `size` is the length of the whole command including its header, so it must not be below
    // kCommandHeaderSize or the unsigned subtraction wraps around.
    const auto command = [](std::size_t size) {
        sw::Bytes bytes;
        sw::appendCommand(bytes, "TEST", sw::Bytes(size - sw::kCommandHeaderSize, 0));
        return bytes;
    };
    // 1416 - 12 = 1404 payload bytes fit in one datagram.
    EXPECT_EQ(packCommands({command(1000), command(404)}).size(), 1u);
    // 1000 + 405 = 1405 is one byte past the limit, while the 1404 above fills it exactly.
    EXPECT_EQ(packCommands({command(1000), command(405)}).size(), 2u);
    // Two commands make 1400 bytes; the third would make 2100 and opens a second payload.
    const auto packed = packCommands({command(700), command(700), command(700)});
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(packed[0].size(), 1400u);
    EXPECT_EQ(packed[1].size(), 700u);
}

} // namespace
} // namespace orbitcast::emulator
