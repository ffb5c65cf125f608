/*
 * Turns a JSON layout into a Layout and back, and holds one to the switcher's limits as a separate
 * step. Reading stops at the first problem and returns a message that names the path of the member
 * at fault. It does not compare the boxes with the switcher's limits, so code that takes in new
 * values has to call checkSwitcherLimits on the result as well. The shape names the members that
 * the reader looks up, so the two have to change together.
 */
#include "records/layouts.hpp"

#include "records/reading.hpp"

#include <array>

namespace orbitcast {

namespace {

// The numbers of a box that a switcher holds within its limits; the source has a message of its own.
struct BoxLimit {
    std::string_view key;
    // A pointer to member, so that one loop can fetch each of these numbers from a box: a new
    // limit needs only a new row in the table.
    double Box::*field;
    limits::Range range;
};

constexpr BoxLimit kBoxLimits[] = {
    {"x", &Box::x, limits::kBoxX},
    {"y", &Box::y, limits::kBoxY},
    {"size", &Box::size, limits::kBoxSize},
    {"cropTop", &Box::cropTop, limits::kCropTopBottom},
    {"cropRight", &Box::cropRight, limits::kCropLeftRight},
    {"cropBottom", &Box::cropBottom, limits::kCropTopBottom},
    {"cropLeft", &Box::cropLeft, limits::kCropLeftRight},
};

} // namespace

const JsonShape& layoutShape() {
    // No named members, only a shape for the elements, since boxes is a list. It is static because
    // the outer shape keeps its address.
    static const JsonShape boxes{{}, &boxShape()};
    static const JsonShape shape{{{"id", nullptr}, {"boxes", &boxes}, {"art", nullptr}, {"border", nullptr}}};
    return shape;
}

Result<Layout> readLayout(const Json& value, std::string_view path) {
    if (auto object = expectObject(value, path); !object) {
        return std::unexpected(object.error());
    }
    Layout layout;
    auto id = readMember(value, path, "id", readInteger);
    if (!id) {
        return std::unexpected(id.error());
    }
    layout.id = *id;
    auto boxes = requiredMember(value, path, "boxes");
    if (!boxes) {
        return std::unexpected(boxes.error());
    }
    const std::string boxesPath = memberPath(path, "boxes");
    if (!(*boxes)->is_array() || (*boxes)->empty() || (*boxes)->size() > kBoxCount) {
        return std::unexpected(boxesPath + " must be a list of one to four boxes");
    }
    // Indexed by box id, so it relies on readBox giving ids below kBoxCount. With the ids 0, 2, 0
    // the third box finds seen[0] already set and is refused.
    std::array<bool, kBoxCount> seen{};
    for (std::size_t i = 0; i < (*boxes)->size(); ++i) {
        auto box = readBox((**boxes)[i], indexPath(boxesPath, i));
        if (!box) {
            return std::unexpected(box.error());
        }
        if (seen[box->id]) {
            return std::unexpected(boxesPath + " holds box " + std::to_string(box->id) + " twice");
        }
        seen[box->id] = true;
        layout.boxes.push_back(*box);
    }
    // An absent art or border leaves its optional empty, and layoutToJson then writes no such
    // member, so absence survives a round trip.
    if (const Json* art = optionalMember(value, "art")) {
        auto read = readArt(*art, memberPath(path, "art"));
        if (!read) {
            return std::unexpected(read.error());
        }
        layout.art = *read;
    }
    if (const Json* border = optionalMember(value, "border")) {
        auto read = readBorder(*border, memberPath(path, "border"));
        if (!read) {
            return std::unexpected(read.error());
        }
        layout.border = *read;
    }
    return layout;
}

Json layoutToJson(const Layout& layout) {
    Json boxes = Json::array();
    for (const Box& box : layout.boxes) {
        boxes.push_back(boxToJson(box));
    }
    Json json = Json::object();
    json["id"] = layout.id;
    json["boxes"] = std::move(boxes);
    if (layout.art) {
        json["art"] = artToJson(*layout.art);
    }
    if (layout.border) {
        json["border"] = borderToJson(*layout.border);
    }
    return json;
}

// Goes through the boxes in list order, source first and then the rows of kBoxLimits, so a bad
// size in the first box is reported before a bad source in the second. The path carries the
// position in the list, not the box's id.
Result<void> checkSwitcherLimits(const Layout& layout, std::string_view path) {
    const std::string boxesPath = memberPath(path, "boxes");
    for (std::size_t i = 0; i < layout.boxes.size(); ++i) {
        const Box& box = layout.boxes[i];
        const std::string boxPath = indexPath(boxesPath, i);
        // A switcher holds a source id in 16 bits: a larger one would be shown as another source.
        if (!limits::kSourceId.holds(static_cast<double>(box.source))) {
            return std::unexpected(memberPath(boxPath, "source") +
                                   " must be a source id the switcher can show, " +
                                   rangeText(limits::kSourceId));
        }
        for (const auto& [key, field, range] : kBoxLimits) {
            if (auto checked = checkWithin(box.*field, memberPath(boxPath, key), range); !checked) {
                return checked;
            }
        }
    }
    return {};
}

// Places each box by its id, not by its position in the list. readLayout has refused repeated ids;
// in a layout built another way the later box would win.
BoxesById boxesById(const Layout& layout) {
    BoxesById byId;
    for (const Box& box : layout.boxes) {
        byId[box.id] = box;
    }
    return byId;
}

} // namespace orbitcast
