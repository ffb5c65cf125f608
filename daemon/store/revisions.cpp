/*
 * Turns a preset's bytes into a revision and its quoted tag, and checks the request headers that
 * carry such tags or a retry key. Hashing is one path, from bytes through a 64-bit hash to
 * hexadecimal text. Header reading is the other: padding is trimmed, then the text is either taken
 * whole or refused with a message for the client. No state is kept between calls.
 */
#include "store/revisions.hpp"

#include <algorithm>
#include <array>

namespace orbitcast {

namespace {

constexpr std::string_view kIfMatchForm =
    "If-Match takes the ETag of a preset as the daemon sent it, such as \"0123456789abcdef\" with its double "
    "quotes, several of them separated by commas, or *";

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Characters an entity tag may hold between its quotes: visible ASCII but the quote itself, and bytes of
// other encodings.
bool isTagCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0x21 || (byte >= 0x23 && byte <= 0x7e) || byte >= 0x80;
}

} // namespace

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // The cast keeps a byte from 0x80 up from being sign-extended where char is signed, which
        // would flip the upper 56 bits too and make the hash depend on the platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string revisionOf(std::string_view bytes) {
    constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::uint64_t hash = fnv1a64(bytes);
    std::string text(16, '0');
    // Fills from the last digit back, lowest four bits first. The test runs before the decrement,
    // so the unsigned index stops after 0 instead of wrapping.
    for (std::size_t i = text.size(); i-- > 0; hash >>= 4) {
        text[i] = digits[hash & 0xf];
    }
    return text;
}

std::string entityTag(std::string_view revision) {
    return "\"" + std::string(revision) + "\"";
}

Result<RevisionCondition> readIfMatch(std::optional<std::string_view> header) {
    if (!header) {
        return RevisionCondition();
    }
    const std::string_view whole = trimmed(*header);
    if (whole == "*") {
        return RevisionCondition();
    }
    std::vector<std::string> revisions;
    std::string_view rest = whole;
    while (true) {
        const std::size_t comma = rest.find(',');
        // With no comma left, `comma` is npos and substr takes the whole rest.
        const std::string_view tag = trimmed(rest.substr(0, comma));
        if (tag.starts_with("W/")) {
            return std::unexpected(
                "If-Match takes strong entity tags only, as the daemon sends them, not the "
                "weak tag " +
                std::string(tag));
        }
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        const bool quoted = tag.size() >= 2 && tag.front() == '"' && tag.back() == '"';
        const std::string_view inside = quoted ? tag.substr(1, tag.size() - 2) : std::string_view();
        // all_of holds for an empty range, so `""` needs its own check.
        if (!quoted || inside.empty() || !std::ranges::all_of(inside, isTagCharacter)) {
            return std::unexpected(std::string(kIfMatchForm));
        }
        revisions.emplace_back(inside);
        if (comma == std::string_view::npos) {
            break;
        }
        // After a trailing comma the rest is empty, and the next round refuses it as unquoted.
        rest = rest.substr(comma + 1);
    }
    return RevisionCondition(std::move(revisions));
}

Result<std::optional<std::string>> readIdempotencyKey(std::optional<std::string_view> header) {
    if (!header) {
        return std::optional<std::string>();
    }
    const std::string_view key = trimmed(*header);
    // Bytes from 0x80 up fail either way: they are negative where char is signed, and above 0x7e
    // where it is not.
    const bool visible = std::ranges::all_of(key, [](char c) { return c > 0x20 && c < 0x7f; });
    if (key.empty() || key.size() > kMaxIdempotencyKeyLength || !visible) {
        return std::unexpected("Idempotency-Key must be 1 to " + std::to_string(kMaxIdempotencyKeyLength) +
                               " visible ASCII characters without spaces, such as a random UUID made for "
                               "the request");
    }
    return std::optional<std::string>(key);
}

} // namespace orbitcast
