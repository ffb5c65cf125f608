// The records the daemon reads and writes: SuperSource boxes and layouts, motion plans, preset records.
#pragma once

#include "json/json_input.hpp"
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitcast {

inline constexpr int kBoxCount = 4;

/// A box's own border, on the switchers that draw one per box: widths in hundredths (0 to 1600), hue in
/// tenths of a degree (0 to 3599), saturation and luma in tenths of a percent (0 to 1000).
struct BoxBorder {
    bool enabled = false;
    int outerVertical = 0;
    int outerHorizontal = 0;
    int innerLeft = 0;
    int innerRight = 0;
    int innerTop = 0;
    int innerBottom = 0;
    int hue = 0;
    int saturation = 0;
    int luma = 0;

    friend bool operator==(const BoxBorder&, const BoxBorder&) = default;
};

/// One SuperSource box in switcher units. Values read from requests may be fractional; values on the
/// switcher are whole numbers.
struct Box {
    int id = 0;
    bool enabled = false;
    std::int64_t source = 0;
    double x = 0;
    double y = 0;
    double size = 400;
    double cropTop = 0;
    double cropRight = 0;
    double cropBottom = 0;
    double cropLeft = 0;
    /// Only on switchers with a border per box.
    std::optional<BoxBorder> border{};

    friend bool operator==(const Box&, const Box&) = default;
};

enum class ArtPlacement { Background, Foreground };

/// The SuperSource's art: a fill and key layer behind or in front of the boxes. Clip and gain in tenths of
/// a percent (0 to 1000).
struct Art {
    std::int64_t fillSource = 0;
    std::int64_t cutSource = 0;
    ArtPlacement placement = ArtPlacement::Background;
    bool preMultiplied = true;
    int clip = 0;
    int gain = 0;
    bool invertKey = false;

    friend bool operator==(const Art&, const Art&) = default;
};

enum class Bevel { None, InOut, In, Out };

/// The border the switchers without per-box borders draw around every box of a SuperSource. Widths in
/// hundredths (0 to 1600), softnesses and bevel position 0 to 100, hue and light direction in tenths of a
/// degree (0 to 3599), saturation and luma in tenths of a percent, light altitude 10 to 100.
struct Border {
    bool enabled = false;
    Bevel bevel = Bevel::None;
    int outerWidth = 0;
    int innerWidth = 0;
    int outerSoftness = 0;
    int innerSoftness = 0;
    int bevelSoftness = 0;
    int bevelPosition = 0;
    int hue = 0;
    int saturation = 0;
    int luma = 0;
    int lightSourceDirection = 0;
    int lightSourceAltitude = 10;

    friend bool operator==(const Border&, const Border&) = default;
};

/// {fillSource, cutSource, placement, preMultiplied, clip, gain, invertKey}
Json artToJson(const Art& art);
Result<Art> readArt(const Json& value, std::string_view path);
/// {enabled, bevel, outerWidth, innerWidth, outerSoftness, innerSoftness, bevelSoftness, bevelPosition, hue,
/// saturation, luma, lightSourceDirection, lightSourceAltitude}
Json borderToJson(const Border& border);
Result<Border> readBorder(const Json& value, std::string_view path);
/// {enabled, outerVertical, outerHorizontal, innerLeft, innerRight, innerTop, innerBottom, hue, saturation,
/// luma}
Json boxBorderToJson(const BoxBorder& border);
Result<BoxBorder> readBoxBorder(const Json& value, std::string_view path);

using BoxesById = std::array<std::optional<Box>, kBoxCount>;

/// The flat wire form: id, enabled, source, x, y, size, cropTop, cropRight, cropBottom, cropLeft, and the
/// box's border when it has one.
Json boxToJson(const Box& box);
Result<Box> readBox(const Json& value, std::string_view path);

struct Layout {
    std::int64_t id = 0;
    std::vector<Box> boxes; // one to four boxes with distinct ids 0 to 3, in the order given
    std::optional<Art> art{};
    std::optional<Border> border{};
};

/// Reads a layout as stored or given: boxes with any numbers, art and borders within the switcher's ranges.
Result<Layout> readLayout(const Json& value, std::string_view path);
/// Whether every box of the layout is within the switcher's limits (protocol/limits.hpp); where values enter,
/// the first beyond them is refused, naming its path and range. Stored layouts are not held to it.
Result<void> checkSwitcherLimits(const Layout& layout, std::string_view path);
Json layoutToJson(const Layout& layout);
BoxesById boxesById(const Layout& layout);

/// Checks the members of a motion plan that have a meaning (types, times within the longest transition, a
/// `live` box in every entry); other members pass through untouched.
Result<void> checkMotionPlan(const Json& value, std::string_view path);

/// Lowercase canonical UUID, version 4.
bool isPresetId(std::string_view text);
std::string newPresetId();

/// ISO 8601 UTC with milliseconds and the suffix Z.
std::string isoTimestamp(std::chrono::system_clock::time_point time);

struct GridSettings {
    std::optional<std::int64_t> widescreenGridSubdivisions;
    std::optional<std::int64_t> squareGridSubdivisions;
    std::optional<bool> squareGrid;
};

Result<GridSettings> readGridSettings(const Json& body);

/// What a create or update request gives: everything of a record that the caller decides.
struct PresetContent {
    std::string name;
    Layout superSource;
    /// The motion plan as compact JSON text, members the daemon does not know included: it is stored as
    /// it came, and only recalls read a few of its members.
    std::optional<std::string> motion;
    GridSettings grid;
};

/// Reads the body of a create or update request.
Result<PresetContent> readPresetContent(std::string_view body);

/// A full record in its member order, without the motion plan (presetRecordText adds it last).
Json makePresetRecord(std::string_view id, std::string_view createdAt, std::string_view updatedAt,
                      const Json& source, const PresetContent& content);

/// The compact text of a record from makePresetRecord with the content's motion plan.
std::string presetRecordText(const Json& record, const PresetContent& content);

/// What readers use of a layout and of a motion plan; other members are checked as JSON but not read.
const JsonShape& layoutShape();
const JsonShape& motionPlanShape();
/// What listings read of a stored record (readStoredRecord), and that with the motion plan for recalls.
const JsonShape& storedSummaryShape();
const JsonShape& storedRecordShape();

/// The `source` of presets the daemon creates.
Json daemonPresetSource();

/// What a listing needs of a stored record, after checking that the record is whole.
struct StoredSummary {
    std::string createdAt;
    Json summary; // id, name, createdAt, source, boxes, and superSourceId when it is not 0
    Layout superSource;
};

Result<StoredSummary> readStoredRecord(const Json& record, std::string_view expectedId);

} // namespace orbitcast
