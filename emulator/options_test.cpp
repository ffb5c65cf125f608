/*
 * Checks how command-line arguments become a CommandLine, and which messages come back when they
 * cannot. Each test hands a list of arguments to parse, then reads the value or the error out of
 * the std::expected. The model tests also go through allModels, so the model table, the default
 * model and the help text have to agree.
 */
#include "options.hpp"

#include <gtest/gtest.h>

namespace orbitcast::emulator {
namespace {

using namespace std::chrono_literals;

// The vector is a named parameter, so the span made from it stays valid for the whole call.
std::expected<CommandLine, std::string> parse(std::vector<std::string> arguments) {
    return parseCommandLine(arguments);
}

TEST(CommandLine, DefaultsToPort9910TheFirstModelAndNoFaults) {
    const auto line = parse({}).value();
    EXPECT_EQ(line.port, 9910);
    // The default is the front entry of allModels, so reordering that table changes it.
    EXPECT_EQ(line.model.key, allModels().front().key);
    EXPECT_EQ(line.slots, 4u);
    EXPECT_EQ(line.dropIn, 0);
    EXPECT_EQ(line.dropOut, 0);
    EXPECT_EQ(line.delay, 0ms);
    EXPECT_FALSE(line.silentAfter);
    EXPECT_FALSE(line.changeLog);
}

TEST(CommandLine, ReadsEveryOption) {
    const auto line =
        parse({"--port",       "0",   "--model",       "classic", "--slots", "1", "--drop-in",      "10",
               "--drop-out",   "25",  "--delay",       "30",      "--seed",  "7", "--silent-after", "1000",
               "--silent-for", "500", "--log-changes", "-"})
            .value();
    EXPECT_EQ(line.port, 0);
    EXPECT_EQ(line.model.key, "classic");
    EXPECT_EQ(line.slots, 1u);
    // Percentages on the command line become shares: 10 / 100 = 0.10.
    EXPECT_DOUBLE_EQ(line.dropIn, 0.10);
    EXPECT_DOUBLE_EQ(line.dropOut, 0.25);
    EXPECT_EQ(line.delay, 30ms);
    EXPECT_EQ(line.seed, 7u);
    EXPECT_EQ(line.silentAfter, 1000ms);
    EXPECT_EQ(line.silentFor, 500ms);
    EXPECT_EQ(line.changeLog, "-");

    // The short form sets both directions to the same share.
    const auto both = parse({"--drop", "10"}).value();
    EXPECT_DOUBLE_EQ(both.dropIn, 0.10);
    EXPECT_DOUBLE_EQ(both.dropOut, 0.10);
}

TEST(CommandLine, HelpAndVersionTakeNoValue) {
    // If --version took a value it would swallow --port and leave 0 as an unknown argument.
    const auto line = parse({"--version", "--port", "0", "--help"}).value();
    EXPECT_TRUE(line.version);
    EXPECT_TRUE(line.help);
    EXPECT_EQ(line.port, 0);
    EXPECT_FALSE(parse({"--port", "0"}).value().version);
}

TEST(CommandLine, RejectsBadArgumentsWithAnErrorThatSaysWhatWouldDo) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--model", "huge"}, "unknown model huge; choose one of studio, classic, duo, large, mini, grand"},
        {{"--port", "65536"}, "--port 65536: expected a port from 0 to 65535"},
        {{"--port", "-1"}, "--port -1: expected a port from 0 to 65535"},
        {{"--slots", "0"}, "--slots 0: expected a number of connection slots from 1 to 64"},
        {{"--drop", "101"}, "--drop 101: expected a percentage from 0 to 100"},
        {{"--delay", "5ms"}, "--delay 5ms: expected milliseconds from 0 to 3600000"},
        {{"--silent-for", "100"}, "--silent-for needs --silent-after"},
        {{"--port"}, "--port needs a value; see --help"},
        {{"--colour", "red"}, "unknown option --colour; see --help"},
        {{"studio"}, "unknown argument studio; see --help"},
    };
    for (const auto& [arguments, error] : cases) {
        const auto line = parse(arguments);
        // Stops here on success, because error() may only be read when there is no value.
        ASSERT_FALSE(line) << arguments[0];
        EXPECT_EQ(line.error(), error);
    }
}

TEST(CommandLine, TheHelpNamesEveryModel) {
    const auto text = usage();
    for (const auto& model : allModels()) {
        // The spaces around the key keep it from matching inside a longer word.
        EXPECT_NE(text.find("  " + model.key + " "), std::string::npos) << model.key;
        EXPECT_NE(text.find(model.product.name), std::string::npos) << model.key;
    }
}

} // namespace
} // namespace orbitcast::emulator
