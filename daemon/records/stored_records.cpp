/*
 * Judges records in two steps of different strictness. readStoredRecord needs only the members a
 * listing is made of, and turns them into a summary and a Layout; checkWrittenForm asks for the
 * full form, down to the timestamps and the source. The second does not look at whether id, name
 * and superSource are present, so a record given to be stored has to pass both. It also has to be
 * parsed in full for that, because the shapes here leave out updatedAt and schemaVersion.
 */
#include "records/stored_records.hpp"

#include "records/grid_settings.hpp"
#include "records/motion_plans.hpp"

#include <cctype>
#include <chrono>
#include <set>
#include <string>

namespace orbitcast {

namespace {

const JsonShape& storedShape(bool withMotion) {
    static const JsonShape summary{{{"id", nullptr},
                                    {"name", nullptr},
                                    {"createdAt", nullptr},
                                    {"source", nullptr},
                                    {"superSource", &layoutShape()}}};
    static const JsonShape record = [] {
        // A copy of the summary's shape with the motion plan added, so whatever is parsed with it
        // can still be given to readStoredRecord.
        JsonShape shape = summary;
        shape.members.emplace_back("motion", &motionPlanShape());
        return shape;
    }();
    return withMotion ? record : summary;
}

bool isTimestamp(const Json& value) {
    if (!value.is_string()) {
        return false;
    }
    // 2025-03-01T19:04:05.123Z, as isoTimestamp writes it.
    const std::string& text = value.get_ref<const std::string&>();
    // A 0 stands for one digit and every other character for itself, so the length and the
    // separators are fixed: a time ending in +00:00 instead of Z fails.
    constexpr std::string_view form = "0000-00-00T00:00:00.000Z";
    if (text.size() != form.size()) {
        return false;
    }
    for (std::size_t i = 0; i < form.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can have for bytes outside ASCII.
        if (form[i] == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) {
            return false;
        }
    }
    // The loop above has shown these places to be digits, four at most, so stoi can neither throw
    // nor overflow.
    auto number = [&](std::size_t at, std::size_t digits) { return std::stoi(text.substr(at, digits)); };
    const std::chrono::year_month_day date{std::chrono::year(number(0, 4)),
                                           std::chrono::month(static_cast<unsigned>(number(5, 2))),
                                           std::chrono::day(static_cast<unsigned>(number(8, 2)))};
    // The form alone would let 2025-02-29 through; ok() refuses it, as 2025 is no leap year. Hour
    // 24 and second 60 are refused too.
    return date.ok() && number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60;
}

} // namespace

const JsonShape& storedSummaryShape() {
    return storedShape(false);
}

const JsonShape& storedRecordShape() {
    return storedShape(true);
}

Result<StoredSummary> readStoredRecord(const Json& record, std::string_view expectedId) {
    if (!record.is_object()) {
        return std::unexpected("it does not hold a JSON object");
    }
    auto id = readMember(record, "", "id", readString);
    if (!id) {
        return std::unexpected(id.error());
    }
    // The id names the file, so a file copied under another name is refused instead of showing up
    // as a second preset with the same id.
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
    // A record without a source is still accepted and its summary holds null, which
    // PresetStore::update takes as the sign to fill in daemonPresetSource.
    const auto source = record.find("source");
    stored.summary["source"] = source != record.end() ? *source : Json(nullptr);
    // The at() calls cannot throw here: readLayout has already found superSource to be an object
    // with a list of boxes. The boxes are copied as the record has them, not rebuilt from the
    // Layout.
    stored.summary["boxes"] = record.at("superSource").at("boxes");
    // Left out for 0, which is also the id a default Layout has, so a reader has to take absence
    // as 0.
    if (layout->id != 0) {
        stored.summary["superSourceId"] = layout->id;
    }
    // A list row says which of them a switcher cannot show.
    for (const char* part : {"art", "border"}) {
        if (const Json* value = optionalMember(record.at("superSource"), part)) {
            stored.summary[part] = *value;
        }
    }
    // Moved only now, after the last use of the layout's id above.
    stored.superSource = std::move(*layout);
    return stored;
}

// Expects an object. Names and nulls come first, over all members, so the later lookups can take a
// null pointer to mean that the member is missing.
Result<void> checkWrittenForm(const Json& record) {
    static const std::set<std::string, std::less<>> known = {"schemaVersion",
                                                             "id",
                                                             "name",
                                                             "createdAt",
                                                             "updatedAt",
                                                             "source",
                                                             "widescreenGridSubdivisions",
                                                             "squareGridSubdivisions",
                                                             "squareGrid",
                                                             "superSource",
                                                             "motion"};
    for (const auto& [key, value] : record.items()) {
        if (!known.contains(key)) {
            return std::unexpected("\"" + key + "\" is not a member of a preset");
        }
        if (value.is_null()) {
            return std::unexpected(key + " is null; leave it out instead");
        }
    }
    if (const Json* version = optionalMember(record, "schemaVersion");
        version == nullptr || !version->is_number_integer() || *version != 1) {
        return std::unexpected("schemaVersion must be 1");
    }
    for (const char* key : {"createdAt", "updatedAt"}) {
        const Json* time = optionalMember(record, key);
        if (time == nullptr || !isTimestamp(*time)) {
            return std::unexpected(std::string(key) + " must be a time such as 2025-03-01T19:04:05.123Z");
        }
    }
    const Json* source = optionalMember(record, "source");
    // Three members in total and three named ones present leave no room for a fourth. Each
    // contains has to come before its [], because on a const Json that operator requires the key
    // to exist.
    const bool sourceWhole =
        source != nullptr && source->is_object() && source->size() == 3 && source->contains("mode") &&
        ((*source)["mode"] == "mock" || (*source)["mode"] == "connected") &&
        source->contains("productIdentifier") && (*source)["productIdentifier"].is_string() &&
        source->contains("apiVersion") && (*source)["apiVersion"] == "v1";
    if (!sourceWhole) {
        return std::unexpected(
            "source must hold mode, productIdentifier and apiVersion as the daemon writes them");
    }
    // Only the verdict counts; the settings that were read are dropped.
    if (auto grid = readGridSettings(record); !grid) {
        return std::unexpected(grid.error());
    }
    return {};
}

} // namespace orbitcast
