/*
 * Checks isPresetId against a table of good and bad texts, then checks that generated ids pass it.
 */
#include "records/ids_and_times.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace orbitcast {
namespace {

TEST(PresetIds, AreLowercaseCanonicalVersion4Uuids) {
    // The uppercase, version 1 and wrong variant texts have the full 36 characters, so they reach
    // the checks behind the length test.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0b0e6f3c-1111-4aaa-8bbb-123456789abc", true},
        {"0B0E6F3C-1111-4AAA-8BBB-123456789ABC", false},
        {"0b0e6f3c-1111-1aaa-8bbb-123456789abc", false}, // version 1
        {"0b0e6f3c-1111-4aaa-cbbb-123456789abc", false}, // wrong variant
        {"0b0e6f3c11114aaa8bbb123456789abc", false},
        {"{0b0e6f3c-1111-4aaa-8bbb-123456789ab}", false},
        {"../../../../etc/passwd", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(isPresetId(text), valid) << text;
    }
    // Repeated because ids are random: an unforced version digit would still be 4 once in 16.
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(isPresetId(newPresetId()));
    }
}

} // namespace
} // namespace orbitcast
