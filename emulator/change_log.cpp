/*
 * Turns the changes found in one datagram into a single line of JSON. Box, art, border and box
 * border changes each pass through listOf, which runs the matching entry function over the vector.
 * Those functions share putter, which decides field by field what goes in, so an entry shows what
 * a client asked to change and not the whole resulting state. Nothing is kept between calls.
 */
#include "change_log.hpp"

#include <nlohmann/json.hpp>

namespace orbitcast::emulator {

namespace {

using Json = nlohmann::json;

// Puts a field into an entry when its bit is in the mask.
template <typename Mask> auto putter(Json& entry, Mask mask) {
    // The lambda holds the entry by reference and the mask by value, so the entry must outlive it;
    // in the functions below both are locals of the same call. With a mask of kX | kY, for
    // example, "x" and "y" are written and the other fields stay out.
    return [&entry, mask](Mask bit, const char* name, auto value) {
        if ((mask & bit) != 0) {
            entry[name] = value;
        }
    };
}

Json boxEntry(const switcher::BoxChange& change) {
    namespace field = switcher::boxfield;
    const auto& v = change.values;
    // The ids and the mask go in whatever the mask says. Without them a reader could not tell
    // which box the entry is about.
    Json entry{{"superSource", v.superSource}, {"box", v.box}, {"mask", change.mask}};
    const auto put = putter(entry, change.mask);
    put(field::kEnabled, "enabled", v.enabled);
    put(field::kSource, "source", v.source);
    put(field::kX, "x", v.x);
    put(field::kY, "y", v.y);
    put(field::kSize, "size", v.size);
    put(field::kCropped, "cropped", v.cropped);
    put(field::kCropTop, "cropTop", v.cropTop);
    put(field::kCropBottom, "cropBottom", v.cropBottom);
    put(field::kCropLeft, "cropLeft", v.cropLeft);
    put(field::kCropRight, "cropRight", v.cropRight);
    return entry;
}

Json artEntry(const switcher::ArtChange& change) {
    namespace field = switcher::artfield;
    const auto& v = change.values;
    Json entry{{"superSource", v.superSource}, {"mask", change.mask}};
    const auto put = putter(entry, change.mask);
    put(field::kFillSource, "fillSource", v.fillSource);
    put(field::kCutSource, "cutSource", v.cutSource);
    put(field::kPlacement, "placement", v.placement);
    put(field::kPreMultiplied, "preMultiplied", v.preMultiplied);
    put(field::kClip, "clip", v.clip);
    put(field::kGain, "gain", v.gain);
    put(field::kInvertKey, "invertKey", v.invertKey);
    return entry;
}

Json borderEntry(const switcher::BorderChange& change) {
    namespace field = switcher::borderfield;
    const auto& v = change.values;
    Json entry{{"superSource", v.superSource}, {"mask", change.mask}};
    const auto put = putter(entry, change.mask);
    put(field::kEnabled, "enabled", v.enabled);
    put(field::kBevel, "bevel", v.bevel);
    put(field::kOuterWidth, "outerWidth", v.outerWidth);
    put(field::kInnerWidth, "innerWidth", v.innerWidth);
    put(field::kOuterSoftness, "outerSoftness", v.outerSoftness);
    put(field::kInnerSoftness, "innerSoftness", v.innerSoftness);
    put(field::kBevelSoftness, "bevelSoftness", v.bevelSoftness);
    put(field::kBevelPosition, "bevelPosition", v.bevelPosition);
    put(field::kHue, "hue", v.hue);
    put(field::kSaturation, "saturation", v.saturation);
    put(field::kLuma, "luma", v.luma);
    put(field::kLightSourceDirection, "lightSourceDirection", v.lightSourceDirection);
    put(field::kLightSourceAltitude, "lightSourceAltitude", v.lightSourceAltitude);
    return entry;
}

Json boxBorderEntry(const switcher::BoxBorderChange& change) {
    namespace field = switcher::boxborderfield;
    const auto& v = change.values;
    // These borders belong to one box, so this entry carries the box number that the
    // SuperSource-wide border entry lacks.
    Json entry{{"superSource", v.superSource}, {"box", v.box}, {"mask", change.mask}};
    const auto put = putter(entry, change.mask);
    put(field::kEnabled, "enabled", v.enabled);
    put(field::kOuterVertical, "outerVertical", v.outerVertical);
    put(field::kOuterHorizontal, "outerHorizontal", v.outerHorizontal);
    put(field::kInnerLeft, "innerLeft", v.innerLeft);
    put(field::kInnerRight, "innerRight", v.innerRight);
    put(field::kInnerTop, "innerTop", v.innerTop);
    put(field::kInnerBottom, "innerBottom", v.innerBottom);
    put(field::kHue, "hue", v.hue);
    put(field::kSaturation, "saturation", v.saturation);
    put(field::kLuma, "luma", v.luma);
    return entry;
}

template <typename Change, typename ToJson> Json listOf(const std::vector<Change>& changes, ToJson toJson) {
    // An explicit array, because a default Json is null: with no changes the result must be [] for
    // "changes" to stay a list.
    auto list = Json::array();
    for (const auto& change : changes) {
        list.push_back(toJson(change));
    }
    return list;
}

} // namespace

std::string changeLogLine(std::int64_t monotonicNs, std::size_t datagramSize, const ChangeList& changes) {
    Json line{
        {"monotonicNs", monotonicNs}, {"size", datagramSize}, {"changes", listOf(changes.boxes, boxEntry)}};
    if (!changes.art.empty()) {
        line["art"] = listOf(changes.art, artEntry);
    }
    if (!changes.borders.empty()) {
        line["borders"] = listOf(changes.borders, borderEntry);
    }
    if (!changes.boxBorders.empty()) {
        line["boxBorders"] = listOf(changes.boxBorders, boxBorderEntry);
    }
    // Without an indent, dump() writes no line breaks and adds none at the end, so ending the line
    // is left to the caller. Json objects keep their keys sorted, so "art" comes out before
    // "changes" although it is inserted later.
    return line.dump();
}

} // namespace orbitcast::emulator
