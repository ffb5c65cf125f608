/*
 * Checks, compacts and takes apart JSON as plain text, without building a tree of values. Checker
 * accepts arbitrary bytes and tests bounds as it goes. The scanning helpers endOfString,
 * endOfValue and forEachMember instead rely on the text being valid JSON and mostly index without
 * bounds checks, so text of unknown validity has to pass isJsonText before it reaches the
 * compacting, reducing or member functions. Those functions share the helpers, and the ones that
 * return string views point into the caller's text.
 */
#include "json/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace orbitcast {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the UTF-8 sequence at `at` (a lead byte of 0x80 or more), or 0 when it is not UTF-8.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    // The bytes are read as unsigned because a plain char may be signed, which would make lead
    // bytes negative.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char lead = bytes[at];
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The smallest code point that needs this length; a smaller result means that a longer form
    // than necessary was used.
    std::uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        // Reached by a continuation byte in lead position (0x80 to 0xBF) and by 0xF8 and above.
        return 0;
    }
    // This comes before the loop so that a sequence cut off by the end of the text is not read
    // past it.
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((bytes[at + k] & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 to
        // 0x20AC, which is at least 0x800 and so passes. For C0 AF it ends at 0x2F, below 0x80,
        // and is refused.
        code = (code << 6) | (bytes[at + k] & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

std::size_t startOfValue(std::string_view text) {
    // Only a mark at the very start is skipped; anywhere else outside a string it is an error.
    return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// Whether a number token stays below the largest double, as the parser requires.
bool isFiniteNumber(std::string_view token) {
    double value = 0;
    // On a range error from_chars leaves value untouched and does not tell overflow from
    // underflow, so strtod decides below: it gives infinity for 1e400 and zero or a tiny number
    // for 1e-400.
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc()) {
        return std::isfinite(value);
    }
    // Out of range is too large or too small; only too large is refused.
    return std::isfinite(std::strtod(std::string(token).c_str(), nullptr));
}

// Checks a text token by token, keeping only the kinds of the containers around the current value.
class Checker {
public:
    Checker(std::string_view text, std::size_t maxDepth)
        : text_(text), maxDepth_(maxDepth), pos_(startOfValue(text)) {}

    bool run() {
        // The stack of open containers, one '{' or '[' for each. Keeping it here instead of
        // recursing means that deep nesting costs one byte a level and no call stack.
        std::string open;
        for (;;) {
            skipSpace();
            const char c = peek();
            if (c == '{' || c == '[') {
                // Tested before looking for an empty container, so [] and {} count as levels too.
                // With maxDepth 1, [{}] fails at the brace, because one container is already open.
                if (open.size() == maxDepth_) {
                    return false;
                }
                ++pos_;
                skipSpace();
                // An empty container is complete at once and never goes on the stack. This is the
                // only place where a closer may follow an opener directly; after a comma it is
                // refused, so [1,] fails.
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++pos_;
                } else {
                    open.push_back(c);
                    // An object's value is read only after its name and colon, here for the first
                    // member and after the comma for later ones.
                    if (c == '{' && !memberName()) {
                        return false;
                    }
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // A value is complete: close the containers it completes, or go on to the next value.
            for (;;) {
                skipSpace();
                if (open.empty()) {
                    // The outermost value is complete, so only the end of the text may follow;
                    // this refuses 1 2 and [1]].
                    return pos_ == text_.size();
                }
                // Compared by position and not through peek(), so a NUL byte in the text is not
                // taken for its end.
                if (pos_ == text_.size()) {
                    return false;
                }
                const char next = text_[pos_++];
                if (next == ',') {
                    if (open.back() == '{' && !memberName()) {
                        return false;
                    }
                    // Leaves only the closing loop; the outer loop then demands a value.
                    break;
                }
                // The closer must match the innermost container, which refuses [1}.
                if (next != (open.back() == '{' ? '}' : ']')) {
                    return false;
                }
                open.pop_back();
            }
        }
    }

private:
    // Gives NUL at the end of the text. No rule outside strings accepts NUL, so callers can look
    // ahead without a bounds check and fail by themselves.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) {
            ++pos_;
        }
    }

    // Reads a quoted name and its colon and leaves pos_ just after the colon; run() skips the
    // space before the value.
    bool memberName() {
        skipSpace();
        if (peek() != '"' || !string()) {
            return false;
        }
        skipSpace();
        if (peek() != ':') {
            return false;
        }
        ++pos_;
        return true;
    }

    bool scalar() {
        switch (peek()) {
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            // Everything else lands here, the end of the text and stray punctuation included, and
            // number() refuses what does not start like a number.
            return number();
        }
    }

    bool word(std::string_view expected) {
        // substr stops at the end of the text, so a cut-off tru compares unequal. In truex the
        // word matches and run() then refuses the x.
        if (text_.substr(pos_, expected.size()) != expected) {
            return false;
        }
        pos_ += expected.size();
        return true;
    }

    bool number() {
        const std::size_t start = pos_;
        if (peek() == '-') {
            ++pos_;
        }
        // A leading zero stands alone: in 01 the token ends after the 0, and the 1 is refused by
        // run() as neither a comma nor a closer.
        if (peek() == '0') {
            ++pos_;
        } else if (isDigit(peek())) {
            skipDigits();
        } else {
            return false;
        }
        if (peek() == '.') {
            ++pos_;
            if (!isDigit(peek())) {
                return false;
            }
            skipDigits();
        }
        // Remembered because even a short token such as 1e400 can overflow once it has an
        // exponent, so those are always converted.
        bool exponent = false;
        if (peek() == 'e' || peek() == 'E') {
            exponent = true;
            ++pos_;
            if (peek() == '+' || peek() == '-') {
                ++pos_;
            }
            if (!isDigit(peek())) {
                return false;
            }
            skipDigits();
        }
        // Without an exponent a number needs over 300 digits to pass the largest double.
        return (!exponent && pos_ - start <= 300) || isFiniteNumber(text_.substr(start, pos_ - start));
    }

    void skipDigits() {
        while (isDigit(peek())) {
            ++pos_;
        }
    }

    // Starts on the opening quote and, on success, leaves pos_ after the closing one. The inner
    // loop passes over plain characters and whole UTF-8 sequences, and the part after it handles
    // the byte that stopped it.
    bool string() {
        ++pos_;
        for (;;) {
            while (pos_ < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20) {
                    break;
                }
                if (c < 0x80) {
                    ++pos_;
                } else if (const std::size_t length = utf8SequenceAt(text_, pos_)) {
                    pos_ += length;
                } else {
                    return false;
                }
            }
            if (pos_ == text_.size()) {
                return false;
            }
            const char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            // A byte that is neither quote nor backslash stopped the loop because it is a control
            // character below 0x20, which must be escaped.
            if (c != '\\' || pos_ == text_.size()) {
                return false;
            }
            switch (text_[pos_++]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                // Goes on with the outer loop, while the break for u leaves only the switch and
                // reaches the code unit below.
                continue;
            case 'u':
                break;
            default:
                return false;
            }
            const int unit = codeUnit();
            // A low surrogate may not come first, so it is refused here together with the -1 of a
            // malformed escape.
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
                return false;
            }
            // A high surrogate must be followed by an escaped low one.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (text_.substr(pos_, 2) != "\\u") {
                    return false;
                }
                pos_ += 2;
                const int low = codeUnit();
                if (low < 0xDC00 || low > 0xDFFF) {
                    return false;
                }
            }
        }
    }

    // Four hex digits after \u, or -1.
    int codeUnit() {
        if (text_.size() - pos_ < 4) {
            return -1;
        }
        int unit = 0;
        const auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, unit, 16);
        // from_chars stops at the first character that is no hex digit, so 12G4 ends too early and
        // fails the end test. It does accept a minus sign, so -123 would fill all four places and
        // needs the test of its own.
        if (error != std::errc() || end != text_.data() + pos_ + 4 || text_[pos_] == '-' ||
            text_[pos_] == '+') {
            return -1;
        }
        pos_ += 4;
        return unit;
    }

    std::string_view text_;
    std::size_t maxDepth_;
    std::size_t pos_;
};

