// One animation frame as box, art and border commands: only what changed, enable and source apart, in the
// switcher's limits and the change commands of its version.
#include "protocol/commands.hpp"
#include "switcher/box_frames.hpp"
#include "switcher/simulated_switcher.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

// One decoded box command: its mask says which of the values it changes, and the tests read the
// others only through applyBoxChange, which gets the mask too.
struct Sent {
    std::uint16_t mask;
    BoxState values;
};

// Splits a payload that may hold box commands and nothing else, and keeps their order, which the
// tests compare. A command that cannot be decoded fails the test and is left out of the result.
// The checks are EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a
// value.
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

// The counterpart of the crop case in the table below: the box is cropped before and after, so
// neither the cropped flag nor the other crop values have to be sent again.
TEST(BoxFrames, ACropOfACroppedBoxSendsTheChangedValueOnly) {
    SuperSourceBoxes from = quadLayout();
    // A box has no cropped flag of its own here; this nonzero value is what makes box 3 count as
    // cropped in both layouts.
    from[3].cropTop = 100;
    SuperSourceBoxes to = from;
    to[3].cropLeft = 4000;
    const std::vector<Sent> sent = commandsOf(boxFramePayload(from, to, 0, {2, 30}), {2, 30});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, boxfield::kCropLeft);
    EXPECT_EQ(sent[0].values.cropLeft, 4000);
}

