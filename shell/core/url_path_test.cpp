#include "url_path.hpp"

#include <gtest/gtest.h>

namespace orbitcast {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(PercentDecodeLossy, DecodesEscapesAndReplacesInvalidUtf8) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    const Case cases[] = {
        {"plain/path.js", "plain/path.js"},
        {"a%20b", "a b"},
        {"favicon%2esvg", "favicon.svg"},
        {"%2F%2f", "//"},
        {"%E2%82%AC", "\xE2\x82\xAC"},    // a whole euro sign
        {"\xE2\x82\xAC", "\xE2\x82\xAC"}, // raw UTF-8 stays
        {"%zz%4%", "%zz%4%"},             // not escapes: kept as written
        {"%00", std::string(1, '\0')},
        {"%FF", kReplacement},
        {"%E2%82", kReplacement}, // one truncated sequence, one replacement
        {"%E2%82A", kReplacement + "A"},
        {"%C0%AF", kReplacement + kReplacement},                   // overlong '/' never becomes a slash
        {"%ED%A0%80", kReplacement + kReplacement + kReplacement}, // a UTF-16 surrogate
        {"%F4%90%80%80", kReplacement + kReplacement + kReplacement + kReplacement}, // above U+10FFFF
        {"%F0%9F%8E%A5", "\xF0\x9F\x8E\xA5"},
        {"%F0%9F%8E", kReplacement},
        {"a%80b", "a" + kReplacement + "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentDecodeLossy(c.encoded), c.decoded) << c.encoded;
    }
}

} // namespace
} // namespace orbitcast
