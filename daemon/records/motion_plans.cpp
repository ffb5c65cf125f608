/*
 * Checks a motion plan member by member without building a value from it: the answer is only
 * success or the first error. Two tables pair member names with check functions. They drive both
 * the checks and the shapes used for reading, so a member added to a table is covered by both. A
 * plan goes from checkMotionPlan to checkMotionEntry for each list element, and from there through
 * checkOptional to the single checks.
 */
#include "records/motion_plans.hpp"

#include "records/boxes.hpp"
#include "records/reading.hpp"

namespace orbitcast {

namespace {

// An absent member passes, so the checks themselves only deal with a value that is there. The
// member's full path is built here, which lets one check serve several members.
Result<void> checkOptional(const Json& object, std::string_view parent, std::string_view key,
                           Result<void> (*check)(const Json&, std::string_view)) {
    const Json* member = optionalMember(object, key);
    if (member == nullptr) {
        return {};
    }
    return check(*member, memberPath(parent, key));
}

// Reads a number rather than an integer, so fractions of a millisecond pass; the range is the same
// for a delay, a box's duration and the master duration.
Result<void> checkDuration(const Json& value, std::string_view path) {
    auto number = readNumber(value, path);
    if (!number) {
        return std::unexpected(number.error());
    }
    return checkWithin(*number, path, limits::kDurationMs);
}

// Keeps the verdict of the read and drops its value, to fit the signature the tables need. No
// range is applied here.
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

// Only readBox judges the box: the boxes of a motion plan are not put through checkSwitcherLimits,
// which takes a Layout.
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

// Walks the table, not the object, so members it does not list pass without a look, and each
// listed one may be absent.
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

// The order decides which error is reported when several members are bad. The function pointer
// also tells motionEntryShape which nested shape a member has, so a new member with contents of
// its own needs its own check function and a branch there.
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
    // Only presence is settled here, because checkOptional would let a missing live pass; its
    // contents are checked in the loop below with the other members.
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

const JsonShape& motionEntryShape() {
    static const JsonShape shape = [] {
        // Static because the entry's shape keeps a pointer to it after the lambda has returned.
        static const JsonShape cropAspect = [] {
            JsonShape members;
            for (const auto& [key, check] : kCropAspectMembers) {
                members.members.emplace_back(key, nullptr);
            }
            return members;
        }();
        JsonShape entry;
        for (const auto& [key, check] : kMotionEntryMembers) {
            // The check's address stands in for the member's type: entry, live and exit get the
            // shape of a box, cropAspect gets the one built above, and a plain value such as
            // easing gets none.
            const JsonShape* member = check == &checkBox          ? &boxShape()
                                      : check == &checkCropAspect ? &cropAspect
                                                                  : nullptr;
            entry.members.emplace_back(key, member);
        }
        return entry;
    }();
    return shape;
}

} // namespace

const JsonShape& motionPlanShape() {
    static const JsonShape boxes{{}, &motionEntryShape()};
    static const JsonShape shape{{{"masterDurationMs", nullptr}, {"boxes", &boxes}}};
    return shape;
}

// The master duration and the list are both required, but the list may be empty: the loop then has
// nothing to check and the plan passes.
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

} // namespace orbitcast