// Each case changes a copy of the layout and names the commands expected, as box and mask in
// sending order. The commands are then applied to the old boxes, which must end up equal to the
// new ones, so a mask that is right but carries a wrong value fails as well.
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
             // Both changes are geometry of one box, so they share one command whose mask joins
             // the two bits.
             b[1].x = 0;
             b[1].size = 300;
         },
         {{1, boxfield::kX | boxfield::kSize}}},
        {"a fraction that rounds to the same whole number", [](SuperSourceBoxes& b) { b[0].x = -800.4; }, {}},
        {"enable, source and a move of one box",
         [](SuperSourceBoxes& b) {
             // Three changes of one box make three commands, in this order: enable flag, source,
             // then geometry.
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
             // Geometry is never shared between boxes: two changed boxes give two commands, the
             // lower box number first.
             b[0].y = 1;
             b[3].y = 2;
         },
         {{0, boxfield::kY}, {3, boxfield::kY}}},
    };
    // The versions lie on either side of 2.28, where the art and border commands change. The box
    // commands are expected to have the same masks in both.
    for (const ProtocolVersion version : {ProtocolVersion{2, 27}, ProtocolVersion{2, 30}}) {
        for (const Case& test : cases) {
            SuperSourceBoxes to = from;
            test.change(to);
            const std::vector<Sent> sent = commandsOf(boxFramePayload(from, to, 0, version), version);
            // This has to stop the test on a mismatch, since the loop below uses the index of a
            // sent command to look up the expected one.
            ASSERT_EQ(sent.size(), test.boxAndMask.size()) << test.what;
            // Starts as the switcher would have the old layout, so a change that was not sent
            // stays visible as a difference at the end.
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
                // Both sides are compared in whole numbers. That is why an x of -800.4 may send
                // nothing: half up it becomes floor(-799.9) = -800, the value the box already had.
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
    // The same crop value with the flag set is kept, so the flag alone decides whether the crop is
    // read.
    EXPECT_EQ(boxOf(BoxState{.box = 1, .x = 5, .cropped = true, .cropTop = 300}).cropTop, 300);
}

// A SuperSource as the switcher has it, every part in its units, folded from changes.
struct Applied {
    std::array<BoxState, kBoxCount> boxes{};
    ArtState art;
    BorderState border;
    std::array<BoxBorderState, kBoxCount> boxBorders{};

    // The SuperSource number is fixed at 1, so this suits states with that id. Parts the state
    // lacks are filled with default values, which means a missing part and a default one compare
    // as equal here.
    explicit Applied(const SuperSourceState& state) {
        for (std::uint8_t n = 0; n < kBoxCount; ++n) {
            boxes[n] = boxStateOf(state.boxes[n], 1);
            boxBorders[n] = boxBorderStateOf(state.boxes[n].border.value_or(BoxBorder{}), 1, n);
        }
        art = artStateOf(state.art.value_or(Art{}), 1);
        border = borderStateOf(state.border.value_or(Border{}), 1);
    }
    // Compares each member, so a command that touched a part it should have left alone is noticed
    // as well.
    friend bool operator==(const Applied&, const Applied&) = default;
};

// Every optional part is filled in, so the cases below can change any of them through the pointer
// syntax without a check. The id is 1 rather than 0 so that a command addressed to the wrong
// SuperSource shows.
SuperSourceState withEverything() {
    SuperSourceState state{.id = 1, .boxes = quadLayout(), .art = plainArt(), .border = plainBorder()};
    for (Box& box : state.boxes) {
        box.border = BoxBorder{.enabled = false, .outerVertical = 50, .outerHorizontal = 50, .luma = 1000};
    }
    return state;
}

// Works like the box table, with the command name added. The border's mask is moved up by 7 bits
// to sit above the art's in one number, so a `CSSc` that carries both can be written as a single
// expected value.
TEST(SuperSourceFrames, ArtAndBordersSendOnlyTheirChangedFieldsInTheCommandsOfTheVersion) {
    struct Case {
        const char* what;
        ProtocolVersion version;
        std::function<void(SuperSourceState&)> change;
        // The mask is 32 bits wide because a 16-bit border mask moved up by 7 would not fit in 16.
        std::vector<std::pair<std::string, std::uint32_t>> nameAndMask;
    };
    const ProtocolVersion older{2, 27};
    const ProtocolVersion newer{2, 30};
    const std::vector<Case> cases = {
        {"nothing", newer, [](SuperSourceState&) {}, {}},
        {"the art's clip",
         newer,
         [](SuperSourceState& s) { s.art->clip = 620; },
         {{"CSSc", artfield::kClip}}},
        {"a box, the art's placement and the border's hue and switch, in one frame",
         newer,
         [](SuperSourceState& s) {
             // The expected order is box, art, border, whatever the order of these assignments.
             s.boxes[2].x = 0;
             s.art->placement = ArtPlacement::Foreground;
             s.border->enabled = true;
             s.border->hue = 3500;
         },
         {{"CSBP", boxfield::kX},
          {"CSSc", artfield::kPlacement},
          {"CSBd", borderfield::kEnabled | borderfield::kHue}}},
        {"before 2.28 art and border share one command",
         older,
         [](SuperSourceState& s) {
             // One field of each part changes, and both must arrive in a single command, not in
             // two.
             s.art->gain = 100;
             s.border->outerWidth = 1600;
         },
         {{"CSSc", artfield::kGain | (std::uint32_t{borderfield::kOuterWidth} << 7)}}},
        {"only the border, before 2.28",
         older,
         [](SuperSourceState& s) { s.border->bevel = Bevel::Out; },
         {{"CSSc", std::uint32_t{borderfield::kBevel} << 7}}},
        {"a box's border",
         newer,
         [](SuperSourceState& s) {
             s.boxes[3].border->innerTop = 1200;
             s.boxes[3].border->hue = 10;
         },
         {{"CSSB", boxborderfield::kInnerTop | boxborderfield::kHue}}},
        // Parts the frame leaves out, or the switcher does not have, are not sent.
        {"a frame without art or border",
         newer,
         [](SuperSourceState& s) {
             // Here the old state still has the parts and the new one does not, which must count
             // as nothing to send, not as a reset to defaults.
             s.art.reset();
             s.border.reset();
             s.boxes[0].border.reset();
         },
         {}},
    };
    for (const Case& test : cases) {
        const SuperSourceState from = withEverything();
        SuperSourceState to = from;
        test.change(to);
        const Bytes payload = superSourceFramePayload(from, to, test.version);
        Applied applied(from);
        std::vector<std::pair<std::string, std::uint32_t>> sent;
        for (const RawCommand& command : splitCommands(payload).commands) {
            const std::string name(command.nameView());
            if (name == "CSBP") {
                const auto change = decodeBoxChange(command.body, test.version);
                ASSERT_TRUE(change) << test.what;
                sent.emplace_back(name, change->mask);
                applyBoxChange(applied.boxes[change->values.box], *change);
            } else if (name == "CSSc") {
                const auto change = decodeSuperSourcePropertiesChange(command.body, test.version);
                ASSERT_TRUE(change) << test.what;
                sent.emplace_back(name, change->art.mask | (std::uint32_t{change->border.mask} << 7));
                // The older command decodes to SuperSource 0 although the state has id 1; from the
                // version with a separate border on, the number must be the state's own.
                EXPECT_EQ(change->art.values.superSource, test.version < kVersionWithSeparateBorder ? 0 : 1)
                    << test.what;
                applyArtChange(applied.art, change->art);
                applyBorderChange(applied.border, change->border);
            } else if (name == "CSBd") {
                const auto change = decodeBorderChange(command.body);
                ASSERT_TRUE(change) << test.what;
                EXPECT_EQ(change->values.superSource, 1) << test.what;
                sent.emplace_back(name, change->mask);
                applyBorderChange(applied.border, *change);
            } else if (name == "CSSB") {
                const auto change = decodeBoxBorderChange(command.body);
                ASSERT_TRUE(change) << test.what;
                EXPECT_EQ(change->values.superSource, 1) << test.what;
                sent.emplace_back(name, change->mask);
                applyBoxBorderChange(applied.boxBorders[change->values.box], *change);
            } else {
                // A command of another name fails the case even when the expected ones are there
                // too.
                ADD_FAILURE() << test.what << ": " << name;
            }
        }
        // Names, masks and order must all match, and so must the number of commands.
        EXPECT_EQ(sent, test.nameAndMask) << test.what;
        // The goal is afterFrame() and not the frame itself: for parts the frame leaves out,
        // Applied would fill in defaults, while the switcher keeps what it had.
        EXPECT_TRUE(applied == Applied(afterFrame(from, to))) << test.what << ": ends where the frame is";
    }
}

// The frame here has more parts than the switcher, the reverse of the case above. Parts the
// switcher lacks must stay absent, or later frames would be compared with values it never had.
TEST(SuperSourceFrames, AFrameChangesOnlyThePartsTheSwitcherHas) {
    SuperSourceState shown{.id = 0, .boxes = quadLayout(), .art = plainArt(), .border = std::nullopt};
    SuperSourceState frame = withEverything();
    frame.id = 0;
    frame.art->clip = 1;
    frame.border->enabled = true;
    const SuperSourceState after = afterFrame(shown, frame);
    EXPECT_EQ(after.art, frame.art);
    EXPECT_EQ(after.border, std::nullopt) << "no SuperSource-wide border on this switcher";
    EXPECT_EQ(after.boxes[0].border, std::nullopt) << "no box borders on this switcher";
    // The same frame without its art: this time the shown art has to survive, not the clip of 1
    // set above.
    frame.art.reset();
    EXPECT_EQ(afterFrame(shown, frame).art, plainArt()) << "art left out stays as shown";
}

// The round trip gives back the same values only when they are within range: a clip of 1500 comes
// back as 1000. The border values show both ends, with 4000 lowered to 3599 and an altitude of 0
// raised to 10.
TEST(SuperSourceFrames, ArtAndBordersAreClampedToTheSwitchersRangesAndReadBack) {
    const Border wide{.outerWidth = 2000, .hue = 4000, .lightSourceAltitude = 0};
    const BorderState state = borderStateOf(wide, 0);
    EXPECT_EQ(state.outerWidth, 1600);
    EXPECT_EQ(state.hue, 3599);
    EXPECT_EQ(state.lightSourceAltitude, 10);
    const Art art{.fillSource = 3010, .cutSource = 3011, .placement = ArtPlacement::Foreground, .clip = 1500};
    EXPECT_EQ(artStateOf(art, 0).clip, 1000);
    EXPECT_EQ(
        artOf(artStateOf(art, 0)),
        (Art{.fillSource = 3010, .cutSource = 3011, .placement = ArtPlacement::Foreground, .clip = 1000}));
    const Border border = plainBorder();
    EXPECT_EQ(borderOf(borderStateOf(border, 1)), border);
    // The width of 1600 and the hue of 3599 sit right at the upper limits, so they must come
    // through unclamped.
    const BoxBorder boxBorder{
        .enabled = true, .outerVertical = 1600, .innerLeft = 3, .hue = 3599, .luma = 999};
    EXPECT_EQ(boxBorderOf(boxBorderStateOf(boxBorder, 1, 2)), boxBorder);
}

} // namespace
} // namespace orbitcast::switcher
