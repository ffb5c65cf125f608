#include "media_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace orbitcast {
namespace {

struct Signature {
    std::size_t offset;
    std::string_view bytes;
    std::string_view mediaType;
};

using namespace std::string_view_literals;

constexpr std::array kBinarySignatures{
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{8, "WEBP"sv, "image/webp"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"sv},
    Signature{0, "BM"sv, "image/bmp"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"sv},
    Signature{4, "ftyp"sv, "video/mp4"sv},
    Signature{0, "<?xml "sv, "text/xml"sv},
};

// Opening tags that mark an HTML document, compared without regard to letter case and followed by a space or
// '>'.
constexpr std::array kHtmlOpenings{
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv,  "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,   "<DIV"sv, "<FONT"sv,
    "<TABLE"sv,         "<A"sv,    "<STYLE"sv, "<TITLE"sv,  "<B"sv,      "<BODY"sv, "<BR"sv,  "<P"sv,
    "<!--"sv,
};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           });
}

bool isHtml(std::string_view content) {
    const auto start = content.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos) {
        return false;
    }
    content.remove_prefix(start);
    return std::ranges::any_of(kHtmlOpenings, [&](std::string_view opening) {
        if (!startsWithIgnoringCase(content, opening)) {
            return false;
        }
        if (opening == "<!--") {
            return true;
        }
        return content.size() > opening.size() &&
               (content[opening.size()] == ' ' || content[opening.size()] == '>');
    });
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::optional<std::string_view> mediaTypeBySignature(std::string_view content) {
    for (const Signature& signature : kBinarySignatures) {
        if (content.size() >= signature.offset + signature.bytes.size() &&
            content.substr(signature.offset, signature.bytes.size()) == signature.bytes) {
            return signature.mediaType;
        }
    }
    if (isHtml(content)) {
        return "text/html";
    }
    return std::nullopt;
}

std::string_view mediaTypeByExtension(std::string_view path) {
    const auto dot = path.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    struct Entry {
        std::string_view extension;
        std::string_view mediaType;
    };
    static constexpr std::array table{
        Entry{"html", "text/html"},        Entry{"css", "text/css"},
        Entry{"less", "text/css"},         Entry{"sass", "text/css"},
        Entry{"styl", "text/css"},         Entry{"js", "text/javascript"},
        Entry{"mjs", "text/javascript"},   Entry{"svg", "image/svg+xml"},
        Entry{"json", "application/json"}, Entry{"jsonld", "application/ld+json"},
        Entry{"csv", "text/csv"},          Entry{"ico", "image/vnd.microsoft.icon"},
        Entry{"mp4", "video/mp4"},         Entry{"rtf", "application/rtf"},
        Entry{"txt", "text/plain"},        Entry{"bin", "application/octet-stream"},
    };
    for (const Entry& entry : table) {
        if (entry.extension == extension) {
            return entry.mediaType;
        }
    }
    return "text/html";
}

std::string_view mediaTypeFor(std::string_view path, std::string_view content) {
    if (endsWith(path, ".svg")) {
        return "image/svg+xml";
    }
    if (const auto detected = mediaTypeBySignature(content)) {
        return *detected;
    }
    return mediaTypeByExtension(path);
}

} // namespace orbitcast
