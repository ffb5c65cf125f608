/*
 * Turns untrusted text into JSON values and reads typed members out of them, reporting bad input
 * as a Result error that names the value. Text passes the encoding and depth checks before the
 * parser builds anything from it. The variant with a shape checks the whole text first and then
 * parses only a reduced copy. The member readers work on the parsed values and take a path, built
 * with memberPath, for their messages.
 */
#include "json/json_input.hpp"

#include <cmath>
#include <limits>

namespace orbitcast {

// A single scan that tracks only strings and brackets, without checking that brackets match. For
// {"a":[1,"]"]} it returns 2, as the quoted bracket is skipped. A result above `limit` means just
// "too deep", since the scan stops there.
std::size_t nestingDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) {
                    return deepest;
                }
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The guard on depth keeps a stray closing bracket from wrapping the unsigned count;
            // the parser reports such text.
            --depth;
        }
    }
    return deepest;
}

namespace {

// UTF-8 and depth come first: the parser would report neither in words a person can act on.
Result<void> checkEncodingAndDepth(std::string_view text, const std::string& name) {
    if (!isValidUtf8(text)) {
        return std::unexpected(name + " is not valid UTF-8 text");
    }
    // Exactly kMaxJsonDepth levels pass; the scan gives up at one more.
    if (nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
        return std::unexpected(name + " nests arrays or objects deeper than " +
                               std::to_string(kMaxJsonDepth) + " levels");
    }
    return {};
}

// The parser's exceptions end here and become errors. The general handler has to stay last,
// because the two before it catch classes derived from it. A number such as 1e999 arrives as
// out_of_range.
Result<Json> parseWithMessages(std::string_view text, const std::string& name) {
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        return std::unexpected(name + " is not valid JSON (at byte " + std::to_string(error.byte) + ")");
    } catch (const nlohmann::json::out_of_range&) {
        return std::unexpected(name + " holds a number too large to represent");
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(name + " is not valid JSON");
    }
}

} // namespace

Result<Json> parseJsonText(std::string_view text, std::string_view what) {
    const std::string name(what);
    if (auto checked = checkEncodingAndDepth(text, name); !checked) {
        return std::unexpected(checked.error());
    }
    return parseWithMessages(text, name);
}

Result<void> checkJsonText(std::string_view text, std::string_view what) {
    // One pass for the text that is fine; the slower checks below only say what is wrong.
    if (isJsonText(text, kMaxJsonDepth)) {
        return {};
    }
    const std::string name(what);
    if (auto checked = checkEncodingAndDepth(text, name); !checked) {
        return checked;
    }
    // The parser names the byte where the text goes wrong.
    auto parsed = parseWithMessages(text, name);
    // isJsonText has already refused the text, so it stays an error even if the parser accepts it.
    return std::unexpected(parsed ? name + " is not valid JSON" : parsed.error());
}

Result<Json> parseJsonText(std::string_view text, std::string_view what, const JsonShape& shape) {
    if (auto checked = checkJsonText(text, what); !checked) {
        return std::unexpected(checked.error());
    }
    // Reducing comes after the check, so a byte number in a syntax error counts in the text as
    // received, not in the shortened copy.
    return parseWithMessages(reduceJsonText(text, shape), std::string(what));
}

std::string dumpJson(const Json& value, int indent) {
    // With `replace`, invalid UTF-8 in a string is written as U+FFFD instead of throwing; `false`
    // leaves non-ASCII characters unescaped.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json numberJson(double value) {
    constexpr double wholeLimit = 9007199254740992.0; // 2^53: every whole double below is exact
    // 400.0 becomes 400 and -0.0 becomes 0, while 0.5 and 2^53 itself stay floats. The bound also
    // keeps the cast within the range of int64.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < wholeLimit) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

std::string memberPath(std::string_view parent, std::string_view key) {
    if (parent.empty()) {
        return std::string(key);
    }
    return std::string(parent) + "." + std::string(key);
}

// The pointer refers into `object` and is good only while that lives unchanged. A value that is
// not an object has no members to find, so it too yields "is missing".
Result<const Json*> requiredMember(const Json& object, std::string_view parent, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::unexpected(memberPath(parent, key) + " is missing");
    }
    return &*found;
}

const Json* optionalMember(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

Result<void> expectObject(const Json& value, std::string_view path) {
    if (!value.is_object()) {
        return std::unexpected(std::string(path) + " must be an object");
    }
    return {};
}

// Integers are accepted too, but beyond 2^53 they may be rounded to the nearest double.
Result<double> readNumber(const Json& value, std::string_view path) {
    if (!value.is_number()) {
        return std::unexpected(std::string(path) + " must be a number");
    }
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        return std::unexpected(std::string(path) + " must be a finite number");
    }
    return number;
}

Result<std::int64_t> readInteger(const Json& value, std::string_view path) {
    // is_number_integer() is also true for unsigned values, which the parser uses for non-negative
    // integers, so those are left to the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // 9223372036854775808 is refused here, where a cast would turn it negative.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::unexpected(std::string(path) + " is too large");
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 3.0 is read as 3, while 3.5 and floats from 2^53 up end in the error below.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9007199254740992.0) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::unexpected(std::string(path) + " must be a whole number");
}

Result<bool> readBool(const Json& value, std::string_view path) {
    // Nothing is converted: 1 and "true" are refused. Testing the type first matters because get()
    // throws on a mismatch.
    if (!value.is_boolean()) {
        return std::unexpected(std::string(path) + " must be true or false");
    }
    return value.get<bool>();
}

Result<std::string> readString(const Json& value, std::string_view path) {
    if (!value.is_string()) {
        return std::unexpected(std::string(path) + " must be text");
    }
    return value.get<std::string>();
}

} // namespace orbitcast
