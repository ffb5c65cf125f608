/*
 * Converts a SuperSource's art and its shared border between structs and JSON, in both directions.
 * Each reader fills a default-constructed struct step by step and returns at the first error, so a
 * caller gets either a complete value or an error, not a half-filled struct. Tables tie JSON keys
 * to enum values, or to number ranges and struct fields. The border's number table serves reader
 * and writer alike, while the art's writer spells out its own keys. Ranges are checked on reading
 * only; the writers output whatever the struct holds.
 */
#include "records/art_and_borders.hpp"

#include "records/reading.hpp"

namespace orbitcast {

namespace {

// Reads one of `names` into its index.
template <std::size_t N>
Result<std::size_t> readChoice(const Json& object, std::string_view parent, std::string_view key,
                               const std::string_view (&names)[N]) {
    auto text = readMember(object, parent, key, readString);
    if (!text) {
        return std::unexpected(text.error());
    }
    // The list for the error message grows while the names are compared, so it is complete exactly
    // when none matched. For the four bevels it reads "none", "in-out", "in" or "out"; for two
    // names the second directly gets " or ".
    std::string list;
    for (std::size_t i = 0; i < N; ++i) {
        if (*text == names[i]) {
            return i;
        }
        list += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + "\"" + std::string(names[i]) + "\"";
    }
    return std::unexpected(memberPath(parent, key) + " must be " + list);
}

// A name's position here is the numeric value of its ArtPlacement enumerator. readArt casts the
// index to the enum and artToJson indexes with the enum, so the two orders have to change
// together.
constexpr std::string_view kPlacements[] = {"background", "foreground"};
// In the order of Bevel's enumerators: "in-out" is index 1 and so becomes Bevel::InOut. Swapping
// two names would still compile but silently exchange their meanings in the JSON.
constexpr std::string_view kBevels[] = {"none", "in-out", "in", "out"};

// The member pointers let readBoundedMembers store each number straight into the Art it is given,
// after looking up the key with its range.
constexpr std::pair<Bounded, int Art::*> kArtNumbers[] = {
    {{"clip", limits::kTenthsOfPercent}, &Art::clip},
    {{"gain", limits::kTenthsOfPercent}, &Art::gain},
};

// Both readBorder and borderToJson go through this table, so an entry added here is read and
// written alike. The bevel position shares the range of the softnesses.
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

Result<std::int64_t> readSourceMember(const Json& object, std::string_view parent, std::string_view key) {
    auto source = readMember(object, parent, key, readInteger);
    if (!source) {
        return std::unexpected(source.error());
    }
    // Both ends of the range are valid ids.
    if (*source < limits::kSourceId.low || *source > limits::kSourceId.high) {
        return std::unexpected(memberPath(parent, key) + " must be a source id " +
                               rangeText(limits::kSourceId));
    }
    return *source;
}

} // namespace

Json artToJson(const Art& art) {
    Json json = Json::object();
    json["fillSource"] = art.fillSource;
    json["cutSource"] = art.cutSource;
    json["placement"] = std::string(kPlacements[static_cast<std::size_t>(art.placement)]);
    json["preMultiplied"] = art.preMultiplied;
    json["clip"] = art.clip;
    json["gain"] = art.gain;
    json["invertKey"] = art.invertKey;
    return json;
}

Result<Art> readArt(const Json& value, std::string_view path) {
    if (auto object = expectObject(value, path); !object) {
        return std::unexpected(object.error());
    }
    Art art;
    // The pairs of one braced list must all have the same type, so the 64-bit sources and the
    // flags further down need separate loops.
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
    // The cast cannot leave the enum, because readChoice succeeds only with an index into
    // kPlacements.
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

Json borderToJson(const Border& border) {
    Json json = Json::object();
    json["enabled"] = border.enabled;
    json["bevel"] = std::string(kBevels[static_cast<std::size_t>(border.bevel)]);
    for (const auto& [bounds, field] : kBorderNumbers) {
        json[std::string(bounds.key)] = border.*field;
    }
    return json;
}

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

} // namespace orbitcast