// The end of the string token that starts at `at`; the text is JSON.
std::size_t endOfString(std::string_view text, std::size_t at) {
    // Steps over a backslash together with the character after it, so an escaped quote does not
    // end the token. For "a\"b" the index goes 1, 2, 4, 5 and the result is 6. There is no bounds
    // check: the closing quote must exist.
    std::size_t i = at + 1;
    while (text[i] != '"') {
        i += text[i] == '\\' ? 2 : 1;
    }
    return i + 1;
}

// The end of the value that starts at `at`; the text is JSON.
std::size_t endOfValue(std::string_view text, std::size_t at) {
    const char first = text[at];
    if (first == '"') {
        return endOfString(text, at);
    }
    if (first != '{' && first != '[') {
        std::size_t i = at;
        // The bounds check matters for a scalar that is the whole text, where nothing follows to
        // end it.
        while (i < text.size() && !isSpace(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']') {
            ++i;
        }
        return i;
    }
    // One counter serves both kinds of bracket, because in valid JSON they are known to match.
    int depth = 0;
    for (std::size_t i = at;;) {
        const char c = text[i];
        // Strings are skipped whole so that a bracket inside one, as in {"b": "}"}, does not
        // change the depth.
        if (c == '"') {
            i = endOfString(text, i);
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
}

// Copies strings unchanged and everything else in runs between white space, so text without spaces
// is appended in few pieces.
void appendCompactText(std::string_view text, std::string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            const std::size_t end = endOfString(text, i);
            out.append(text.substr(i, end - i));
            i = end;
        } else if (isSpace(text[i])) {
            ++i;
        } else {
            const std::size_t start = i;
            while (i < text.size() && text[i] != '"' && !isSpace(text[i])) {
                ++i;
            }
            out.append(text.substr(start, i - start));
        }
    }
}

// The text a key token (with its quotes) stands for.
std::string keyText(std::string_view token) {
    const std::string_view inner = token.substr(1, token.size() - 2);
    if (inner.find('\\') == std::string_view::npos) {
        return std::string(inner);
    }
    // Escaped keys are rare: let the parser decode them.
    const auto decoded = nlohmann::json::parse(token, nullptr, false);
    return decoded.is_string() ? decoded.get<std::string>() : std::string();
}

// Whether a key token (with its quotes) names `name`.
bool keyIs(std::string_view token, std::string_view name) {
    const std::string_view inner = token.substr(1, token.size() - 2);
    // Without a backslash the key is its own text and is compared in place; only escaped keys pay
    // for decoding and an allocation.
    if (inner.find('\\') == std::string_view::npos) {
        return inner == name;
    }
    return keyText(token) == name;
}

// Walks the members of the object at `at` (text is JSON): visit(key token, value start) returns where
// the value ends. Returns the end of the object.
template <typename Visit> std::size_t forEachMember(std::string_view text, std::size_t at, Visit visit) {
    auto skipSpace = [&](std::size_t i) {
        while (isSpace(text[i])) {
            ++i;
        }
        return i;
    };
    std::size_t i = skipSpace(at + 1);
    if (text[i] == '}') {
        return i + 1;
    }
    for (;;) {
        i = skipSpace(i);
        const std::size_t keyEnd = endOfString(text, i);
        const std::string_view key = text.substr(i, keyEnd - i);
        // The inner skip lands on the colon, the + 1 passes it and the outer skip finds the value.
        i = skipSpace(skipSpace(keyEnd) + 1);
        // The walk continues from what visit returns, so a visitor must return the true end of the
        // value even for a member it ignores.
        i = skipSpace(visit(key, i));
        // Valid JSON has only a comma or the closing brace here, so whatever is not the brace
        // counts as the comma.
        if (text[i++] == '}') {
            return i;
        }
    }
}

class Reducer {
public:
    explicit Reducer(std::string_view text) : text_(text) {}

    // Appends the value at `at` as `shape` keeps it; returns where it ends.
    std::size_t value(std::size_t at, const JsonShape* shape) {
        const char first = text_[at];
        if (shape != nullptr && first == '{' && !shape->members.empty()) {
            return object(at, *shape);
        }
        if (shape != nullptr && first == '[' && shape->elements != nullptr) {
            return array(at, *shape->elements);
        }
        const std::size_t end = endOfValue(text_, at);
        appendCompactText(text_.substr(at, end - at), out_);
        return end;
    }

    // Moves the result out, so the reducer is done after this.
    std::string take() { return std::move(out_); }

private:
    std::size_t object(std::size_t at, const JsonShape& shape) {
        out_ += '{';
        bool first = true;
        const std::size_t end = forEachMember(text_, at, [&](std::string_view key, std::size_t value) {
            // A repeated key is written each time it occurs, which leaves it to the reader of the
            // result to let the last one count.
            for (const auto& [name, memberShape] : shape.members) {
                if (keyIs(key, name)) {
                    // The comma goes before each kept member but the first, so dropped members
                    // leave no stray ones.
                    out_ += first ? "" : ",";
                    first = false;
                    // The key is copied as written, quotes and escapes included, so it needs no
                    // new escaping.
                    out_ += key;
                    out_ += ':';
                    // The parameter named value hides the method of that name, hence this->.
                    return this->value(value, memberShape);
                }
            }
            // Nothing is written for a member outside the shape, but its end is still needed to
            // continue the walk.
            return endOfValue(text_, value);
        });
        out_ += '}';
        return end;
    }

    std::size_t array(std::size_t at, const JsonShape& element) {
        out_ += '[';
        std::size_t i = at + 1;
        for (bool first = true;; first = false) {
            while (isSpace(text_[i])) {
                ++i;
            }
            if (text_[i] == ']') {
                break;
            }
            out_ += first ? "" : ",";
            // Every element is kept, so positions in the array do not shift; only the insides of
            // elements are reduced.
            i = value(i, &element);
            while (isSpace(text_[i])) {
                ++i;
            }
            if (text_[i] == ',') {
                ++i;
            }
        }
        out_ += ']';
        return i + 1;
    }

    std::string_view text_;
    std::string out_;
};

std::size_t skipLeadingSpace(std::string_view text) {
    std::size_t i = startOfValue(text);
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    // Equals text.size() when there is nothing but space, which is why callers compare before
    // looking at text[at].
    return i;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        } else if (const std::size_t length = utf8SequenceAt(text, i)) {
            i += length;
        } else {
            return false;
        }
    }
    return true;
}

