/*
 * Turns presets and layouts into JSON and back, and checks motion plans; the first problem found
 * is returned as an error message. Layouts become typed values, whereas a motion plan is checked
 * and then kept as text. A request goes through readPresetContent, makePresetRecord and
 * presetRecordText, which puts the plan into the dumped record; a stored record comes back through
 * readStoredRecord. Tables of keys and fields drive much of the reading and writing, and some of
 * the JSON shapes are made from them, so a new member may have to be added in more than one place.
 */
#include "records.hpp"

#include "protocol/limits.hpp"

#include <cstdio>
#include <ctime>
#include <random>
#include <span>

namespace orbitcast {

namespace {

// indexPath("boxes", 2) gives boxes[2], so an error inside a list tells which element it is about,
// counted from 0.
std::string indexPath(std::string_view path, std::size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

// A missing member and one that is no number both come back as errors. In `**member` the first
// star opens the Result and the second follows the pointer it holds.
Result<double> readNumberMember(const Json& object, std::string_view parent, std::string_view key) {
    auto member = requiredMember(object, parent, key);
    if (!member) {
        return std::unexpected(member.error());
    }
    return readNumber(**member, memberPath(parent, key));
}

// An absent member passes and `check` is not called. The check is a plain function pointer so that
// the tables below can pair keys with checks.
Result<void> checkOptional(const Json& object, std::string_view parent, std::string_view key,
                           Result<void> (*check)(const Json&, std::string_view)) {
    const Json* member = optionalMember(object, key);
    if (member == nullptr) {
        return {};
    }
    return check(*member, memberPath(parent, key));
}

std::string rangeText(const limits::Range& range) {
    return "from " + std::to_string(range.low) + " to " + std::to_string(range.high);
}

// A number within the range; fractions are fine, the switcher gets it rounded.
Result<void> checkWithin(double number, std::string_view path, const limits::Range& range) {
    if (!range.holds(number)) {
        return std::unexpected(std::string(path) + " must be " + rangeText(range));
    }
    return {};
}

// Serves a plan's masterDurationMs as well as the delayMs and durationMs of its entries, so one
// limit holds for all three.
Result<void> checkDuration(const Json& value, std::string_view path) {
    auto number = readNumber(value, path);
    if (!number) {
        return std::unexpected(number.error());
    }
    return checkWithin(*number, path, limits::kDurationMs);
}

// This check and the next two reduce a reader's result to pass or fail, so that readers of
// different types fit the one signature of `Check` and can share a table.
Result<void> checkNumber(const Json& value, std::string_view path) {
    auto number = readNumber(value, path);
    return number ? Result<void>{} : std::unexpected(number.error());
}

Result<void> checkString(const Json& value, std::string_view path) {
    auto text = readString(value, path);
    return text ? Result<void>{} : std::unexpected(text.error());
}

Result<void> checkBool(const Json& value, std::string_view path) {
    auto flag = readBool(value, path);
    return flag ? Result<void>{} : std::unexpected(flag.error());
}

// A whole number member within its range.
struct Bounded {
    std::string_view key;
    limits::Range range;
};

Result<int> readBounded(const Json& object, std::string_view parent, const Bounded& bounds) {
    auto number = readMember(object, parent, bounds.key, readInteger);
    if (!number) {
        return std::unexpected(number.error());
    }
    // Compared before the cast to int: 4294967297 cast to a 32-bit int would become 1 and could
    // slip into the range. The range itself has to fit into an int for the cast to keep the value.
    if (*number < bounds.range.low || *number > bounds.range.high) {
        return std::unexpected(memberPath(parent, bounds.key) + " must be a whole number " +
                               rangeText(bounds.range));
    }
    return static_cast<int>(*number);
}

// Reads the bounded whole numbers of a table into a value; the first member out of range is the error.
template <typename T, std::size_t N>
Result<void> readBoundedMembers(const Json& object, std::string_view path,
                                const std::pair<Bounded, int T::*> (&members)[N], T& into) {
    // On an error the fields of earlier rows are already written, so the caller has to drop
    // `into`, as the readers below do by returning the error instead.
    for (const auto& [bounds, field] : members) {
        auto number = readBounded(object, path, bounds);
        if (!number) {
            return std::unexpected(number.error());
        }
        into.*field = *number;
    }
    return {};
}

// Reads one of `names` into its index.
template <std::size_t N>
Result<std::size_t> readChoice(const Json& object, std::string_view parent, std::string_view key,
                               const std::string_view (&names)[N]) {
    auto text = readMember(object, parent, key, readString);
    if (!text) {
        return std::unexpected(text.error());
    }
    // Built up while searching and used only when no name matches. For kBevels it ends as "none",
    // "in-out", "in" or "out": nothing before the first, " or " before the last, commas between
    // the others.
    std::string list;
    for (std::size_t i = 0; i < N; ++i) {
        if (*text == names[i]) {
            return i;
        }
        list += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + "\"" + std::string(names[i]) + "\"";
    }
    return std::unexpected(memberPath(parent, key) + " must be " + list);
}

// readChoice returns the index of a name and artToJson looks the name up by the enum's value, so
// these have to stand in the order of ArtPlacement's values, from 0. Swapping them would read
// "background" as the other placement.
constexpr std::string_view kPlacements[] = {"background", "foreground"};
// The same rule ties these names to Bevel: "in" is read as index 2 and written for the enumerator
// whose value is 2.
constexpr std::string_view kBevels[] = {"none", "in-out", "in", "out"};

// Only readArt goes through this table. artToJson writes clip and gain by hand, so a new row needs
// a line there as well.
constexpr std::pair<Bounded, int Art::*> kArtNumbers[] = {
    {{"clip", limits::kTenthsOfPercent}, &Art::clip},
    {{"gain", limits::kTenthsOfPercent}, &Art::gain},
};

// Used by both readBorder and borderToJson, so a row added here is read and written without
// further code. It also becomes a required member, which records stored earlier would lack.
constexpr std::pair<Bounded, int Border::*> kBorderNumbers[] = {
    {{"outerWidth", limits::kBorderWidth}, &Border::outerWidth},
    {{"innerWidth", limits::kBorderWidth}, &Border::innerWidth},
    {{"outerSoftness", limits::kSoftness}, &Border::outerSoftness},
    {{"innerSoftness", limits::kSoftness}, &Border::innerSoftness},
    {{"bevelSoftness", limits::kSoftness}, &Border::bevelSoftness},
    {{"bevelPosition", limits::kSoftness}, &Border::bevelPosition},
    {{"hue", limits::kTenthsOfDegree}, &Border::hue},
    {{"saturation", limits::kTenthsOfPercent}, &Border::saturation},
    {{"luma", limits::kTenthsOfPercent}, &Border::luma},
    {{"lightSourceDirection", limits::kTenthsOfDegree}, &Border::lightSourceDirection},
    {{"lightSourceAltitude", limits::kLightAltitude}, &Border::lightSourceAltitude},
};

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

// Stricter than readBox, which refuses negative sources and leaves the upper end to
// checkSwitcherLimits. Art with a source out of range therefore already fails in readLayout, for
// stored records as well as for requests.
Result<std::int64_t> readSourceMember(const Json& object, std::string_view parent, std::string_view key) {
    auto source = readMember(object, parent, key, readInteger);
    if (!source) {
        return std::unexpected(source.error());
    }
    if (*source < limits::kSourceId.low || *source > limits::kSourceId.high) {
        return std::unexpected(memberPath(parent, key) + " must be a source id " +
                               rangeText(limits::kSourceId));
    }
    return *source;
}

// The numbers of a box that a switcher holds within its limits; the source has a message of its own.
struct BoxLimit {
    std::string_view key;
    double Box::*field;
    limits::Range range;
};

// Applied by checkSwitcherLimits alone; readBox takes the same seven numbers without a range. Top
// and bottom crops share one limit, left and right crops another.
constexpr BoxLimit kBoxLimits[] = {
    {"x", &Box::x, limits::kBoxX},
    {"y", &Box::y, limits::kBoxY},
    {"size", &Box::size, limits::kBoxSize},
    {"cropTop", &Box::cropTop, limits::kCropTopBottom},
    {"cropRight", &Box::cropRight, limits::kCropLeftRight},
    {"cropBottom", &Box::cropBottom, limits::kCropTopBottom},
    {"cropLeft", &Box::cropLeft, limits::kCropLeftRight},
};

// Reads the whole box and drops the value, as a motion plan needs only the verdict. The `entry`,
// `live` and `exit` boxes thus have to be complete boxes, but they are not held to kBoxLimits.
Result<void> checkBox(const Json& value, std::string_view path) {
    auto box = readBox(value, path);
    return box ? Result<void>{} : std::unexpected(box.error());
}

using Check = Result<void> (*)(const Json&, std::string_view);

// The members that have a meaning, with their checks; the shapes of reads are made from the same tables.
constexpr std::pair<std::string_view, Check> kCropAspectMembers[] = {
    {"width", &checkNumber},
    {"height", &checkNumber},
    {"linked", &checkBool},
};

// Has to name the members that readBox reads and boxToJson writes, because boxShape is made from
// this list and not from those functions.
constexpr std::string_view kBoxMembers[] = {"id",      "enabled",   "source",     "x",        "y",     "size",
                                            "cropTop", "cropRight", "cropBottom", "cropLeft", "border"};

// No member is required, so an empty object passes; a member that is there must have the right
// type.
Result<void> checkCropAspect(const Json& value, std::string_view path) {
    if (auto object = expectObject(value, path); !object) {
        return object;
    }
    for (const auto& [key, check] : kCropAspectMembers) {
        if (auto checked = checkOptional(value, path, key, check); !checked) {
            return checked;
        }
    }
    return {};
}

// One table with two uses: checkMotionEntry runs the checks, and motionEntryShape compares the
// check pointers to find the members that have a nested shape. Easing, transition and behaviour
// names are checked to be strings, not compared with a list of known names.
constexpr std::pair<std::string_view, Check> kMotionEntryMembers[] = {
    {"entry", &checkBox},
    {"live", &checkBox},
    {"exit", &checkBox},
    {"delayMs", &checkDuration},
    {"durationMs", &checkDuration},
    {"easing", &checkString},
    {"sourceTransition", &checkString},
    {"cutPoint", &checkNumber},
    {"entryBehavior", &checkString},
    {"exitBehavior", &checkString},
    {"entryScaleFromZero", &checkBool},
    {"exitScaleToZero", &checkBool},
    {"cropAspect", &checkCropAspect},
};

Result<void> checkMotionEntry(const Json& entry, std::string_view path) {
    if (auto object = expectObject(entry, path); !object) {
        return object;
    }
    // The loop below lets missing members pass, so the presence of `live`, the one required
    // member, needs this step of its own. What `live` holds is checked in the loop with the rest.
    auto live = requiredMember(entry, path, "live");
    if (!live) {
        return std::unexpected(live.error());
    }
    for (const auto& [key, check] : kMotionEntryMembers) {
        if (auto checked = checkOptional(entry, path, key, check); !checked) {
            return checked;
        }
    }
    return {};
}

// The null beside each name says that the member has no shape of its own.
JsonShape membersOf(std::span<const std::string_view> names) {
    JsonShape shape;
    for (const std::string_view name : names) {
        shape.members.emplace_back(name, nullptr);
    }
    return shape;
}

// The static is made once, on the first call, and then keeps its address, which matters because
// other shapes hold pointers to it.
const JsonShape& boxShape() {
    static const JsonShape shape = membersOf(kBoxMembers);
    return shape;
}

const JsonShape& motionEntryShape() {
    static const JsonShape shape = [] {
        // Static inside the lambda because `entry` keeps its address after the lambda has
        // returned; with a plain local that pointer would dangle.
        static const JsonShape cropAspect = [] {
            JsonShape members;
            for (const auto& [key, check] : kCropAspectMembers) {
                members.members.emplace_back(key, nullptr);
            }
            return members;
        }();
        JsonShape entry;
        for (const auto& [key, check] : kMotionEntryMembers) {
            // The check tells the kind of member: `live` has checkBox and gets the box shape,
            // `cropAspect` gets its own, and `delayMs` with checkDuration gets none. A new check
            // for a nested object needs a branch here too, or its member is listed without a
            // shape.
            const JsonShape* member = check == &checkBox          ? &boxShape()
                                      : check == &checkCropAspect ? &cropAspect
                                                                  : nullptr;
            entry.members.emplace_back(key, member);
        }
        return entry;
    }();
    return shape;
}

// The two shapes differ in `motion` alone. The record starts as a copy of the summary, so a member
// added to the summary reaches both.
const JsonShape& storedShape(bool withMotion) {
    static const JsonShape summary{{{"id", nullptr},
                                    {"name", nullptr},
                                    {"createdAt", nullptr},
                                    {"source", nullptr},
                                    {"superSource", &layoutShape()}}};
    static const JsonShape record = [] {
        JsonShape shape = summary;
        shape.members.emplace_back("motion", &motionPlanShape());
        return shape;
    }();
    return withMotion ? record : summary;
}

} // namespace

// The first part of a JsonShape names the members of an object, the second gives the shape of a
// list's elements, here of each box. `art` and `border` are listed without a shape of their own.
const JsonShape& layoutShape() {
    static const JsonShape boxes{{}, &boxShape()};
    static const JsonShape shape{{{"id", nullptr}, {"boxes", &boxes}, {"art", nullptr}, {"border", nullptr}}};
    return shape;
}

Json artToJson(const Art& art) {
    Json json = Json::object();
    json["fillSource"] = art.fillSource;
    json["cutSource"] = art.cutSource;
    // The enum's value is the index into kPlacements, so it must be 0 or 1; nothing checks it
    // here.
    json["placement"] = std::string(kPlacements[static_cast<std::size_t>(art.placement)]);
    json["preMultiplied"] = art.preMultiplied;
    json["clip"] = art.clip;
    json["gain"] = art.gain;
    json["invertKey"] = art.invertKey;
    return json;
}

// Art may be absent from a layout, but once it is there each of its members is required, as none
// has a fallback here.
Result<Art> readArt(const Json& value, std::string_view path) {
    if (auto object = expectObject(value, path); !object) {
        return std::unexpected(object.error());
    }
    Art art;
    // The sources and the flags need a loop each, because the pairs in a braced list must have one
    // type: the sources are 64-bit integers, the flags are bools.
    for (const auto& [key, field] :
         {std::pair{"fillSource", &Art::fillSource}, std::pair{"cutSource", &Art::cutSource}}) {
        auto source = readSourceMember(value, path, key);
        if (!source) {
            return std::unexpected(source.error());
        }
        art.*field = *source;
    }
    auto placement = readChoice(value, path, "placement", kPlacements);
    if (!placement) {
        return std::unexpected(placement.error());
    }
    art.placement = static_cast<ArtPlacement>(*placement);
    for (const auto& [key, field] :
         {std::pair{"preMultiplied", &Art::preMultiplied}, std::pair{"invertKey", &Art::invertKey}}) {
        auto flag = readMember(value, path, key, readBool);
        if (!flag) {
            return std::unexpected(flag.error());
        }
        art.*field = *flag;
    }
    if (auto numbers = readBoundedMembers(value, path, kArtNumbers, art); !numbers) {
        return std::unexpected(numbers.error());
    }
    return art;
}

// Uses the keys that readBorder asks for, so the result can be read back as long as the numbers
// lie within the table's ranges.
Json borderToJson(const Border& border) {
    Json json = Json::object();
    json["enabled"] = border.enabled;
    json["bevel"] = std::string(kBevels[static_cast<std::size_t>(border.bevel)]);
    for (const auto& [bounds, field] : kBorderNumbers) {
        json[std::string(bounds.key)] = border.*field;
    }
    return json;
}

// The three steps fill one local value, which leaves the function only when all of them succeed;
// an error drops it half filled.
Result<Border> readBorder(const Json& value, std::string_view path) {
    if (auto object = expectObject(value, path); !object) {
        return std::unexpected(object.error());
    }
    Border border;
    auto enabled = readMember(value, path, "enabled", readBool);
    if (!enabled) {
        return std::unexpected(enabled.error());
    }
    border.enabled = *enabled;
    auto bevel = readChoice(value, path, "bevel", kBevels);
    if (!bevel) {
        return std::unexpected(bevel.error());
    }
    border.bevel = static_cast<Bevel>(*bevel);
    if (auto numbers = readBoundedMembers(value, path, kBorderNumbers, border); !numbers) {
        return std::unexpected(numbers.error());
    }
    return border;
}

// As with borderToJson, the numbers come from the table that the reader uses, so keys and fields
// cannot drift apart between writing and reading.
Json boxBorderToJson(const BoxBorder& border) {
    Json json = Json::object();
    json["enabled"] = border.enabled;
    for (const auto& [bounds, field] : kBoxBorderNumbers) {
        json[std::string(bounds.key)] = border.*field;
    }
    return json;
}

// Works like readBorder with a table of its own, but a box's border has no bevel to choose.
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

// `boxes` is a list here as in a layout, but its elements are motion entries, which in turn hold
// boxes under `entry`, `live` and `exit`.
const JsonShape& motionPlanShape() {
    static const JsonShape boxes{{}, &motionEntryShape()};
    static const JsonShape shape{{{"masterDurationMs", nullptr}, {"boxes", &boxes}}};
    return shape;
}

// Leaves out `motion`, which readStoredRecord does not look at.
const JsonShape& storedSummaryShape() {
    return storedShape(false);
}

const JsonShape& storedRecordShape() {
    return storedShape(true);
}

// The border is left out when the box has none, and readBox turns a missing border back into an
// empty optional.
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
    if (box.border) {
        json["border"] = boxBorderToJson(*box.border);
    }
    return json;
}

// Checks form and type, not whether a switcher can hold the measures: x, y, size and crops may be
// any number here. Layouts from a request go through checkSwitcherLimits as well; boxes in stored
// records and motion plans do not.
Result<Box> readBox(const Json& value, std::string_view path) {
    if (auto object = expectObject(value, path); !object) {
        return std::unexpected(object.error());
    }
    Box box;
    auto id = readMember(value, path, "id", readInteger);
    if (!id) {
        return std::unexpected(id.error());
    }
    // The id is used as an index later, by `seen` in readLayout and by boxesById, so it must be in
    // range before a box leaves this function. The message spells out the ids by hand and has to
    // follow any change of kBoxCount.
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
    for (const auto& [key, field] : numbers) {
        auto number = readNumberMember(value, path, key);
        if (!number) {
            return std::unexpected(number.error());
        }
        box.*field = *number;
    }
    if (const Json* border = optionalMember(value, "border")) {
        auto read = readBoxBorder(*border, memberPath(path, "border"));
        if (!read) {
            return std::unexpected(read.error());
        }
        box.border = *read;
    }
    return box;
}

// The boxes keep the order of the list, which need not follow their ids, and ids may be left out:
// a list of box 3 and then box 1 is valid.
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
    // The type is tested first, since an object with two members has a size of 2 as well and would
    // pass the other tests.
    if (!(*boxes)->is_array() || (*boxes)->empty() || (*boxes)->size() > kBoxCount) {
        return std::unexpected(boxesPath + " must be a list of one to four boxes");
    }
    std::array<bool, kBoxCount> seen{};
    for (std::size_t i = 0; i < (*boxes)->size(); ++i) {
        auto box = readBox((**boxes)[i], indexPath(boxesPath, i));
        if (!box) {
            return std::unexpected(box.error());
        }
        // With the ids 2, 0, 2 the third box finds its flag set and the whole layout is refused.
        // boxesById relies on this, as it has one place for each id.
        if (seen[box->id]) {
            return std::unexpected(boxesPath + " holds box " + std::to_string(box->id) + " twice");
        }
        seen[box->id] = true;
        layout.boxes.push_back(*box);
    }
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

// Absent art or border gets no key at all instead of a null, and readLayout leaves the optional
// empty for a missing key.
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

// Kept apart from readLayout so that a stored record beyond these limits can still be read;
// readPresetContent applies it to what a request brings. The source is cast to double for the
// range test: large ids may lose digits beyond 2^53, but they stay far above any 16-bit range.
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

// Each id must be a valid index, which readBox ensures. Of two boxes with the same id the later
// would win, but readLayout lets no such layout through. Places without a box keep their initial
// value.
BoxesById boxesById(const Layout& layout) {
    BoxesById byId;
    for (const Box& box : layout.boxes) {
        byId[box.id] = box;
    }
    return byId;
}

// Gives back no value, because readPresetContent keeps the plan as text once it has passed.
Result<void> checkMotionPlan(const Json& value, std::string_view path) {
    if (auto object = expectObject(value, path); !object) {
        return object;
    }
    auto master = requiredMember(value, path, "masterDurationMs");
    if (!master) {
        return std::unexpected(master.error());
    }
    if (auto checked = checkDuration(**master, memberPath(path, "masterDurationMs")); !checked) {
        return checked;
    }
    auto boxes = requiredMember(value, path, "boxes");
    if (!boxes) {
        return std::unexpected(boxes.error());
    }
    const std::string boxesPath = memberPath(path, "boxes");
    // Unlike the boxes of a layout, this list may be empty, and its length has no limit here.
    if (!(*boxes)->is_array()) {
        return std::unexpected(boxesPath + " must be a list");
    }
    for (std::size_t i = 0; i < (*boxes)->size(); ++i) {
        if (auto checked = checkMotionEntry((**boxes)[i], indexPath(boxesPath, i)); !checked) {
            return checked;
        }
    }
    return {};
}

// Accepts the text form of a version 4 UUID in lower case, which is the form newPresetId makes.
// Capital letters are refused, so an id has one spelling only.
bool isPresetId(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The hyphens split 36 characters into groups of 8, 4, 4, 4 and 12; each other place must
        // hold a hex digit.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Place 14 holds the version, place 19 the variant. The variant's two top bits are 10, so its
    // digit runs from 1000 to 1011 in binary, which is 8, 9, a or b.
    const char variant = text[19];
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

std::string newPresetId() {
    static std::random_device device;
    std::array<unsigned char, 16> bytes{};
    // Four draws fill the 16 bytes: each gives 32 bits, cut into four bytes from the lowest up.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto word = device();
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
        }
    }
    // Sets the version and keeps the low four random bits: 0xE7 becomes 0x47. Twelve digits and
    // two hyphens come before this byte, so its 4 lands at place 14, where isPresetId looks for
    // it.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // Sets the two top bits to 10 and keeps six random ones: 0xFF becomes 0xBF and 0x00 becomes
    // 0x80. The digit lands at place 19, after 16 digits and three hyphens.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Counts bytes, not characters: hyphens before bytes 4, 6, 8 and 10 land at places 8, 13,
        // 18 and 23 of the text.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        id += digits[bytes[i] >> 4];
        id += digits[bytes[i] & 0x0F];
    }
    return id;
}

