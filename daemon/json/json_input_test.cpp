/*
 * Tests the JSON input layer from raw bytes to typed values. The UTF-8 check runs alone, then
 * parseJsonText is driven with and without a shape, and last the readers take values out of parsed
 * JSON. Failures come back as error strings that start with the name the caller passed in, and the
 * tests compare those strings in full, so a change of wording breaks them.
 */
#include "json/json_input.hpp"

#include <gtest/gtest.h>

namespace orbitcast {
namespace {

TEST(Utf8, AcceptsWellFormedTextAndRefusesTheRest) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain", true},
        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC \xF0\x9F\x8E\xA5", true}, // euro sign, movie camera
        {"\xC3\x28", false},                     // a lead byte without its continuation
        {"\xC0\xAF", false},                     // overlong '/'
        {"\xE0\x80\xAF", false},                 // overlong '/' in three bytes
        {"\xED\xA0\x80", false},                 // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},             // past U+10FFFF
        {"\xE2\x82", false},                     // cut short at the end
        {"\xFF", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(isValidUtf8(text), valid) << text;
    }
}

TEST(ParseJsonText, AllowsSixtyFourLevelsAndNoMore) {
    // Gives depth opening brackets and as many closing ones, so nested(2) is [[]] and the
    // innermost array is empty but still counts as a level.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseJsonText(nested(64), "Body").has_value());
    EXPECT_EQ(parseJsonText(nested(65), "Body").error(),
              "Body nests arrays or objects deeper than 64 levels");
    // A depth far past the limit has to end in the same message as 65 does.
    EXPECT_EQ(parseJsonText(nested(100000), "Body").error(),
              "Body nests arrays or objects deeper than 64 levels");
    // Brackets inside strings, escaped quotes included, are text.
    EXPECT_TRUE(
        parseJsonText(R"({"a": "\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})",
                      "Body")
            .has_value());
}

TEST(ParseJsonText, NamesWhatIsWrong) {
    EXPECT_EQ(parseJsonText("{\"a\": 1e400}", "Body").error(), "Body holds a number too large to represent");
    // Positions count from one and point at the first byte that cannot continue the text: {"a":
    // takes five bytes, the space is the sixth and N the seventh.
    EXPECT_EQ(parseJsonText("{\"a\": NaN}", "Body").error(), "Body is not valid JSON (at byte 7)");
    // The lone high surrogate is noticed only at byte 14, the closing quote, where a second escape
    // would have to start.
    EXPECT_EQ(parseJsonText("{\"a\": \"\\ud800\"}", "Body").error(), "Body is not valid JSON (at byte 14)");
    EXPECT_EQ(parseJsonText("", "Body").error(), "Body is not valid JSON (at byte 1)");
}

TEST(ParseJsonText, BuildsOnlyTheMembersOfAShapeAndChecksTheRest) {
    // Shapes point to each other by address, so box and boxes must live as long as shape is used.
    const JsonShape box{{{"x", nullptr}}};
    const JsonShape boxes{{}, &box};
    const JsonShape shape{{{"name", nullptr}, {"boxes", &boxes}, {"n\u00e4me", nullptr}}};
    const std::string text =
        "\xEF\xBB\xBF " // a byte order mark
        R"({"motion": {"motion": 1}, "name" : "a b", "boxes": [{"x": 1, "y": [2]}, 3, [4]],
                                 "name": "last", "n\u00e4me": {"kept": [ true ]}})";
    // The first name gives way to the last, the escaped key matches the shape's UTF-8 one, and the
    // elements 3 and [4] stay whole because they are not objects.
    EXPECT_EQ(parseJsonText(text, "Body", shape).value(),
              Json::parse(R"({"name": "last", "boxes": [{"x": 1}, 3, [4]], "n\u00e4me": {"kept": [true]}})"));
    // The error lies inside motion, which the shape drops, yet it is still reported.
    EXPECT_EQ(parseJsonText(R"({"motion": [1,}, "name": "x"})", "Body", shape).error(),
              "Body is not valid JSON (at byte 15)");
    EXPECT_EQ(parseJsonText(R"({"motion": [1e400], "name": "x"})", "Body", shape).error(),
              "Body holds a number too large to represent");
    EXPECT_EQ(parseJsonText(R"([{"name": 1, "other": 2}])", "Body", shape).value(),
              Json::parse(R"([{"name": 1, "other": 2}])"))
        << "a value of another type than the shape's is kept whole";
}

TEST(Readers, CheckTypesAndName) {
    // The object is const, so operator[] may be used only with keys that exist; the missing one
    // goes through readMember.
    const Json body = Json::parse(R"({"whole": 4.0, "half": 4.5, "big": 18446744073709551615, "text": "t"})");
    EXPECT_EQ(readInteger(body["whole"], "whole").value(), 4);
    EXPECT_EQ(readInteger(body["half"], "half").error(), "half must be a whole number");
    // This is the largest unsigned 64-bit value, which no signed 64-bit integer holds.
    EXPECT_EQ(readInteger(body["big"], "big").error(), "big is too large");
    EXPECT_EQ(readNumber(body["text"], "text").error(), "text must be a number");
    EXPECT_EQ(readMember(body, "box", "missing", readBool).error(), "box.missing is missing");
    // A floating-point 400.0 would be dumped as 400.0, so a whole value has to be stored as an
    // integer to give this text.
    EXPECT_EQ(numberJson(400.0).dump(), "400");
    EXPECT_EQ(numberJson(-2.5).dump(), "-2.5");
}

} // namespace
} // namespace orbitcast