bool isJsonText(std::string_view text, std::size_t maxDepth) {
    return Checker(text, maxDepth).run();
}

std::string compactJsonText(std::string text) {
    // In place: what is kept only ever moves toward the front, and a text already compact does not move.
    std::size_t kept = 0;
    auto keep = [&](std::size_t from, std::size_t to) {
        // Overlapping ranges make memmove necessary. In { "a" : 1 } the string at 2 moves to 1,
        // the colon at 6 to 4, and the kept length ends at 7. Since kept never passes from, unread
        // text is not overwritten.
        if (kept != from) {
            std::memmove(text.data() + kept, text.data() + from, to - from);
        }
        kept += to - from;
    };
    std::size_t i = startOfValue(text);
    while (i < text.size()) {
        if (text[i] == '"') {
            const std::size_t end = endOfString(text, i);
            keep(i, end);
            i = end;
        } else if (isSpace(text[i])) {
            ++i;
        } else {
            const std::size_t start = i;
            while (i < text.size() && text[i] != '"' && !isSpace(text[i])) {
                ++i;
            }
            keep(start, i);
        }
    }
    text.resize(kept);
    return text;
}

std::string reduceJsonText(std::string_view text, const JsonShape& shape) {
    Reducer reducer(text);
    reducer.value(skipLeadingSpace(text), &shape);
    return reducer.take();
}