// Gives UTC with three digits of milliseconds, such as 1970-01-01T00:00:01.500Z for 1500 ms after
// the epoch. With four-digit years the fixed widths make the order of the texts the order of the
// times.
std::string isoTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto millis = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Integer division rounds towards zero, so times before 1970 need one second less. For -1 ms,
    // -1 / 1000 is 0 and the remainder is -1, which gives second -1.
    const auto seconds = static_cast<std::time_t>(millis / 1000 - (millis % 1000 < 0 ? 1 : 0));
    // Brings a negative remainder into 0 to 999: -1 becomes 999, so -1 ms reads
    // 1969-12-31T23:59:59.999Z.
    const auto fraction = static_cast<int>(((millis % 1000) + 1000) % 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
    return text;
}

// Each setting is optional by itself. One that is not sent stays unset, and makePresetRecord then
// leaves its key out of the record.
Result<GridSettings> readGridSettings(const Json& body) {
    GridSettings grid;
    for (const auto& [key, field] :
         {std::pair{"widescreenGridSubdivisions", &GridSettings::widescreenGridSubdivisions},
          std::pair{"squareGridSubdivisions", &GridSettings::squareGridSubdivisions}}) {
        if (const Json* member = optionalMember(body, key)) {
            auto count = readInteger(*member, key);
            if (!count) {
                return std::unexpected(count.error());
            }
            if (*count < limits::kGridSubdivisions.low || *count > limits::kGridSubdivisions.high) {
                return std::unexpected(std::string(key) + " must be a whole number " +
                                       rangeText(limits::kGridSubdivisions));
            }
            grid.*field = *count;
        }
    }
    if (const Json* member = optionalMember(body, "squareGrid")) {
        auto flag = readBool(*member, "squareGrid");
        if (!flag) {
            return std::unexpected(flag.error());
        }
        grid.squareGrid = *flag;
    }
    return grid;
}

