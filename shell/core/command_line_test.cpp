/*
 * Runs a table of argument lists through informationAnswer and compares the kind of text that
 * comes back. kindOf sorts the answers by their shape, so a new version number or a reworded
 * option list needs no change here.
 */
#include "command_line.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <vector>

namespace orbitcast {
namespace {

enum class Answer { None, Help, Version };

Answer kindOf(const std::optional<std::string>& answer) {
    if (!answer) {
        return Answer::None;
    }
    if (std::regex_match(*answer, std::regex("orbitcast [0-9]+\\.[0-9]+\\.[0-9]+\n"))) {
        return Answer::Version;
    }
    // Text that is not a version line counts as help, but a wrong opening still fails the test.
    EXPECT_TRUE(answer->starts_with("Usage: orbitcast ")) << *answer;
    return Answer::Help;
}

TEST(InformationAnswer, HelpAndVersionAnswerAndEveryOtherArgumentIsLeftAlone) {
    struct Case {
        std::vector<std::string_view> arguments;
        Answer expected;
    };
    const Case cases[] = {
        {{}, Answer::None},
        {{"--automation"}, Answer::None},
        {{"--unknown", "value", "-h"}, Answer::None},
        {{"--help"}, Answer::Help},
        {{"--version"}, Answer::Version},
        {{"--automation", "--version", "--help"}, Answer::Version},
        {{"--help", "--version"}, Answer::Help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(kindOf(informationAnswer(c.arguments)), c.expected);
    }
}

} // namespace
} // namespace orbitcast
