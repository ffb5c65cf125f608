// The moving-box rules against the table of cases that the page's tests read too.
#include "motion.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orbitcast {
namespace {

const Json& cases() {
    // The static local is filled on the first call and shared by the later ones, so the table is
    // read and parsed once for the whole test program.
    static const Json table = Json::parse(std::ifstream(ORBITCAST_MOTION_CASES));
    return table;
}

// The id is fixed at 0 on both sides of a comparison, so that comparing two whole boxes comes down
// to the members read here.
Box poseOf(const Json& pose) {
    const Json& crop = pose.at("crop");
    return Box{.id = 0,
               .enabled = pose.at("enabled"),
               .source = pose.at("source"),
               .x = pose.at("x"),
               .y = pose.at("y"),
               .size = pose.at("size"),
               .cropTop = crop.at("top"),
               .cropRight = crop.at("right"),
               .cropBottom = crop.at("bottom"),
               .cropLeft = crop.at("left")};
}

// The other table tests loop over these sections, and a loop over an empty section would pass
// without checking anything.
TEST(MotionCases, TheTableIsThere) {
    for (const char* section : {"round", "ease", "offscreenTarget", "drawnPose"}) {
        EXPECT_FALSE(cases().at(section).empty()) << section;
    }
}

TEST(MotionCases, RoundHalvesTowardPositiveInfinity) {
    for (const Json& c : cases().at("round")) {
        EXPECT_EQ(roundHalfUp(c.at("value")), c.at("expected").get<double>()) << c.dump();
    }
    // This is the largest double below 0.5. Adding 0.5 to it gives exactly 1.0 in floating point,
    // so rounding by floor(value + 0.5) would return 1 here.
    EXPECT_EQ(roundHalfUp(0.49999999999999994), 0);
}

TEST(MotionCases, Ease) {
    for (const Json& c : cases().at("ease")) {
        // The powers may differ in their last bits between maths libraries, hence a tolerance
        // instead of equality.
        EXPECT_NEAR(ease(c.at("p"), c.at("easing").get<std::string>()), c.at("expected").get<double>(), 1e-12)
            << c.dump();
    }
}

TEST(MotionCases, OffscreenTarget) {
    for (const Json& c : cases().at("offscreenTarget")) {
        const Box expected = poseOf(c.at("expected"));
        const Box target =
            offscreenTarget(poseOf(c.at("pose")), c.at("behavior").get<std::string>(), c.at("scale"));
        SCOPED_TRACE(c.at("name").get<std::string>());
        EXPECT_NEAR(target.x, expected.x, 1e-9);
        EXPECT_NEAR(target.y, expected.y, 1e-9);
        // The position has been compared with a tolerance, so the expected one is copied in. The
        // equality below then holds size, source, crops and enabled to exact values.
        Box rest = target;
        rest.x = expected.x;
        rest.y = expected.y;
        EXPECT_EQ(rest, expected);
    }
}

TEST(MotionCases, DrawnPose) {
    for (const Json& c : cases().at("drawnPose")) {
        const Box drawn = drawnPose(poseOf(c.at("from")), poseOf(c.at("to")),
                                    c.at("easing").get<std::string>(), c.at("zeroScaleSwap"), c.at("p"));
        // Exact equality works here because drawnPose rounds each number it interpolates.
        EXPECT_EQ(drawn, poseOf(c.at("expected"))) << c.at("name").get<std::string>();
    }
}

TEST(SwitcherValues, AreWholeAndWithinTheSwitchersLimits) {
    // Halves and values beyond the limits are mixed. -4800.5 rounds up to -4800 and 69.5 to 70, a
    // crop of -1 is raised to 0, and 32000.5 would round to 32001 but ends at 32000.
    const Box wild{.id = 2,
                   .enabled = true,
                   .source = 3,
                   .x = -4800.5,
                   .y = 2700.4,
                   .size = 69.5,
                   .cropTop = -1,
                   .cropRight = 32000.5,
                   .cropBottom = 18000.2,
                   .cropLeft = 2.5};
    const Box expected{.id = 2,
                       .enabled = true,
                       .source = 3,
                       .x = -4800,
                       .y = 2700,
                       .size = 70,
                       .cropTop = 0,
                       .cropRight = 32000,
                       .cropBottom = 18000,
                       .cropLeft = 3};
    EXPECT_EQ(toSwitcherValues(wild), expected);
}

TEST(ShowsSame, IgnoresWhatADisabledBoxHolds) {
    // Members not named keep their defaults in each copy, so x is the one difference between the
    // two boxes until the enabled flags change.
    const Box shown{.id = 0, .enabled = true, .source = 1, .x = 10};
    Box moved = shown;
    moved.x = 11;
    EXPECT_TRUE(showsSame(shown, shown));
    EXPECT_FALSE(showsSame(shown, moved));
    Box hidden = shown;
    hidden.enabled = false;
    moved.enabled = false;
    // The boxes still differ in x, 10 against 11, which no longer counts once both are disabled.
    EXPECT_TRUE(showsSame(hidden, moved));
    EXPECT_FALSE(showsSame(hidden, shown));
}

} // namespace
} // namespace orbitcast