// Checks in a fixed order, name, layout, motion and grid, and stops at the first problem, so a
// body with several faults reports just one of them.
Result<PresetContent> readPresetContent(std::string_view bodyText) {
    static const JsonShape shape{{{"name", nullptr},
                                  {"superSource", &layoutShape()},
                                  {"motion", &motionPlanShape()},
                                  {"widescreenGridSubdivisions", nullptr},
                                  {"squareGridSubdivisions", nullptr},
                                  {"squareGrid", nullptr}}};
    auto body = parseJsonText(bodyText, "The request body", shape);
    if (!body) {
        return std::unexpected(body.error());
    }
    if (!body->is_object()) {
        return std::unexpected("The request body must be a JSON object");
    }
    PresetContent content;
    auto name = readMember(*body, "", "name", readString);
    if (!name) {
        return std::unexpected(name.error());
    }
    content.name = *name;
    auto layout = readMember(*body, "", "superSource", readLayout);
    if (!layout) {
        return std::unexpected(layout.error());
    }
    // Runs before the layout is taken over, so that a new preset cannot hold box values outside
    // the switcher's limits.
    if (auto within = checkSwitcherLimits(*layout, "superSource"); !within) {
        return std::unexpected(within.error());
    }
    content.superSource = *layout;
    if (const Json* motion = optionalMember(*body, "motion")) {
        if (auto checked = checkMotionPlan(*motion, "motion"); !checked) {
            return std::unexpected(checked.error());
        }
        // Cut from the request's text instead of written from the parsed value, and only after
        // checkMotionPlan has passed it. The fallback "null" is itself valid JSON, so
        // presetRecordText has a value to put after its key in any case.
        content.motion = compactJsonText(std::string(memberText(bodyText, "motion").value_or("null")));
    }
    auto grid = readGridSettings(*body);
    if (!grid) {
        return std::unexpected(grid.error());
    }
    content.grid = *grid;
    return content;
}

