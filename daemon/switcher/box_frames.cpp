/*
 * Translates SuperSource boxes, art and borders to and from the protocol's integer fields, and
 * builds the command payloads that change them. superSourceFramePayload sends the differences
 * between two frames, while heldValuesPayload sends wanted values in full, whatever is shown.
 * afterFrame gives the state that results from showing a frame. Differences are taken after
 * conversion, so a change too small to alter a protocol field sends nothing. Optional parts are
 * sent only when both states involved have them.
 */
#include "switcher/box_frames.hpp"

#include "protocol/commands.hpp"
#include "protocol/limits.hpp"
#include "switcher/whole_values.hpp"

#include <algorithm>
#include <initializer_list>

namespace orbitcast::switcher {

namespace {

// Values reach here within the limits (checked where they enter, frames held within them by the recall);
// the clamp only keeps the conversion to the command's field defined.
template <typename T> T whole(double value, const limits::Range& range) {
    // Rounding comes before the clamp, so a value that rounds up past the high limit still ends on
    // it.
    return static_cast<T>(
        std::clamp(roundHalfUp(value), static_cast<double>(range.low), static_cast<double>(range.high)));
}

template <typename T> T within(std::int64_t value, const limits::Range& range) {
    // The clamp works on the 64-bit value, before narrowing. Cast directly to 16 bits, 70000 would
    // wrap to 4464; clamped first, it becomes the range's upper limit.
    return static_cast<T>(std::clamp(value, range.low, range.high));
}

// The mask of the fields whose flag is set.
template <typename Mask> Mask maskOf(std::initializer_list<std::pair<bool, Mask>> fields) {
    Mask mask = 0;
    for (const auto& [changed, bit] : fields) {
        // The bitwise or promotes narrow masks to int, hence the cast back to Mask.
        mask = static_cast<Mask>(mask | (changed ? bit : 0));
    }
    return mask;
}

} // namespace

// The command's box number comes from box.id, not from a position in an array, so callers must
// have set it. The box's border is not part of this state; boxBorderStateOf converts it.
BoxState boxStateOf(const Box& box, std::uint8_t superSource) {
    BoxState state{
        .superSource = superSource,
        .box = static_cast<std::uint8_t>(box.id),
        .enabled = box.enabled,
        .source = within<std::uint16_t>(box.source, limits::kSourceId),
        .x = whole<std::int16_t>(box.x, limits::kBoxX),
        .y = whole<std::int16_t>(box.y, limits::kBoxY),
        .size = whole<std::uint16_t>(box.size, limits::kBoxSize),
        .cropTop = whole<std::uint16_t>(box.cropTop, limits::kCropTopBottom),
        .cropBottom = whole<std::uint16_t>(box.cropBottom, limits::kCropTopBottom),
        .cropLeft = whole<std::uint16_t>(box.cropLeft, limits::kCropLeftRight),
        .cropRight = whole<std::uint16_t>(box.cropRight, limits::kCropLeftRight),
    };
    // The flag is derived from the rounded crops: 0.3 on each side becomes 0 and leaves the box
    // uncropped, while a single side of 1 sets it.
    state.cropped = state.cropTop || state.cropBottom || state.cropLeft || state.cropRight;
    return state;
}

// Leaves the border unset, since BoxState has none; boxBorderOf supplies it from its own state.
Box boxOf(const BoxState& state) {
    Box box{.id = state.box,
            .enabled = state.enabled,
            .source = state.source,
            .x = double(state.x),
            .y = double(state.y),
            .size = double(state.size)};
    // Crop values that come with the flag off do not affect the picture, so they are ignored and
    // the box keeps its default crops.
    if (state.cropped) {
        box.cropTop = state.cropTop;
        box.cropBottom = state.cropBottom;
        box.cropLeft = state.cropLeft;
        box.cropRight = state.cropRight;
    }
    return box;
}

// Adds up to three CSBP commands for each box: enabled, source, then geometry. Each carries all
// the new values, and its mask names those that changed. Moving x from 100.2 to 100.4 adds
// nothing, as both round to 100. Equal frames give an empty payload.
Bytes boxFramePayload(const SuperSourceBoxes& from, const SuperSourceBoxes& to, std::uint8_t superSource,
                      ProtocolVersion version) {
    Bytes payload;
    auto append = [&](std::uint16_t mask, const BoxState& values) {
        if (mask != 0) {
            appendCommand(payload, "CSBP", encodeBoxChange(BoxChange{mask, values}, version));
        }
    };
    for (std::size_t n = 0; n < to.size(); ++n) {
        // The frames are paired by position but the commands are addressed by the id in `to`, so
        // ids there must match their positions.
        const BoxState was = boxStateOf(from[n], superSource);
        const BoxState now = boxStateOf(to[n], superSource);
        append(was.enabled != now.enabled ? boxfield::kEnabled : 0, now);
        append(was.source != now.source ? boxfield::kSource : 0, now);
        std::uint16_t geometry = 0;
        const std::pair<bool, std::uint16_t> fields[] = {
            {was.x != now.x, boxfield::kX},
            {was.y != now.y, boxfield::kY},
            {was.size != now.size, boxfield::kSize},
            {was.cropped != now.cropped, boxfield::kCropped},
            {was.cropTop != now.cropTop, boxfield::kCropTop},
            {was.cropBottom != now.cropBottom, boxfield::kCropBottom},
            {was.cropLeft != now.cropLeft, boxfield::kCropLeft},
            {was.cropRight != now.cropRight, boxfield::kCropRight},
        };
        for (const auto& [changed, bit] : fields) {
            geometry = static_cast<std::uint16_t>(geometry | (changed ? bit : 0));
        }
        // A switcher keeps the crop values of an uncropped box: cropping again sets all four.
        if (now.cropped && !was.cropped) {
            // Without this, going from uncropped to a top crop of 1000 would flag only the top:
            // the left crop is 0 in both frames, yet the switcher may still keep an older left
            // value that would then reappear.
            geometry = static_cast<std::uint16_t>(geometry | boxfield::kCropTop | boxfield::kCropBottom |
                                                  boxfield::kCropLeft | boxfield::kCropRight);
        }
        append(geometry, now);
    }
    return payload;
}

// The placement travels as a number, 1 for foreground and 0 for background. Sources, clip and gain
// are clamped to their limits before narrowing.
ArtState artStateOf(const Art& art, std::uint8_t superSource) {
    return ArtState{.superSource = superSource,
                    .fillSource = within<std::uint16_t>(art.fillSource, limits::kSourceId),
                    .cutSource = within<std::uint16_t>(art.cutSource, limits::kSourceId),
                    .placement = static_cast<std::uint8_t>(art.placement == ArtPlacement::Foreground ? 1 : 0),
                    .preMultiplied = art.preMultiplied,
                    .clip = within<std::uint16_t>(art.clip, limits::kTenthsOfPercent),
                    .gain = within<std::uint16_t>(art.gain, limits::kTenthsOfPercent),
                    .invertKey = art.invertKey};
}

// Any placement other than 1 reads as background. The SuperSource number is dropped, so the caller
// must keep track of which one the art belongs to.
Art artOf(const ArtState& state) {
    return Art{.fillSource = state.fillSource,
               .cutSource = state.cutSource,
               .placement = state.placement == 1 ? ArtPlacement::Foreground : ArtPlacement::Background,
               .preMultiplied = state.preMultiplied,
               .clip = state.clip,
               .gain = state.gain,
               .invertKey = state.invertKey};
}

// The bevel is sent as its enum value without a clamp, so the enumerators' numbers must stay those
// of the protocol. The bevel position shares the range of the softness fields.
BorderState borderStateOf(const Border& border, std::uint8_t superSource) {
    return BorderState{
        .superSource = superSource,
        .enabled = border.enabled,
        .bevel = static_cast<std::uint8_t>(border.bevel),
        .outerWidth = within<std::uint16_t>(border.outerWidth, limits::kBorderWidth),
        .innerWidth = within<std::uint16_t>(border.innerWidth, limits::kBorderWidth),
        .outerSoftness = within<std::uint8_t>(border.outerSoftness, limits::kSoftness),
        .innerSoftness = within<std::uint8_t>(border.innerSoftness, limits::kSoftness),
        .bevelSoftness = within<std::uint8_t>(border.bevelSoftness, limits::kSoftness),
        .bevelPosition = within<std::uint8_t>(border.bevelPosition, limits::kSoftness),
        .hue = within<std::uint16_t>(border.hue, limits::kTenthsOfDegree),
        .saturation = within<std::uint16_t>(border.saturation, limits::kTenthsOfPercent),
        .luma = within<std::uint16_t>(border.luma, limits::kTenthsOfPercent),
        .lightSourceDirection = within<std::uint16_t>(border.lightSourceDirection, limits::kTenthsOfDegree),
        .lightSourceAltitude = within<std::uint8_t>(border.lightSourceAltitude, limits::kLightAltitude)};
}

Border borderOf(const BorderState& state) {
    // A bevel number above 3 is read as 3, so a larger number does not survive a round trip
    // through borderStateOf.
    return Border{.enabled = state.enabled,
                  .bevel = static_cast<Bevel>(std::min<std::uint8_t>(state.bevel, 3)),
                  .outerWidth = state.outerWidth,
                  .innerWidth = state.innerWidth,
                  .outerSoftness = state.outerSoftness,
                  .innerSoftness = state.innerSoftness,
                  .bevelSoftness = state.bevelSoftness,
                  .bevelPosition = state.bevelPosition,
                  .hue = state.hue,
                  .saturation = state.saturation,
                  .luma = state.luma,
                  .lightSourceDirection = state.lightSourceDirection,
                  .lightSourceAltitude = state.lightSourceAltitude};
}

// The SuperSource and box numbers come from the caller and are written unchecked; the border's own
// numbers are clamped.
BoxBorderState boxBorderStateOf(const BoxBorder& border, std::uint8_t superSource, std::uint8_t box) {
    return BoxBorderState{.superSource = superSource,
                          .box = box,
                          .enabled = border.enabled,
                          .outerVertical = within<std::uint16_t>(border.outerVertical, limits::kBorderWidth),
                          .outerHorizontal =
                              within<std::uint16_t>(border.outerHorizontal, limits::kBorderWidth),
                          .innerLeft = within<std::uint16_t>(border.innerLeft, limits::kBorderWidth),
                          .innerRight = within<std::uint16_t>(border.innerRight, limits::kBorderWidth),
                          .innerTop = within<std::uint16_t>(border.innerTop, limits::kBorderWidth),
                          .innerBottom = within<std::uint16_t>(border.innerBottom, limits::kBorderWidth),
                          .hue = within<std::uint16_t>(border.hue, limits::kTenthsOfDegree),
                          .saturation = within<std::uint16_t>(border.saturation, limits::kTenthsOfPercent),
                          .luma = within<std::uint16_t>(border.luma, limits::kTenthsOfPercent)};
}

// Drops the SuperSource and box numbers, so the caller must use them to attach the border to the
// right box.
BoxBorder boxBorderOf(const BoxBorderState& state) {
    return BoxBorder{.enabled = state.enabled,
                     .outerVertical = state.outerVertical,
                     .outerHorizontal = state.outerHorizontal,
                     .innerLeft = state.innerLeft,
                     .innerRight = state.innerRight,
                     .innerTop = state.innerTop,
                     .innerBottom = state.innerBottom,
                     .hue = state.hue,
                     .saturation = state.saturation,
                     .luma = state.luma};
}

// Puts the box commands first, then art and border, then the box borders. The SuperSource number
// is taken from `to` alone; from.id is not looked at, so both states must describe the same
// SuperSource.
Bytes superSourceFramePayload(const SuperSourceState& from, const SuperSourceState& to,
                              ProtocolVersion version) {
    const auto id = static_cast<std::uint8_t>(to.id);
    Bytes payload = boxFramePayload(from.boxes, to.boxes, id, version);

    ArtChange art;
    // With art missing on either side there is nothing to compare, and the change keeps its
    // default values.
    if (from.art && to.art) {
        const ArtState was = artStateOf(*from.art, id);
        art.values = artStateOf(*to.art, id);
        const ArtState& now = art.values;
        // The mask compares converted values: two clips beyond the same limit both clamp to it and
        // count as unchanged. The values always hold the complete new art, whichever bits are set.
        art.mask = maskOf<std::uint8_t>({{was.fillSource != now.fillSource, artfield::kFillSource},
                                         {was.cutSource != now.cutSource, artfield::kCutSource},
                                         {was.placement != now.placement, artfield::kPlacement},
                                         {was.preMultiplied != now.preMultiplied, artfield::kPreMultiplied},
                                         {was.clip != now.clip, artfield::kClip},
                                         {was.gain != now.gain, artfield::kGain},
                                         {was.invertKey != now.invertKey, artfield::kInvertKey}});
    }
    BorderChange border;
    // Handled as the art is: a border missing on either side leaves the change at its defaults.
    if (from.border && to.border) {
        const BorderState was = borderStateOf(*from.border, id);
        border.values = borderStateOf(*to.border, id);
        const BorderState& now = border.values;
        border.mask = maskOf<std::uint16_t>(
            {{was.enabled != now.enabled, borderfield::kEnabled},
             {was.bevel != now.bevel, borderfield::kBevel},
             {was.outerWidth != now.outerWidth, borderfield::kOuterWidth},
             {was.innerWidth != now.innerWidth, borderfield::kInnerWidth},
             {was.outerSoftness != now.outerSoftness, borderfield::kOuterSoftness},
             {was.innerSoftness != now.innerSoftness, borderfield::kInnerSoftness},
             {was.bevelSoftness != now.bevelSoftness, borderfield::kBevelSoftness},
             {was.bevelPosition != now.bevelPosition, borderfield::kBevelPosition},
             {was.hue != now.hue, borderfield::kHue},
             {was.saturation != now.saturation, borderfield::kSaturation},
             {was.luma != now.luma, borderfield::kLuma},
             {was.lightSourceDirection != now.lightSourceDirection, borderfield::kLightSourceDirection},
             {was.lightSourceAltitude != now.lightSourceAltitude, borderfield::kLightSourceAltitude}});
    }
    appendSuperSourceChanges(payload, art, border, version);

    // Box borders are addressed by position, unlike the CSBP commands, which use the box's id.
    for (std::size_t n = 0; n < to.boxes.size(); ++n) {
        const auto& wasBorder = from.boxes[n].border;
        const auto& nowBorder = to.boxes[n].border;
        // A switcher state without box borders therefore never leads to a CSSB command, even when
        // the new frame has them.
        if (!wasBorder || !nowBorder) {
            continue;
        }
        const BoxBorderState was = boxBorderStateOf(*wasBorder, id, static_cast<std::uint8_t>(n));
        const BoxBorderState now = boxBorderStateOf(*nowBorder, id, static_cast<std::uint8_t>(n));
        const auto mask = maskOf<std::uint16_t>(
            {{was.enabled != now.enabled, boxborderfield::kEnabled},
             {was.outerVertical != now.outerVertical, boxborderfield::kOuterVertical},
             {was.outerHorizontal != now.outerHorizontal, boxborderfield::kOuterHorizontal},
             {was.innerLeft != now.innerLeft, boxborderfield::kInnerLeft},
             {was.innerRight != now.innerRight, boxborderfield::kInnerRight},
             {was.innerTop != now.innerTop, boxborderfield::kInnerTop},
             {was.innerBottom != now.innerBottom, boxborderfield::kInnerBottom},
             {was.hue != now.hue, boxborderfield::kHue},
             {was.saturation != now.saturation, boxborderfield::kSaturation},
             {was.luma != now.luma, boxborderfield::kLuma}});
        // An unchanged border adds no command; if only its hue changes, one CSSB goes out with the
        // hue bit set and all the values filled in.
        if (mask != 0) {
            appendCommand(payload, "CSSB", encodeBoxBorderChange(BoxBorderChange{mask, now}));
        }
    }
    return payload;
}

// Resends what is held without comparing it with `shown`, which serves only to tell whether art,
// border and box borders exist there. Every field is flagged, so values the switcher missed
// earlier are covered too.
Bytes heldValuesPayload(const SuperSourceState& shown, const SuperSourceTargets& held,
                        ProtocolVersion version) {
    const auto id = static_cast<std::uint8_t>(held.id);
    Bytes payload;
    for (std::size_t n = 0; n < held.boxes.size(); ++n) {
        if (!held.boxes[n]) {
            continue;
        }
        // The position decides which box is addressed, whatever id the target carries; the copy
        // keeps the caller's targets unchanged.
        Box box = *held.boxes[n];
        box.id = static_cast<int>(n);
        const BoxState values = boxStateOf(box, id);
        // The same split as in boxFramePayload: enabled, source, then everything else. Two held
        // boxes thus give six CSBP commands. The complement promotes to int, so the last mask is
        // cast back to 16 bits.
        for (const std::uint16_t mask :
             {boxfield::kEnabled, boxfield::kSource,
              static_cast<std::uint16_t>(boxfield::kAll & ~boxfield::kEnabled & ~boxfield::kSource)}) {
            appendCommand(payload, "CSBP", encodeBoxChange(BoxChange{mask, values}, version));
        }
    }
    ArtChange art;
    // Held art is left out when the shown state has none, and the border below likewise.
    if (held.art && shown.art) {
        art = ArtChange{artfield::kAll, artStateOf(*held.art, id)};
    }
    BorderChange border;
    if (held.border && shown.border) {
        border = BorderChange{borderfield::kAll, borderStateOf(*held.border, id)};
    }
    appendSuperSourceChanges(payload, art, border, version);
    for (std::size_t n = 0; n < held.boxes.size(); ++n) {
        // The first test also guards the dereference: a box that is not held has no border to look
        // at.
        if (held.boxes[n] && held.boxes[n]->border && shown.boxes[n].border) {
            appendCommand(payload, "CSSB",
                          encodeBoxBorderChange(BoxBorderChange{
                              boxborderfield::kAll,
                              boxBorderStateOf(*held.boxes[n]->border, id, static_cast<std::uint8_t>(n))}));
        }
    }
    return payload;
}

// Mirrors superSourceFramePayload: a part absent from either state stays as it was shown, because
// no command for it is sent. The result keeps the id of `shown`, not that of the frame.
SuperSourceState afterFrame(const SuperSourceState& shown, const SuperSourceState& frame) {
    SuperSourceState after = shown;
    for (std::size_t n = 0; n < after.boxes.size(); ++n) {
        // Values are taken over unrounded, so an x of 100.4 stays 100.4 here and is rounded only
        // when the next payload is built.
        Box box = frame.boxes[n];
        box.id = static_cast<int>(n);
        // The frame's border counts only if both have one. A border the frame lacks is kept from
        // `shown`, and one that `shown` lacks is not added.
        box.border = shown.boxes[n].border && box.border ? box.border : shown.boxes[n].border;
        after.boxes[n] = box;
    }
    if (shown.art && frame.art) {
        after.art = frame.art;
    }
    if (shown.border && frame.border) {
        after.border = frame.border;
    }
    return after;
}

} // namespace orbitcast::switcher
