/*
 * Runs daemonCommandLine over a table of argument lists and reduces each result to one short
 * string, so that serving, texts and errors are compared alike.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace orbitcast {
namespace {

TEST(DaemonCommandLine, ServesWithoutArgumentsAnswersHelpAndVersionAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> arguments;
        std::string outcome; // "serve", the answer's first word, or the error
    };
    const Case cases[] = {
        {{}, "serve"},
        {{"--help"}, "Usage:"},
        {{"--version"}, "orbitcast-daemon"},
        {{"--port", "--version", "--help"}, "orbitcast-daemon"},
        {{"--port"}, "unknown argument --port; see --help"},
        {{"8090", "-v"}, "unknown argument 8090; see --help"},
    };
    for (const auto& c : cases) {
        // The cases share one EXPECT_EQ, so the trace tells which arguments failed.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto line = daemonCommandLine(c.arguments);
        // The error is tested first, because a failed Result has no optional to look into.
        const std::string outcome = !line    ? line.error()
                                    : !*line ? "serve"
                                             : (*line)->substr(0, (*line)->find(' '));
        EXPECT_EQ(outcome, c.outcome);
    }
}

} // namespace
} // namespace orbitcast
