/*
 * Turns the box changes of one datagram into one line of JSON text, where each entry names its box
 * and mask and then carries just the values whose mask bit is set.
 */
#include "change_log.hpp"

#include <nlohmann/json.hpp>

namespace orbitcast::emulator {

std::string changeLogLine(std::int64_t monotonicNs, std::size_t datagramSize,
                          const std::vector<switcher::BoxChange>& changes) {
    namespace field = switcher::boxfield;
    auto list = nlohmann::json::array();
    for (const auto& change : changes) {
        const auto& v = change.values;
        nlohmann::json entry{{"superSource", v.superSource}, {"box", v.box}, {"mask", change.mask}};
        // A field left out was not part of the change, which differs from one set to zero: a mask
        // of kX | kY adds "x" and "y" and nothing else.
        const auto put = [&](std::uint16_t bit, const char* name, auto value) {
            if ((change.mask & bit) != 0) {
                entry[name] = value;
            }
        };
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
        list.push_back(std::move(entry));
    }
    const nlohmann::json line{
        {"monotonicNs", monotonicNs}, {"size", datagramSize}, {"changes", std::move(list)}};
    // Without an indent argument dump() writes no line breaks; no newline is appended either.
    return line.dump();
}

} // namespace orbitcast::emulator