// The record lacks the motion plan even when `content` has one. Its text has to come from
// presetRecordText, called with the same content; dumping the record alone would lose the plan.
Json makePresetRecord(std::string_view id, std::string_view createdAt, std::string_view updatedAt,
                      const Json& source, const PresetContent& content) {
    Json record = Json::object();
    record["schemaVersion"] = 1;
    record["id"] = id;
    record["name"] = content.name;
    record["createdAt"] = createdAt;
    record["updatedAt"] = updatedAt;
    record["source"] = source;
    if (content.grid.widescreenGridSubdivisions) {
        record["widescreenGridSubdivisions"] = *content.grid.widescreenGridSubdivisions;
    }
    if (content.grid.squareGridSubdivisions) {
        record["squareGridSubdivisions"] = *content.grid.squareGridSubdivisions;
    }
    if (content.grid.squareGrid) {
        record["squareGrid"] = *content.grid.squareGrid;
    }
    record["superSource"] = layoutToJson(content.superSource);
    return record;
}

// Splices the plan in as text, which spares building a second JSON tree for it: {"id":"a"} with
// the plan {} becomes {"id":"a","motion":{}}. The record must be an object with at least one
// member, or the comma would follow the opening brace.
std::string presetRecordText(const Json& record, const PresetContent& content) {
    std::string text = dumpJson(record);
    if (content.motion) {
        // Room for the file's newline too: a motion plan may be 1 MiB, and every copy of it counts.
        text.reserve(text.size() + content.motion->size() + 16);
        // Takes off the closing brace, which is put back after the plan. This needs dumpJson to
        // end the text with that brace and no newline. Key and braces add 10 characters on
        // balance, so the 16 reserved above leave 6 to spare.
        text.pop_back();
        text += ",\"motion\":";
        text += *content.motion;
        text += '}';
    }
    return text;
}

