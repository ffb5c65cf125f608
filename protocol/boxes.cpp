/*
 * Converts box states and box changes between bodies and structs, with one reader and one writer
 * driven by tables of offsets. The protocol version picks the table, the size check guards the
 * reader, and a mask decides which fields the writer fills. Decoding a change also runs the public
 * apply function, so a field added to a box must be handled in the tables, the reader, the writer
 * and that function alike.
 */
#include "protocol/boxes.hpp"

#include "protocol/fields.hpp"

namespace orbitcast::switcher {

using namespace fields;

namespace {

// Where each box field sits in a body: the two box commands share fields but not offsets.
struct BoxLayout {
    // Length of the whole body, including padding and a change's mask. The offset of the box's own
    // size field is `scale`.
    std::size_t size;
    int superSource; // -1: not in this layout
    std::size_t box, enabled, source, x, y, scale, cropped, top, bottom, left, right;
};

// The values are matched to members by position, so their order must follow the struct.
constexpr BoxLayout kBoxStateNew{24, 0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
constexpr BoxLayout kBoxStateOld{20, -1, 0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 18};
constexpr BoxLayout kBoxChangeNew{24, 2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22};
// The right crop ends at byte 21, yet the body has 24 bytes like the newer one. The size check
// therefore cannot tell the two change layouts apart; only the version does.
constexpr BoxLayout kBoxChangeOld{24, -1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20};

// Expects a body already checked against `at.size`, as the indexing here does no check of its own.
BoxState readBox(ByteView body, const BoxLayout& at) {
    BoxState box;
    // The sign is tested before the cast, since -1 as a size_t would be a huge index.
    box.superSource = at.superSource < 0 ? 0 : body[static_cast<std::size_t>(at.superSource)];
    box.box = body[at.box];
    box.enabled = body[at.enabled] != 0;
    box.source = readU16(body, at.source);
    box.x = readI16(body, at.x);
    box.y = readI16(body, at.y);
    box.size = readU16(body, at.scale);
    box.cropped = body[at.cropped] != 0;
    box.cropTop = readU16(body, at.top);
    box.cropBottom = readU16(body, at.bottom);
    box.cropLeft = readU16(body, at.left);
    box.cropRight = readU16(body, at.right);
    return box;
}

// Writes the fields in `mask` and the box's address; everything else stays zero.
Bytes writeBox(const BoxState& box, std::uint16_t mask, const BoxLayout& at) {
    Bytes body(at.size, 0);
    if (at.superSource >= 0) {
        body[static_cast<std::size_t>(at.superSource)] = box.superSource;
    }
    body[at.box] = box.box;
    if (mask & boxfield::kEnabled) {
        body[at.enabled] = box.enabled ? 1 : 0;
    }
    if (mask & boxfield::kSource) {
        writeU16(body, at.source, box.source);
    }
    if (mask & boxfield::kX) {
        writeI16(body, at.x, box.x);
    }
    if (mask & boxfield::kY) {
        writeI16(body, at.y, box.y);
    }
    if (mask & boxfield::kSize) {
        writeU16(body, at.scale, box.size);
    }
    if (mask & boxfield::kCropped) {
        body[at.cropped] = box.cropped ? 1 : 0;
    }
    if (mask & boxfield::kCropTop) {
        writeU16(body, at.top, box.cropTop);
    }
    if (mask & boxfield::kCropBottom) {
        writeU16(body, at.bottom, box.cropBottom);
    }
    if (mask & boxfield::kCropLeft) {
        writeU16(body, at.left, box.cropLeft);
    }
    if (mask & boxfield::kCropRight) {
        writeU16(body, at.right, box.cropRight);
    }
    return body;
}

const BoxLayout& boxStateLayout(ProtocolVersion version) {
    return hasSuperSourceIds(version) ? kBoxStateNew : kBoxStateOld;
}

const BoxLayout& boxChangeLayout(ProtocolVersion version) {
    return hasSuperSourceIds(version) ? kBoxChangeNew : kBoxChangeOld;
}

} // namespace

Decoded<BoxState> decodeBoxState(ByteView body, ProtocolVersion version) {
    const auto& layout = boxStateLayout(version);
    if (auto ok = checkSize("SSBP", body, layout.size, version); !ok) {
        return std::unexpected(ok.error());
    }
    return readBox(body, layout);
}

Bytes encodeBoxState(const BoxState& box, ProtocolVersion version) {
    // The full mask makes the writer fill every field, as a state has no mask of its own.
    return writeBox(box, boxfield::kAll, boxStateLayout(version));
}

Decoded<BoxChange> decodeBoxChange(ByteView body, ProtocolVersion version) {
    const auto& layout = boxChangeLayout(version);
    if (auto ok = checkSize("CSBP", body, layout.size, version); !ok) {
        return std::unexpected(ok.error());
    }
    // Drops bits that name no field: 0xfc02 becomes 0x0002. The reader takes in all fields at
    // first, masked or not.
    BoxChange change{static_cast<std::uint16_t>(readU16(body, 0) & boxfield::kAll), readBox(body, layout)};
    // Fields outside the mask carry nothing; keep them at their defaults rather than whatever was sent.
    BoxState values;
    // The address is copied by hand because applying a change leaves it alone. An unmasked size
    // ends up as its default 500, not 0.
    values.superSource = change.values.superSource;
    values.box = change.values.box;
    applyBoxChange(values, change);
    change.values = values;
    return change;
}

Bytes encodeBoxChange(const BoxChange& change, ProtocolVersion version) {
    const auto& layout = boxChangeLayout(version);
    auto body = writeBox(change.values, change.mask, layout);
    // Bytes 0 and 1 belong to no field in either change layout, so writing the mask last
    // overwrites nothing.
    writeU16(body, 0, change.mask & boxfield::kAll);
    return body;
}

// Does not compare addresses: the caller must pass the box that the change is meant for. An empty
// mask changes nothing.
void applyBoxChange(BoxState& box, const BoxChange& change) {
    const auto mask = change.mask;
    const auto& from = change.values;
    if (mask & boxfield::kEnabled) {
        box.enabled = from.enabled;
    }
    if (mask & boxfield::kSource) {
        box.source = from.source;
    }
    if (mask & boxfield::kX) {
        box.x = from.x;
    }
    if (mask & boxfield::kY) {
        box.y = from.y;
    }
    if (mask & boxfield::kSize) {
        box.size = from.size;
    }
    if (mask & boxfield::kCropped) {
        box.cropped = from.cropped;
    }
    if (mask & boxfield::kCropTop) {
        box.cropTop = from.cropTop;
    }
    if (mask & boxfield::kCropBottom) {
        box.cropBottom = from.cropBottom;
    }
    if (mask & boxfield::kCropLeft) {
        box.cropLeft = from.cropLeft;
    }
    if (mask & boxfield::kCropRight) {
        box.cropRight = from.cropRight;
    }
}

} // namespace orbitcast::switcher
