/*
 * Checks that a payload built with appendCommand splits back into its commands, and that a bad
 * tail costs none of the commands in front of it. The split test makes most of its broken payloads
 * from one good two-command payload; the append test compares a whole command with literal bytes.
 */
#include "protocol/commands.hpp"
#include "protocol/testing/bytes.hpp"
#include "protocol/topology.hpp"

#include <gtest/gtest.h>

namespace orbitcast::switcher {
namespace {

TEST(Commands, SplitsARunOfCommandsAndStopsAtABadLength) {
    Bytes two = command("_ver", encodeVersionCommand({2, 30}));
    appendCommand(two, "InCm", encodeInitComplete());
    // Switchers from 2.30 put values into the two spare bytes; they mean nothing to a reader.
    two[2] = 0x12;
    two[3] = 0x34;

    struct Case {
        std::string what;
        Bytes payload;
        std::vector<std::string> names;
        bool malformed;
    };
    // The two good commands take 12 bytes each, so the tail starts at offset 24, where a third
    // header would be.
    auto withTail = [&](Bytes tail) {
        Bytes payload = two;
        payload.insert(payload.end(), tail.begin(), tail.end());
        return payload;
    };
    // "past the end" claims 10 bytes where 9 are left, and "a partial header" has 5 of 8. The last
    // case cuts the 12-byte first command to 11, so nothing is kept.
    const std::vector<Case> cases = {
        {"empty", {}, {}, false},
        {"two commands", two, {"_ver", "InCm"}, false},
        {"an empty body", command("InCm", {}), {"InCm"}, false},
        {"length below 8", withTail({0x00, 0x07, 0, 0, 'X', 'X', 'X', 'X'}), {"_ver", "InCm"}, true},
        {"length 0", withTail({0x00, 0x00, 0, 0, 'X', 'X', 'X', 'X'}), {"_ver", "InCm"}, true},
        {"past the end", withTail({0x00, 0x0a, 0, 0, 'X', 'X', 'X', 'X', 1}), {"_ver", "InCm"}, true},
        {"a partial header", withTail({0x00, 0x08, 0, 0, 'X'}), {"_ver", "InCm"}, true},
        {"a truncated first command", Bytes(two.begin(), two.begin() + 11), {}, true},
    };
    for (const auto& c : cases) {
        auto list = splitCommands(c.payload);
        std::vector<std::string> names;
        for (const auto& raw : list.commands) {
            names.emplace_back(raw.nameView());
        }
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(list.malformed, c.malformed) << c.what;
    }

    auto list = splitCommands(two);
    ASSERT_EQ(list.commands.size(), 2u);
    EXPECT_EQ(hex(list.commands[0].body), "00 02 00 1e");
    EXPECT_EQ(list.commands[1].body.size(), 4u);
}

TEST(Commands, AppendWritesTheLengthAndZeroSpareBytes) {
    // 0x0c is 12, the 8-byte header plus a 4-byte body; mode 27 is 0x1b.
    EXPECT_EQ(hex(command("VidM", encodeVideoMode(27))), "00 0c 00 00 56 69 64 4d 1b 00 00 00");
}

} // namespace
} // namespace orbitcast::switcher
