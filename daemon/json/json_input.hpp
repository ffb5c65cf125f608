// Reading JSON from outside (request bodies, stored files) with messages a person can act on.
#pragma once

#include "json/json_text.hpp"
#include "json/result.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orbitcast {

using Json = nlohmann::ordered_json;

inline constexpr std::size_t kMaxJsonDepth = 64;

/// Depth of the deepest array or object in a JSON text, not counting brackets inside strings; counting
/// stops once the depth passes `limit`.
std::size_t nestingDepth(std::string_view text, std::size_t limit);

/// Parses text that must be UTF-8 JSON nested at most kMaxJsonDepth levels; `what` names the text in
/// messages ("Request body").
Result<Json> parseJsonText(std::string_view text, std::string_view what);

/// Checks what parseJsonText checks without building values, which is many times faster for large texts.
Result<void> checkJsonText(std::string_view text, std::string_view what);

/// The same as parseJsonText, keeping only the members that `shape` names: the others are checked, not built.
Result<Json> parseJsonText(std::string_view text, std::string_view what, const JsonShape& shape);

/// Compact (indent -1) or indented text of a value; never throws on strings.
std::string dumpJson(const Json& value, int indent = -1);

/// A whole number as a JSON integer, anything else as a JSON float, so files read 400 rather than 400.0.
Json numberJson(double value);

// Readers of members. Paths name the value in messages: "superSource.boxes[2].x".
std::string memberPath(std::string_view parent, std::string_view key);
/// The member, or an error when it is absent or null.
Result<const Json*> requiredMember(const Json& object, std::string_view parent, std::string_view key);
/// The member, or nullptr when it is absent or null.
const Json* optionalMember(const Json& object, std::string_view key);
Result<void> expectObject(const Json& value, std::string_view path);
Result<double> readNumber(const Json& value, std::string_view path);
Result<std::int64_t> readInteger(const Json& value, std::string_view path);
Result<bool> readBool(const Json& value, std::string_view path);
Result<std::string> readString(const Json& value, std::string_view path);

/// A required member read with one of the readers: readMember(body, "", "name", readString).
template <typename T>
Result<T> readMember(const Json& object, std::string_view parent, std::string_view key,
                     Result<T> (*reader)(const Json&, std::string_view)) {
    auto member = requiredMember(object, parent, key);
    if (!member) {
        return std::unexpected(member.error());
    }
    return reader(**member, memberPath(parent, key));
}

} // namespace orbitcast
