/*
 * Holds the text functions to what nlohmann::json does with the same input. Fixed tables and
 * thousands of randomly edited texts go through both, first for acceptance and then, for the valid
 * ones, by parsing what the text functions return and comparing values. The remaining tests pin
 * exact output, such as which white space and escapes survive, which a comparison of parsed values
 * would not notice.
 */
#include "json/json_text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace orbitcast {
namespace {

using nlohmann::json;

// Far above the nesting in the tables and seeds, so that the depth limit does not decide where the
// parser, called without one, is the reference.
constexpr std::size_t kAnyDepth = 1000;

TEST(IsJsonText, AcceptsWhatTheParserAccepts) {
    // Includes edges such as the unescaped byte 0x7F, which lies above the control characters that
    // must be escaped, and a surrogate pair next to an escaped NUL.
    const std::vector<std::string> valid = {
        "0",
        "-0",
        "1.5e+3",
        "-1E-3",
        "1e-400", // too small for a double is zero, not an error
        "123456789012345678901234567890",
        R"("")",
        R"("a\"b\\c\/\b\f\n\r\t")",
        R"("\u00e9\uD83C\uDFA5\u0000")",
        "\"\x7F\"",
        " [ ] ",
        "{}",
        "\t\r\n{ \"a\" : [ 1 , { } , [ ] , \"}\" ] }\n",
        "\xEF\xBB\xBF{}", // a byte order mark
        "[true,false,null]",
        "[[[[[[[[[[0]]]]]]]]]]",
        "\"caf\xC3\xA9 \xF0\x9F\x8E\xA5\"",
    };
    // The 1 followed by 400 zeros has no exponent but is longer than 300 characters, so it reaches
    // the conversion that refuses it. The lone byte order mark fails because no value follows.
    const std::vector<std::string> invalid = {
        "",
        " ",
        "01",
        "-",
        "1.",
        ".5",
        "+1",
        "1e",
        "1e+",
        "0x10",
        "NaN",
        "-Infinity",
        "tru",
        "truex",
        "[1,]",
        "[,1]",
        R"({"a":1,})",
        R"({"a" 1})",
        "{1:2}",
        R"({"a":})",
        "[1 2]",
        "[1]]",
        "[[1]",
        R"({"a":1])",
        "[1}",
        R"("abc)",
        "\"a\x01b\"",
        R"("\x")",
        R"("\u12G4")",
        R"("\u-123")",
        R"("\u+123")",
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        R"("\ud800x")",
        "1 2",
        "[1e400]",
        "-1e400",
        "1" + std::string(400, '0'),
        "\xEF\xBB\xBF",
        "{} \xEF\xBB\xBF",
        "/*c*/1",
        "'a'",
        R"({"a":1)",
        "\"\xC3\x28\"",         // a lead byte without its continuation
        "\"\xED\xA0\x80\"",     // a UTF-16 surrogate
        "\"\xF4\x90\x80\x80\"", // past U+10FFFF
        "[\xC3\xA9]",
    };
    for (const std::string& text : valid) {
        // Each table entry is first put to the parser itself, so a mistake in the table shows up
        // as such and not as a fault of the checker.
        EXPECT_TRUE(json::accept(text)) << "the table is wrong: " << text;
        EXPECT_TRUE(isJsonText(text, kAnyDepth)) << text;
    }
    for (const std::string& text : invalid) {
        EXPECT_FALSE(json::accept(text)) << "the table is wrong: " << text;
        EXPECT_FALSE(isJsonText(text, kAnyDepth)) << text;
    }
}

