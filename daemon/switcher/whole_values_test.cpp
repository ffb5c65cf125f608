/*
 * Checks with one box of fractional and out-of-range values that wholeValues() rounds without
 * clamping, while clampedToSwitcher() also applies the limits.
 */
#include "switcher/whole_values.hpp"

#include <gtest/gtest.h>

namespace orbitcast {
namespace {

TEST(SwitcherValues, AreWholeAndOnlyFramesAreHeldWithinTheLimits) {
    const Box wild{.id = 2,
                   .enabled = true,
                   .source = 3,
                   .x = -4800.5,
                   .y = 3000.4,
                   .size = 69.5,
                   .cropTop = -1,
                   .cropRight = 32000.5,
                   .cropBottom = 18000.2,
                   .cropLeft = 2.5};
    const Box whole{.id = 2,
                    .enabled = true,
                    .source = 3,
                    .x = -4800,
                    .y = 3000,
                    .size = 70,
                    .cropTop = -1,
                    .cropRight = 32001,
                    .cropBottom = 18000,
                    .cropLeft = 3};
    EXPECT_EQ(wholeValues(wild), whole);
    // Of the rounded values just two lie outside the limits: cropTop -1 rises to 0 and cropRight
    // 32001 drops to 32000.
    Box held = whole;
    held.cropTop = 0;
    held.cropRight = 32000;
    EXPECT_EQ(clampedToSwitcher(wild), held) << "y 3000 is within the switcher's -3400 to 3400";
    Box beyond = wild;
    // The floor of -3400.6 is -3401 and the difference 0.4, so it rounds down, past the limit.
    beyond.y = -3400.6;
    EXPECT_EQ(clampedToSwitcher(beyond).y, -3400);
    EXPECT_EQ(wholeValues(beyond).y, -3401);
}

} // namespace
} // namespace orbitcast