std::optional<std::vector<std::pair<std::string, std::string_view>>>
objectMemberTexts(std::string_view text) {
    const std::size_t at = skipLeadingSpace(text);
    if (at == text.size() || text[at] != '{') {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string_view>> members;
    forEachMember(text, at, [&](std::string_view key, std::size_t value) {
        const std::size_t end = endOfValue(text, value);
        // The key is a decoded copy but the value is a view, so the caller's text must outlive the
        // result.
        members.emplace_back(keyText(key), text.substr(value, end - value));
        return end;
    });
    return members;
}

std::optional<std::vector<std::string_view>> arrayElementTexts(std::string_view text) {
    std::size_t i = skipLeadingSpace(text);
    if (i == text.size() || text[i] != '[') {
        return std::nullopt;
    }
    std::vector<std::string_view> elements;
    for (++i;;) {
        while (isSpace(text[i])) {
            ++i;
        }
        // Serves both the empty array and the end after the last element, so [] gives an empty
        // list and not nullopt.
        if (text[i] == ']') {
            return elements;
        }
        const std::size_t end = endOfValue(text, i);
        elements.push_back(text.substr(i, end - i));
        i = end;
        while (isSpace(text[i])) {
            ++i;
        }
        if (text[i] == ',') {
            ++i;
        }
    }
}

std::optional<std::string_view> memberText(std::string_view text, std::string_view key) {
    const std::size_t at = skipLeadingSpace(text);
    if (at == text.size() || text[at] != '{') {
        return std::nullopt;
    }
    std::optional<std::string_view> found;
    forEachMember(text, at, [&](std::string_view name, std::size_t value) {
        const std::size_t end = endOfValue(text, value);
        if (keyIs(name, key)) {
            // Overwritten at each match, so the walk goes through the whole object and
            // {"a":1,"a":2} gives 2.
            found = text.substr(value, end - value);
        }
        return end;
    });
    return found;
}

} // namespace orbitcast
