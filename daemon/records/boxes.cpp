/*
 * Converts boxes and their own borders to and from JSON, and tells parsers which members of a box
 * are used. readBox checks the id and the sign of the source itself, takes position, size and
 * crops as they come, and hands a border to readBoxBorder, which does hold its numbers to their
 * ranges. The first error ends the read. Limits on the geometry are left to a separate check,
 * because stored layouts are not held to them.
 */
#include "records/boxes.hpp"

#include "records/reading.hpp"

#include <span>

namespace orbitcast {

namespace {

// Gives the number without any range check, fractions included. The lookup yields a pointer inside
// a Result, hence the double dereference.
Result<double> readNumberMember(const Json& object, std::string_view parent, std::string_view key) {
    auto member = requiredMember(object, parent, key);
    if (!member) {
        return std::unexpected(member.error());
    }
    return readNumber(**member, memberPath(parent, key));
}

// Shared by boxBorderToJson and readBoxBorder, which keeps the keys of both directions the same.
// `enabled` is handled apart because it is a flag, not a bounded int.
constexpr std::pair<Bounded, int BoxBorder::*> kBoxBorderNumbers[] = {
    {{"outerVertical", limits::kBorderWidth}, &BoxBorder::outerVertical},
    {{"outerHorizontal", limits::kBorderWidth}, &BoxBorder::outerHorizontal},
    {{"innerLeft", limits::kBorderWidth}, &BoxBorder::innerLeft},
    {{"innerRight", limits::kBorderWidth}, &BoxBorder::innerRight},
    {{"innerTop", limits::kBorderWidth}, &BoxBorder::innerTop},
    {{"innerBottom", limits::kBorderWidth}, &BoxBorder::innerBottom},
    {{"hue", limits::kTenthsOfDegree}, &BoxBorder::hue},
    {{"saturation", limits::kTenthsOfPercent}, &BoxBorder::saturation},
    {{"luma", limits::kTenthsOfPercent}, &BoxBorder::luma},
};

// Has to name every key that readBox looks up, since boxShape presents this list as all that
// readers use of a box.
constexpr std::string_view kBoxMembers[] = {"id",      "enabled",   "source",     "x",        "y",     "size",
                                            "cropTop", "cropRight", "cropBottom", "cropLeft", "border"};

// Each name gets a null nested shape, so the members of `border` are not listed one by one.
JsonShape membersOf(std::span<const std::string_view> names) {
    JsonShape shape;
    for (const std::string_view name : names) {
        shape.members.emplace_back(name, nullptr);
    }
    return shape;
}

} // namespace

const JsonShape& boxShape() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The language makes this initialization safe when several threads call at once.
    static const JsonShape shape = membersOf(kBoxMembers);
    return shape;
}

Json boxBorderToJson(const BoxBorder& border) {
    Json json = Json::object();
    json["enabled"] = border.enabled;
    for (const auto& [bounds, field] : kBoxBorderNumbers) {
        json[std::string(bounds.key)] = border.*field;
    }
    return json;
}

Result<BoxBorder> readBoxBorder(const Json& value, std::string_view path) {
    if (auto object = expectObject(value, path); !object) {
        return std::unexpected(object.error());
    }
    BoxBorder border;
    auto enabled = readMember(value, path, "enabled", readBool);
    if (!enabled) {
        return std::unexpected(enabled.error());
    }
    border.enabled = *enabled;
    if (auto numbers = readBoundedMembers(value, path, kBoxBorderNumbers, border); !numbers) {
        return std::unexpected(numbers.error());
    }
    return border;
}

Json boxToJson(const Box& box) {
    Json json = Json::object();
    json["id"] = box.id;
    json["enabled"] = box.enabled;
    json["source"] = box.source;
    json["x"] = numberJson(box.x);
    json["y"] = numberJson(box.y);
    json["size"] = numberJson(box.size);
    json["cropTop"] = numberJson(box.cropTop);
    json["cropRight"] = numberJson(box.cropRight);
    json["cropBottom"] = numberJson(box.cropBottom);
    json["cropLeft"] = numberJson(box.cropLeft);
    // Without a border the key is left out rather than written as null, so a box on a switcher
    // without per-box borders keeps the short form.
    if (box.border) {
        json["border"] = boxBorderToJson(*box.border);
    }
    return json;
}

Result<Box> readBox(const Json& value, std::string_view path) {
    if (auto object = expectObject(value, path); !object) {
        return std::unexpected(object.error());
    }
    Box box;
    auto id = readMember(value, path, "id", readInteger);
    if (!id) {
        return std::unexpected(id.error());
    }
    // The range is checked before the narrowing to int; a value such as 4294967296 could otherwise
    // turn into 0 and pass as a valid id. The message spells out the ids, so it has to follow
    // kBoxCount. Two boxes with the same id cannot be noticed here, where only one is seen.
    if (*id < 0 || *id >= kBoxCount) {
        return std::unexpected(memberPath(path, "id") + " must be 0, 1, 2 or 3");
    }
    box.id = static_cast<int>(*id);
    auto enabled = readMember(value, path, "enabled", readBool);
    if (!enabled) {
        return std::unexpected(enabled.error());
    }
    box.enabled = *enabled;
    auto source = readMember(value, path, "source", readInteger);
    if (!source) {
        return std::unexpected(source.error());
    }
    // Only the sign is checked here, unlike the sources of the art, which must lie within
    // kSourceId.
    if (*source < 0) {
        return std::unexpected(memberPath(path, "source") + " must not be negative");
    }
    box.source = *source;
    const std::pair<const char*, double Box::*> numbers[] = {
        {"x", &Box::x},
        {"y", &Box::y},
        {"size", &Box::size},
        {"cropTop", &Box::cropTop},
        {"cropRight", &Box::cropRight},
        {"cropBottom", &Box::cropBottom},
        {"cropLeft", &Box::cropLeft},
    };
    // The members are read in table order, so with several bad numbers the error is about the
    // first one listed.
    for (const auto& [key, field] : numbers) {
        auto number = readNumberMember(value, path, key);
        if (!number) {
            return std::unexpected(number.error());
        }
        box.*field = *number;
    }
    // A missing border leaves the field empty, but one that is present and malformed fails the
    // whole box instead of being dropped.
    if (const Json* border = optionalMember(value, "border")) {
        auto read = readBoxBorder(*border, memberPath(path, "border"));
        if (!read) {
            return std::unexpected(read.error());
        }
        box.border = *read;
    }
    return box;
}

} // namespace orbitcast
