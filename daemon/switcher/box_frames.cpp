#include "switcher/box_frames.hpp"

#include <algorithm>
#include <cmath>

namespace orbitcast::switcher {

namespace {

template <typename T> T whole(double value, double lowest, double highest) {
    return static_cast<T>(std::clamp(std::floor(value + 0.5), lowest, highest));
}

} // namespace

BoxState boxStateOf(const Box& box, std::uint8_t superSource) {
    BoxState state{
        .superSource = superSource,
        .box = static_cast<std::uint8_t>(box.id),
        .enabled = box.enabled,
        .source = static_cast<std::uint16_t>(std::clamp<std::int64_t>(box.source, 0, 65535)),
        .x = whole<std::int16_t>(box.x, -4800, 4800),
        .y = whole<std::int16_t>(box.y, -3400, 3400),
        .size = whole<std::uint16_t>(box.size, 70, 1000),
        .cropTop = whole<std::uint16_t>(box.cropTop, 0, 18000),
        .cropBottom = whole<std::uint16_t>(box.cropBottom, 0, 18000),
        .cropLeft = whole<std::uint16_t>(box.cropLeft, 0, 32000),
        .cropRight = whole<std::uint16_t>(box.cropRight, 0, 32000),
    };
    state.cropped = state.cropTop || state.cropBottom || state.cropLeft || state.cropRight;
    return state;
}

Box boxOf(const BoxState& state) {
    Box box{.id = state.box,
            .enabled = state.enabled,
            .source = state.source,
            .x = double(state.x),
            .y = double(state.y),
            .size = double(state.size)};
    if (state.cropped) {
        box.cropTop = state.cropTop;
        box.cropBottom = state.cropBottom;
        box.cropLeft = state.cropLeft;
        box.cropRight = state.cropRight;
    }
    return box;
}

Bytes boxFramePayload(const SuperSourceBoxes& from, const SuperSourceBoxes& to, std::uint8_t superSource,
                      ProtocolVersion version) {
    Bytes payload;
    auto append = [&](std::uint16_t mask, const BoxState& values) {
        if (mask != 0) {
            appendCommand(payload, "CSBP", encodeBoxChange(BoxChange{mask, values}, version));
        }
    };
    for (std::size_t n = 0; n < to.size(); ++n) {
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
            geometry = static_cast<std::uint16_t>(geometry | boxfield::kCropTop | boxfield::kCropBottom |
                                                  boxfield::kCropLeft | boxfield::kCropRight);
        }
        append(geometry, now);
    }
    return payload;
}

} // namespace orbitcast::switcher
