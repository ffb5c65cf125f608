// JSON text read without building values: checking it, making it compact, keeping only the members a
// reader needs. Building values of a large text costs far more than reading it: a 1 MiB array of 500,000
// numbers takes about 60 ms to parse into values and as long again to free, and 2 to 3 ms to check here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbitcast {

/// The members of a JSON value that a reader needs. An object keeps only the named members, each read
/// with its own shape; an array gives each element the shape of `elements`. A shape that names no member
/// and no elements keeps the value whole, and so does any shape for a value of another type.
struct JsonShape {
    std::vector<std::pair<std::string_view, const JsonShape*>> members;
    const JsonShape* elements = nullptr;
};

bool isValidUtf8(std::string_view text);

/// Whether `text` is one JSON value (RFC 8259) between white space, after an optional UTF-8 byte order
/// mark, in UTF-8, with no number too large for a double and arrays and objects nested at most
/// `maxDepth` levels: what nlohmann::json parses, within that depth.
bool isJsonText(std::string_view text, std::size_t maxDepth);

/// The text without white space between tokens and without a byte order mark; `text` must be JSON.
std::string compactJsonText(std::string text);

/// The compact text of the members that `shape` keeps; `text` must be JSON.
std::string reduceJsonText(std::string_view text, const JsonShape& shape);

/// The text of the member `key` of the object that `text` holds (the last one, when a key repeats, as a
/// parser keeps it), or nothing when there is none; `text` must be JSON.
std::optional<std::string_view> memberText(std::string_view text, std::string_view key);

/// The members of the object that `text` holds, each with its key and the text of its value, in their order
/// (a key that repeats is there each time), or nothing when it holds no object; `text` must be JSON.
std::optional<std::vector<std::pair<std::string, std::string_view>>> objectMemberTexts(std::string_view text);

/// The texts of the elements of the array that `text` holds, in their order, or nothing when it holds no
/// array; `text` must be JSON.
std::optional<std::vector<std::string_view>> arrayElementTexts(std::string_view text);

} // namespace orbitcast
