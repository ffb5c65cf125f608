/*
 * Turns the body of a create or update request into a PresetContent, and that content into the
 * text of a record. The motion plan takes a path of its own: it is checked as JSON but carried as
 * text, and presetRecordText splices it into the finished record. Hence makePresetRecord and
 * presetRecordText have to be given the same content, or the plan would be lost or belong to
 * another preset.
 */
#include "records/preset_content.hpp"

#include "records/motion_plans.hpp"

namespace orbitcast {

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
    // Needed in addition to readLayout, which does not apply these limits. The path given here
    // makes an error begin with superSource.boxes and the box's position.
    if (auto within = checkSwitcherLimits(*layout, "superSource"); !within) {
        return std::unexpected(within.error());
    }
    content.superSource = *layout;
    if (const Json* motion = optionalMember(*body, "motion")) {
        if (auto checked = checkMotionPlan(*motion, "motion"); !checked) {
            return std::unexpected(checked.error());
        }
        // Cut from the request's own text, because the parsed body holds only the members named in
        // the shape: dumping it would drop the others from the stored plan.
        content.motion = compactJsonText(std::string(memberText(bodyText, "motion").value_or("null")));
    }
    auto grid = readGridSettings(*body);
    if (!grid) {
        return std::unexpected(grid.error());
    }
    content.grid = *grid;
    return content;
}

Json makePresetRecord(std::string_view id, std::string_view createdAt, std::string_view updatedAt,
                      const Json& source, const PresetContent& content) {
    Json record = Json::object();
    record["schemaVersion"] = 1;
    record["id"] = id;
    record["name"] = content.name;
    record["createdAt"] = createdAt;
    record["updatedAt"] = updatedAt;
    record["source"] = source;
    // Grid settings that were not given are left out rather than written as null, a form that
    // checkWrittenForm refuses.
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

std::string presetRecordText(const Json& record, const PresetContent& content) {
    std::string text = dumpJson(record);
    if (content.motion) {
        // Room for the file's newline too: a motion plan may be 1 MiB, and every copy of it counts.
        text.reserve(text.size() + content.motion->size() + 16);
        // Takes off the closing brace so that the plan becomes the last member: {"id":"a"} turns
        // into {"id":"a","motion":{}} for an empty plan. The comma is right only because a record
        // from makePresetRecord is never empty.
        text.pop_back();
        text += ",\"motion\":";
        text += *content.motion;
        text += '}';
    }
    return text;
}

// Has exactly the three members, with values, that checkWrittenForm accepts as a source, so the
// two have to be changed together.
Json daemonPresetSource() {
    Json source = Json::object();
    source["mode"] = "mock";
    source["productIdentifier"] = "Simulated switcher";
    source["apiVersion"] = "v1";
    return source;
}

} // namespace orbitcast
