// One animation frame as box commands: only what changed, enable and source apart, in the switcher's limits.
#include "switcher/box_frames.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

struct Sent {
    std::uint16_t mask;
    BoxState values;
};

std::vector<Sent> commandsOf(const Bytes& payload, ProtocolVersion version) {
    std::vector<Sent> sent;
    const CommandList list = splitCommands(payload);
    EXPECT_FALSE(list.malformed);
    for (const RawCommand& command : list.commands) {
        EXPECT_EQ(command.nameView(), "CSBP");
        auto change = decodeBoxChange(command.body, version);
        EXPECT_TRUE(change.has_value());
        if (change) {
            sent.push_back({change->mask, change->values});
        }
    }
    return sent;
}

TEST(BoxFrames, ACropOfACroppedBoxSendsTheChangedValueOnly) {
    SuperSourceBoxes from = quadLayout();
    from[3].cropTop = 100;
    SuperSourceBoxes to = from;
    to[3].cropLeft = 4000;
    const std::vector<Sent> sent = commandsOf(boxFramePayload(from, to, 0, {2, 30}), {2, 30});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, boxfield::kCropLeft);
    EXPECT_EQ(sent[0].values.cropLeft, 4000);
}

TEST(BoxFrames, SendsOnlyTheChangedFieldsWithEnableAndSourceAsCommandsOfTheirOwn) {
    const SuperSourceBoxes from = quadLayout();
    struct Case {
        const char* what;
        std::function<void(SuperSourceBoxes&)> change;
        std::vector<std::pair<int, std::uint16_t>> boxAndMask;
    };
    const std::vector<Case> cases = {
        {"nothing", [](SuperSourceBoxes&) {}, {}},
        {"a move",
         [](SuperSourceBoxes& b) {
             b[1].x = 0;
             b[1].size = 300;
         },
         {{1, boxfield::kX | boxfield::kSize}}},
        {"a fraction that rounds to the same whole number", [](SuperSourceBoxes& b) { b[0].x = -800.4; }, {}},
        {"enable, source and a move of one box",
         [](SuperSourceBoxes& b) {
             b[2].enabled = false;
             b[2].source = 1000;
             b[2].y = 0;
         },
         {{2, boxfield::kEnabled}, {2, boxfield::kSource}, {2, boxfield::kY}}},
        // The switcher keeps an uncropped box's old crop values: cropping sends all four.
        {"a crop sets the cropped flag and every crop value",
         [](SuperSourceBoxes& b) { b[3].cropLeft = 4000; },
         {{3, boxfield::kCropped | boxfield::kCropTop | boxfield::kCropBottom | boxfield::kCropLeft |
                  boxfield::kCropRight}}},
        {"two boxes",
         [](SuperSourceBoxes& b) {
             b[0].y = 1;
             b[3].y = 2;
         },
         {{0, boxfield::kY}, {3, boxfield::kY}}},
    };
    for (const ProtocolVersion version : {ProtocolVersion{2, 27}, ProtocolVersion{2, 30}}) {
        for (const Case& test : cases) {
            SuperSourceBoxes to = from;
            test.change(to);
            const std::vector<Sent> sent = commandsOf(boxFramePayload(from, to, 0, version), version);
            ASSERT_EQ(sent.size(), test.boxAndMask.size()) << test.what;
            std::array<BoxState, kBoxCount> applied;
            for (int n = 0; n < kBoxCount; ++n) {
                applied[n] = boxStateOf(from[n], 0);
            }
            for (std::size_t n = 0; n < sent.size(); ++n) {
                EXPECT_EQ(sent[n].values.box, test.boxAndMask[n].first) << test.what;
                EXPECT_EQ(sent[n].mask, test.boxAndMask[n].second) << test.what;
                applyBoxChange(applied[sent[n].values.box], BoxChange{sent[n].mask, sent[n].values});
            }
            for (int n = 0; n < kBoxCount; ++n) {
                EXPECT_EQ(applied[n], boxStateOf(to[n], 0)) << test.what << ", box " << n;
            }
        }
    }
}

TEST(BoxFrames, ValuesAreRoundedHalfUpAndClampedToTheSwitchersLimits) {
    const Box box{.id = 2,
                  .enabled = true,
                  .source = 5,
                  .x = -2.5,
                  .y = 9999,
                  .size = 12,
                  .cropTop = 20000,
                  .cropRight = -3,
                  .cropBottom = 17999.5,
                  .cropLeft = 40000};
    const BoxState state = boxStateOf(box, 1);
    EXPECT_EQ(state, (BoxState{.superSource = 1,
                               .box = 2,
                               .enabled = true,
                               .source = 5,
                               .x = -2,
                               .y = 3400,
                               .size = 70,
                               .cropped = true,
                               .cropTop = 18000,
                               .cropBottom = 18000,
                               .cropLeft = 32000,
                               .cropRight = 0}));
    // An uncropped box from the switcher reads without crop, whatever its crop fields hold.
    EXPECT_EQ(boxOf(BoxState{.box = 1, .x = 5, .cropped = false, .cropTop = 300}).cropTop, 0);
    EXPECT_EQ(boxOf(BoxState{.box = 1, .x = 5, .cropped = true, .cropTop = 300}).cropTop, 300);
}

} // namespace
} // namespace orbitcast::switcher
