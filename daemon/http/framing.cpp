/*
 * Scans the raw text of a request head line by line, counting the fields that decide where the
 * body ends or whom the request is for, and returns a reason for refusal or nothing. A folded line
 * is refused at once; the counts are judged after the scan, so their order in the head does not
 * matter.
 */
#include "http/framing.hpp"

#include <algorithm>

namespace orbitcast {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has. Only ASCII letters are folded, whatever the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::optional<std::string> framingRefusal(std::string_view head) {
    int hosts = 0;
    int origins = 0;
    int lengths = 0;
    int encodings = 0;
    std::string_view encoding;
    // Starting at the first line end skips the request line.
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos) {
        at += 2;
        const std::size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos || end == at) {
            break;
        }
        const std::string_view line = head.substr(at, end - at);
        // Stays on the line end just found, which the next round steps over. In "GET /
        // HTTP/1.1\r\nHost: a\r\n\r\n" the field spans 16 to 23; the next round starts at 25,
        // finds a line end right there and stops.
        at = end;
        // A folded line continues the field above it; parsers that do not unfold it see another field.
        if (line.front() == ' ' || line.front() == '\t') {
            return "Header fields must not be folded onto a following line";
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue; // not a field at all: the parser refuses the head
        }
        const std::string_view name = line.substr(0, colon);
        if (equalsIgnoringCase(name, "Host")) {
            ++hosts;
        } else if (equalsIgnoringCase(name, "Origin")) {
            ++origins;
        } else if (equalsIgnoringCase(name, "Content-Length")) {
            ++lengths;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            ++encodings;
            encoding = trimmed(line.substr(colon + 1));
        }
    }
    if (hosts > 1) {
        return "A request must not have more than one Host header";
    }
    if (origins > 1) {
        return "A request must not have more than one Origin header";
    }
    if (encodings > 0 && lengths > 0) {
        return "A request must not have both Transfer-Encoding and Content-Length";
    }
    // "Chunked" passes, while "gzip, chunked" and an empty value are refused. `encoding` holds the
    // last value seen, which is enough because two such fields are refused anyway.
    if (encodings > 1 || (encodings == 1 && !equalsIgnoringCase(encoding, "chunked"))) {
        return "Transfer-Encoding must be chunked and nothing else; send other bodies with Content-Length";
    }
    return std::nullopt;
}

} // namespace orbitcast