TEST(IsJsonText, CountsEveryLevelOfNestingEmptyOnesToo) {
    EXPECT_TRUE(isJsonText("[{}]", 2));
    EXPECT_FALSE(isJsonText("[{}]", 1));
    EXPECT_FALSE(isJsonText("[[]]", 1));
    // Siblings share a level: [1] and the object in b both sit at level two, and brackets in a
    // string add none. In the next text [2] is a third level.
    EXPECT_TRUE(isJsonText(R"({"a": [1], "b": {"c": "[[["}})", 2));
    EXPECT_FALSE(isJsonText(R"({"a": [1], "b": {"c": [2]}})", 2));
}

TEST(JsonText, AgreesWithTheParserOnManyMutatedTexts) {
    const std::vector<std::string> seeds = {
        R"({"a": [1, -2.5e3, "x\"y", {"b": null}], "c": true})",
        R"([0, {}, [], "\u00e9\ud83c\udfa5", false, 1E-2])",
    };
    const std::string alphabet = "[]{}\",:0123456789-+.eEtrufalsn\\u /x";
    const JsonShape shape{{{"a", nullptr}, {"c", nullptr}}};
    // The fixed seed, with the raw output of mt19937 reduced by modulo, gives the same texts on
    // each run, so a failure can be repeated.
    std::mt19937 random(7);
    int accepted = 0;
    for (int i = 0; i < 40000; ++i) {
        std::string text = seeds[i % seeds.size()];
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            // May equal the length, which insert takes as appending; the other two edits clamp it
            // to the last character. Three edits at most cannot empty a seed, so size() - 1 does
            // not wrap.
            const std::size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                text.erase(std::min(at, text.size() - 1), 1);
                break;
            default:
                text[std::min(at, text.size() - 1)] = c;
            }
        }
        const bool parses = json::accept(text);
        // An assertion stops the whole test at the first disagreement and prints the text that
        // caused it.
        ASSERT_EQ(isJsonText(text, kAnyDepth), parses) << text;
        if (!parses) {
            continue;
        }
        // What is read of a valid text matches the parser's values.
        ++accepted;
        const json parsed = json::parse(text);
        ASSERT_EQ(json::parse(compactJsonText(text)), parsed) << text;
        // The expected reduction: an object keeps only a and c, while any other value stays whole,
        // since the shape names no elements.
        json kept = parsed;
        if (parsed.is_object()) {
            kept = json::object();
            for (const char* key : {"a", "c"}) {
                if (parsed.contains(key)) {
                    kept[key] = parsed[key];
                }
            }
            // Compared by presence first, so that an absent member and one holding null are told
            // apart.
            const auto member = memberText(text, "a");
            ASSERT_EQ(member.has_value(), parsed.contains("a")) << text;
            if (member) {
                ASSERT_EQ(json::parse(*member), parsed["a"]) << text;
            }
        }
        ASSERT_EQ(json::parse(reduceJsonText(text, shape)), kept) << text;
        // Members and elements taken apart give the value back, the last of a repeated key counting.
        const auto members = objectMemberTexts(text);
        const auto elements = arrayElementTexts(text);
        ASSERT_EQ(members.has_value(), parsed.is_object()) << text;
        ASSERT_EQ(elements.has_value(), parsed.is_array()) << text;
        json rebuilt = parsed.is_object() ? json::object() : json::array();
        for (const auto& [key, value] : members.value_or(decltype(members)::value_type{})) {
            // Assigning by key lets a later duplicate replace an earlier one, as the parser does.
            rebuilt[key] = json::parse(value);
        }
        for (const std::string_view element : elements.value_or(std::vector<std::string_view>{})) {
            rebuilt.push_back(json::parse(element));
        }
        // A scalar gives neither members nor elements, and rebuilt would then be an empty array,
        // so there is nothing to compare.
        if (members || elements) {
            ASSERT_EQ(rebuilt, parsed) << text;
        }
    }
    // Guards against a loop that proves little because nearly all edits broke the text.
    EXPECT_GT(accepted, 1000) << "the mutations should leave many texts valid";
}