Json daemonPresetSource() {
    Json source = Json::object();
    source["mode"] = "mock";
    source["productIdentifier"] = "Simulated switcher";
    source["apiVersion"] = "v1";
    return source;
}

// Gives both a JSON summary and the typed layout. Its messages do not name the record, so the
// caller has to say which one is meant.
Result<StoredSummary> readStoredRecord(const Json& record, std::string_view expectedId) {
    if (!record.is_object()) {
        return std::unexpected("it does not hold a JSON object");
    }
    auto id = readMember(record, "", "id", readString);
    if (!id) {
        return std::unexpected(id.error());
    }
    // The id is compared with the one the caller expects, so a file copied under another name is
    // not taken for a second preset.
    if (*id != expectedId) {
        return std::unexpected("its id does not match its file name");
    }
    auto name = readMember(record, "", "name", readString);
    if (!name) {
        return std::unexpected(name.error());
    }
    auto createdAt = readMember(record, "", "createdAt", readString);
    if (!createdAt) {
        return std::unexpected(createdAt.error());
    }
    // Reads the layout without checkSwitcherLimits, so a box beyond the switcher's range does not
    // make the preset unreadable.
    auto layout = readMember(record, "", "superSource", readLayout);
    if (!layout) {
        return std::unexpected(layout.error());
    }
    StoredSummary stored;
    stored.createdAt = *createdAt;
    stored.summary = Json::object();
    stored.summary["id"] = *id;
    stored.summary["name"] = *name;
    stored.summary["createdAt"] = *createdAt;
    const auto source = record.find("source");
    // A record without `source` still counts as valid, and its summary carries a null there.
    stored.summary["source"] = source != record.end() ? *source : Json(nullptr);
    // `at` throws when a key is missing, but readLayout has already succeeded on `superSource`, so
    // both keys are there. The boxes are copied as they stand in the record.
    stored.summary["boxes"] = record.at("superSource").at("boxes");
    // The key appears only for a SuperSource other than 0, so a summary without it stands for id
    // 0.
    if (layout->id != 0) {
        stored.summary["superSourceId"] = layout->id;
    }
    // A list row says which of them a switcher cannot show.
    for (const char* part : {"art", "border"}) {
        if (const Json* value = optionalMember(record.at("superSource"), part)) {
            stored.summary[part] = *value;
        }
    }
    // Moved last, since layout->id is still needed above.
    stored.superSource = std::move(*layout);
    return stored;
}

} // namespace orbitcast
