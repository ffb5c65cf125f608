/*
 * Checks which arguments make information_answer give the help or version text, and which of the
 * two it gives when both are present. kind_of reduces each answer to an enum value, so the cases
 * need not repeat the texts.
 */
#include "command_line.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <vector>

namespace orbitcast {
namespace {

enum class Answer { none, help, version };

Answer kind_of(const std::optional<std::string>& answer) {
    if (!answer)
        return Answer::none;
    // regex_match must cover the whole answer, so the closing newline is part of what is checked.
    if (std::regex_match(*answer, std::regex("orbitcast [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        return Answer::version;
    EXPECT_TRUE(answer->starts_with("Usage: orbitcast ")) << *answer;
    return Answer::help;
}

TEST(InformationAnswer, HelpAndVersionAnswerAndEveryOtherArgumentIsLeftAlone) {
    struct Case {
        std::vector<std::string_view> arguments;
        Answer expected;
    };
    const Case cases[] = {
        {{}, Answer::none},
        {{"--automation"}, Answer::none},
        {{"--unknown", "value", "-h"}, Answer::none},
        {{"--help"}, Answer::help},
        {{"--version"}, Answer::version},
        {{"--automation", "--version", "--help"}, Answer::version},
        {{"--help", "--version"}, Answer::help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(kind_of(information_answer(c.arguments)), c.expected);
    }
}

} // namespace
} // namespace orbitcast