TEST(CompactJsonText, DropsWhiteSpaceOutsideStringsOnly) {
    EXPECT_EQ(compactJsonText("\xEF\xBB\xBF { \"a b\" : [ 1 ,\n\t\"x \\\" y\" , { } ] }\r\n"),
              R"({"a b":[1,"x \" y",{}]})");
    // The two backslashes must be passed as one escape; otherwise the second would seem to escape
    // the closing quote.
    EXPECT_EQ(compactJsonText(R"("\\")"), R"("\\")");
    // Already compact, so the text should come back unchanged, the space inside the string
    // included.
    EXPECT_EQ(compactJsonText(R"([1,{"a":"b c"}])"), R"([1,{"a":"b c"}])");
}

TEST(ReduceJsonText, KeepsTheMembersOfTheShape) {
    const JsonShape point{{{"x", nullptr}, {"y", nullptr}}};
    // The empty member list with an element shape describes an array whose elements are each
    // reduced to x and y.
    const JsonShape points{{}, &point};
    const JsonShape shape{{{"points", &points}, {"name", nullptr}}};
    // Object members are dropped but array elements are not: the 5 stays and { } becomes {}. The
    // escaped key matches points and is still written with its escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"( { "name" : "a" , "other" : [1, {"name": 2}] } )", R"({"name":"a"})"},
        {R"({"points": [ {"x": 1, "z": 3, "y": 2}, 5, { } ], "name": [ 1 ]})",
         R"({"points":[{"x":1,"y":2},5,{}],"name":[1]})"},
        {R"({"points": [ ]})", R"({"points":[]})"},
        {R"({"points": {"x": 1}})", R"({"points":{"x":1}})"}, // not a list: kept for the reader to refuse
        {R"({"p\u006fints": [{"x": 1}]})", R"({"p\u006fints":[{"x":1}]})"},
        {R"([1, 2])", R"([1,2])"},
        {R"({ })", R"({})"},
    };
    for (const auto& [text, reduced] : cases) {
        EXPECT_EQ(reduceJsonText(text, shape), reduced) << text;
    }
}

TEST(ObjectMemberTexts, NameEachMemberAsItsKeyReadsAndKeepTheirTexts) {
    using Members = std::vector<std::pair<std::string, std::string_view>>;
    // Keys come back decoded while values keep their inner white space, and the quoted brace does
    // not end its object. The views point into string literals, which outlive the comparison.
    EXPECT_EQ(objectMemberTexts(" {\n \"pre\\u0073ets\" : [ 1 , 2 ] , \"a\":{\"b\": \"}\"}, \"a\": null } "),
              (Members{{"presets", "[ 1 , 2 ]"}, {"a", R"({"b": "}"})"}, {"a", "null"}}));
    // The comma inside "x,y" must not split the element.
    EXPECT_EQ(arrayElementTexts(R"([ {"a": [1]} , "x,y" ,3 ])"),
              (std::vector<std::string_view>{R"({"a": [1]})", R"("x,y")", "3"}));
    EXPECT_EQ(objectMemberTexts("[1]"), std::nullopt);
    EXPECT_EQ(arrayElementTexts("{}"), std::nullopt);
}

TEST(MemberText, IsTheLastTopLevelMemberOfThatName) {
    // The motion inside box is nested and does not count; the escaped spelling decodes to the same
    // name and, being later, wins over 1.
    const std::string text = R"({"motion": 1, "box": {"motion": 2}, "m\u006ftion" : [ 3 ] , "x": 4})";
    EXPECT_EQ(memberText(text, "motion"), "[ 3 ]");
    EXPECT_EQ(memberText(text, "x"), "4");
    EXPECT_EQ(memberText(text, "y"), std::nullopt);
    // The string is an array element here and not a key, so there is no member to find.
    EXPECT_EQ(memberText(R"(["motion", 1])", "motion"), std::nullopt);
    EXPECT_EQ(memberText("{}", "motion"), std::nullopt);
}

} // namespace
} // namespace orbitcast
