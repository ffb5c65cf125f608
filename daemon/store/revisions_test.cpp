/*
 * Pins the revision format and the exact answers of both header readers. The hash is checked
 * against fixed values, while each reader runs through a table that pairs a header with its
 * expected value or refusal. Comparing whole results covers the error text as well, so rewording a
 * message in the code means changing it here.
 */
#include "store/revisions.hpp"

#include <gtest/gtest.h>

namespace orbitcast {
namespace {

TEST(Revisions, AreTheFnv1a64HashOfTheBytesInHexadecimal) {
    // The published FNV-1a 64 values: the same in every build, so a restart answers the same revisions.
    EXPECT_EQ(revisionOf(""), "cbf29ce484222325");
    // One round of the hash: 0x61 turns the low byte 0x25 into 0x44, and the multiplication then
    // makes it 0x8c, the last two digits here.
    EXPECT_EQ(revisionOf("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(revisionOf("foobar"), "85944171f73967e8");
    // A single differing byte has to give another revision.
    EXPECT_NE(revisionOf("{\"name\":\"A\"}\n"), revisionOf("{\"name\":\"B\"}\n"));
    EXPECT_EQ(entityTag("85944171f73967e8"), "\"85944171f73967e8\"");
}

TEST(IfMatch, NamesRevisionsOrNothingAndRefusesWhatIsNoStrongTag) {
    // Spelled out again rather than shared, since the constant in revisions.cpp has internal
    // linkage.
    const std::string form =
        "If-Match takes the ETag of a preset as the daemon sent it, such as "
        "\"0123456789abcdef\" with its double quotes, several of them separated by commas, "
        "or *";
    struct Case {
        std::optional<std::string> header;
        Result<RevisionCondition> read;
    };
    // An absent header and `*` both read as no condition, but an empty header is refused. `"a"
    // "b"` starts and ends with a quote, so it is the quotes inside that get it refused; `*`
    // counts only when it stands alone.
    const std::vector<Case> cases = {
        {std::nullopt, RevisionCondition()},
        {"*", RevisionCondition()},
        {" * ", RevisionCondition()},
        {"\"85944171f73967e8\"", RevisionCondition({"85944171f73967e8"})},
        {"\"a\", \"b\"", RevisionCondition({"a", "b"})},
        {"\"a\",\"b\"", RevisionCondition({"a", "b"})},
        {"85944171f73967e8", std::unexpected(form)},
        {"", std::unexpected(form)},
        {"\"\"", std::unexpected(form)},
        {"\"a\",", std::unexpected(form)},
        {"\"a\" \"b\"", std::unexpected(form)},
        {"\"a", std::unexpected(form)},
        {"*, \"a\"", std::unexpected(form)},
        {"W/\"a\"",
         std::unexpected("If-Match takes strong entity tags only, as the daemon sends them, not the "
                         "weak tag W/\"a\"")},
    };
    // The reader gets a view into the table's string, which outlives the call. The header is
    // printed on failure to tell the cases apart.
    for (const auto& [header, read] : cases) {
        EXPECT_EQ(readIfMatch(header), read) << header.value_or("(none)");
    }
}

TEST(IdempotencyKeys, AreOneTo128VisibleCharacters) {
    const std::string refusal = "Idempotency-Key must be 1 to 128 visible ASCII characters without spaces, "
                                "such as a random UUID made for the request";
    struct Case {
        std::optional<std::string> header;
        Result<std::optional<std::string>> read;
    };
    // The lengths 128 and 129 sit on either side of the limit. Padding is dropped before the
    // check, while a space inside the key is refused, as are the two non-ASCII bytes that end the
    // last case.
    const std::vector<Case> cases = {
        {std::nullopt, std::optional<std::string>()},
        {"3f2b8c1e-9d4a-4e6b-8a1c-2b3d4e5f6a7b", "3f2b8c1e-9d4a-4e6b-8a1c-2b3d4e5f6a7b"},
        {" padded ", "padded"},
        {std::string(128, 'k'), std::string(128, 'k')},
        {std::string(129, 'k'), std::unexpected(refusal)},
        {"", std::unexpected(refusal)},
        {"two words", std::unexpected(refusal)},
        {"caf\xc3\xa9", std::unexpected(refusal)},
    };
    for (const auto& [header, read] : cases) {
        EXPECT_EQ(readIdempotencyKey(header), read) << header.value_or("(none)");
    }
}

} // namespace
} // namespace orbitcast
