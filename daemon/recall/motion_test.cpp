// The moving-box rules against the table of cases that the page's tests read too.
#include "recall/motion.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orbitcast {
namespace {

// The table is parsed on the first call and kept in a function-local static, so tests may hold
// references into it for the rest of the run. A missing or malformed file makes the parse throw,
// which fails the test that asked.
const Json& cases() {
    static const Json table = Json::parse(std::ifstream(ORBITCAST_MOTION_CASES));
    return table;
}

// Members are read with at(), so a pose that lacks one throws instead of being compared with a
// default. The id is fixed at 0 and no box border is set, so neither can tell two poses from the
// table apart.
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

TEST(MotionCases, TheTableIsThere) {
    // The tests below loop over these sections, and a loop over an empty one would pass without
    // checking anything.
    for (const char* section : {"round", "ease", "offscreenTarget", "drawnPose"}) {
        EXPECT_FALSE(cases().at(section).empty()) << section;
    }
}

TEST(MotionCases, RoundHalvesTowardPositiveInfinity) {
    for (const Json& c : cases().at("round")) {
        EXPECT_EQ(roundHalfUp(c.at("value")), c.at("expected").get<double>()) << c.dump();
    }
    // This is the largest double below one half. Adding 0.5 to it gives exactly 1 in double
    // arithmetic, so an implementation by floor(value + 0.5) would return 1 here.
    EXPECT_EQ(roundHalfUp(0.49999999999999994), 0);
}

TEST(MotionCases, Ease) {
    for (const Json& c : cases().at("ease")) {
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
        // x and y may differ within the tolerance, so the expected ones are copied in before the
        // whole box is compared. The remaining members, such as size, source and crop, then have
        // to match exactly.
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
        EXPECT_EQ(drawn, poseOf(c.at("expected"))) << c.at("name").get<std::string>();
    }
}

TEST(ShowsSame, IgnoresWhatADisabledBoxHolds) {
    const Box shown{.id = 0, .enabled = true, .source = 1, .x = 10};
    Box moved = shown;
    moved.x = 11;
    EXPECT_TRUE(showsSame(shown, shown));
    EXPECT_FALSE(showsSame(shown, moved));
    Box hidden = shown;
    hidden.enabled = false;
    // Both boxes are now disabled and still differ in x, 10 against 11, yet count as the same.
    // Enabled against disabled is a difference even where the rest agrees. planRecall rests on
    // both when it chooses an action.
    moved.enabled = false;
    EXPECT_TRUE(showsSame(hidden, moved));
    EXPECT_FALSE(showsSame(hidden, shown));
}

TEST(AngleAt, GoesTheShorterWayRound) {
    struct Case {
        int from, to;
        double f;
        int angle;
    };
    // A full turn is 3600. From 3500 to 100 the shorter way is 200 upward, so half of it gives
    // 3600, which wraps to 0; from 100 to 3500 three quarters of the way down give -50, which
    // wraps to 3550. Exactly opposite angles go upward: 1800 to 0 passes 2700.
    const Case table[] = {
        {3500, 100, 0, 3500}, {3500, 100, 0.25, 3550}, {3500, 100, 0.5, 0},     {3500, 100, 0.75, 50},
        {3500, 100, 1, 100},  {100, 3500, 0.5, 0},     {100, 3500, 0.75, 3550}, {0, 1800, 0.5, 900},
        {1800, 0, 0.5, 2700}, {2700, 900, 0.5, 0},     {100, 300, 0.5, 200},    {0, 0, 0.5, 0},
    };
    for (const Case& c : table) {
        EXPECT_EQ(angleAt(c.from, c.to, c.f), c.angle) << c.from << " to " << c.to << " at " << c.f;
    }
}

TEST(ArtAndBorders, NumbersMoveInProportionAndSwitchesAtTheMidpoint) {
    const Art fromArt{.fillSource = 1,
                      .cutSource = 2,
                      .placement = ArtPlacement::Background,
                      .preMultiplied = true,
                      .clip = 0,
                      .gain = 1000,
                      .invertKey = false};
    const Art toArt{.fillSource = 5,
                    .cutSource = 6,
                    .placement = ArtPlacement::Foreground,
                    .preMultiplied = false,
                    .clip = 1000,
                    .gain = 0,
                    .invertKey = true};
    struct ArtCase {
        double p;
        std::int64_t fill;
        ArtPlacement placement;
        bool preMultiplied, invertKey;
        int clip, gain;
    };
    // The switches hold the old values at 0.4999 and the new ones at 0.5, while clip is already
    // 499.9 rounded to 500. The cut source is the fill source plus one in both arts, so one column
    // serves for both.
    const ArtCase arts[] = {
        {0, 1, ArtPlacement::Background, true, false, 0, 1000},
        {0.25, 1, ArtPlacement::Background, true, false, 250, 750},
        {0.4999, 1, ArtPlacement::Background, true, false, 500, 500},
        {0.5, 5, ArtPlacement::Foreground, false, true, 500, 500},
        {0.9, 5, ArtPlacement::Foreground, false, true, 900, 100},
        {1, 5, ArtPlacement::Foreground, false, true, 1000, 0},
    };
    for (const ArtCase& c : arts) {
        const Art art = artAt(fromArt, toArt, c.p);
        EXPECT_EQ(art.fillSource, c.fill) << c.p;
        EXPECT_EQ(art.cutSource, c.fill + 1) << c.p;
        EXPECT_EQ(art.placement, c.placement) << c.p;
        EXPECT_EQ(art.preMultiplied, c.preMultiplied) << c.p;
        EXPECT_EQ(art.invertKey, c.invertKey) << c.p;
        EXPECT_EQ(art.clip, c.clip) << c.p;
        EXPECT_EQ(art.gain, c.gain) << c.p;
    }

    const Border fromBorder{.enabled = false,
                            .bevel = Bevel::None,
                            .outerWidth = 0,
                            .innerWidth = 1600,
                            .hue = 3500,
                            .luma = 1000,
                            .lightSourceDirection = 100,
                            .lightSourceAltitude = 10};
    const Border toBorder{.enabled = true,
                          .bevel = Bevel::In,
                          .outerWidth = 1600,
                          .innerWidth = 0,
                          .hue = 100,
                          .luma = 0,
                          .lightSourceDirection = 3500,
                          .lightSourceAltitude = 100};
    struct BorderCase {
        double p;
        bool enabled;
        Bevel bevel;
        int outerWidth, innerWidth, hue, luma, direction, altitude;
    };
    // Halves round up: the altitude at 0.25 is 10 + 90 * 0.25 = 32.5, expected as 33. Hue and
    // light direction pass through zero in opposite directions; plain interpolation between 3500
    // and 100 would give 1800 at 0.5.
    const BorderCase borders[] = {
        {0, false, Bevel::None, 0, 1600, 3500, 1000, 100, 10},
        {0.25, false, Bevel::None, 400, 1200, 3550, 750, 50, 33},
        {0.5, true, Bevel::In, 800, 800, 0, 500, 0, 55},
        {0.75, true, Bevel::In, 1200, 400, 50, 250, 3550, 78},
        {1, true, Bevel::In, 1600, 0, 100, 0, 3500, 100},
    };
    for (const BorderCase& c : borders) {
        const Border border = borderAt(fromBorder, toBorder, c.p);
        EXPECT_EQ(border.enabled, c.enabled) << c.p;
        EXPECT_EQ(border.bevel, c.bevel) << c.p;
        EXPECT_EQ(border.outerWidth, c.outerWidth) << c.p;
        EXPECT_EQ(border.innerWidth, c.innerWidth) << c.p;
        EXPECT_EQ(border.hue, c.hue) << c.p;
        EXPECT_EQ(border.luma, c.luma) << c.p;
        EXPECT_EQ(border.lightSourceDirection, c.direction) << c.p;
        EXPECT_EQ(border.lightSourceAltitude, c.altitude) << c.p;
    }

    // A box's border: numbers at the eased progress, the switch at the box's own midpoint.
    const BoxBorder off{.enabled = false, .outerVertical = 0, .innerLeft = 400, .hue = 3500};
    const BoxBorder on{.enabled = true, .outerVertical = 1000, .innerLeft = 0, .hue = 100};
    // The third argument is the plain progress, which decides the switch, and the fourth the eased
    // one, which moves the numbers. With 0.4 and 0.1 the border is still off, while the hue has
    // gone a tenth of the 200 from 3500 to 100, to 3520.
    const BoxBorder early = boxBorderAt(off, on, 0.4, 0.1);
    EXPECT_FALSE(early.enabled);
    EXPECT_EQ(early.outerVertical, 100);
    EXPECT_EQ(early.innerLeft, 360);
    EXPECT_EQ(early.hue, 3520);
    const BoxBorder late = boxBorderAt(off, on, 0.5, 0.5);
    EXPECT_TRUE(late.enabled);
    EXPECT_EQ(late.outerVertical, 500);
    EXPECT_EQ(late.hue, 0);
    EXPECT_EQ(boxBorderAt(off, on, 1, 1), on);
}

TEST(ShowsSame, ComparesBoxBordersWhereBothHaveOne) {
    Box shown{.id = 0, .enabled = true, .source = 1, .x = 10};
    shown.border = BoxBorder{.enabled = true, .outerVertical = 50};
    Box wider = shown;
    wider.border->outerVertical = 60;
    EXPECT_FALSE(showsSame(shown, wider));
    // A missing border is no difference, whereas two present ones are compared by value, as 50
    // against 60 above. Between disabled boxes even that difference does not count.
    Box without = shown;
    without.border.reset();
    EXPECT_TRUE(showsSame(shown, without)) << "a layout without a box border takes any";
    shown.enabled = wider.enabled = false;
    EXPECT_TRUE(showsSame(shown, wider));
}

} // namespace
} // namespace orbitcast
