#include "url_path.hpp"

#include <optional>

namespace orbitcast {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

std::optional<unsigned char> hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned char>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned char>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned char>(c - 'A' + 10);
    }
    return std::nullopt;
}

// Length of a well-formed sequence starting with `lead` and the allowed range of its second byte, or 0 for a
// byte that cannot start one.
struct LeadByte {
    int length;
    unsigned char secondMin;
    unsigned char secondMax;
};

LeadByte classify(unsigned char lead) {
    if (lead < 0x80) {
        return {1, 0, 0};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (lead == 0xED) { // excludes the UTF-16 surrogates
        return {3, 0x80, 0x9F};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (lead == 0xF4) { // nothing above U+10FFFF
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

} // namespace

std::string utf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const LeadByte kind = classify(lead);
        if (kind.length == 1) {
            out.push_back(bytes[i]);
            ++i;
            continue;
        }
        if (kind.length == 0) {
            out.append(kReplacementCharacter);
            ++i;
            continue;
        }
        std::size_t consumed = 1;
        bool complete = true;
        for (int k = 1; k < kind.length; ++k) {
            if (i + consumed >= bytes.size()) {
                complete = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(bytes[i + consumed]);
            const unsigned char min = k == 1 ? kind.secondMin : 0x80;
            const unsigned char max = k == 1 ? kind.secondMax : 0xBF;
            if (byte < min || byte > max) {
                complete = false;
                break;
            }
            ++consumed;
        }
        if (complete) {
            out.append(bytes.substr(i, consumed));
        } else {
            out.append(kReplacementCharacter);
        }
        i += consumed;
    }
    return out;
}

std::string percentDecodeLossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = hexValue(text[i + 1]);
            const auto low = hexValue(text[i + 2]);
            if (high && low) {
                bytes.push_back(static_cast<char>(*high << 4 | *low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return utf8Lossy(bytes);
}

} // namespace orbitcast
