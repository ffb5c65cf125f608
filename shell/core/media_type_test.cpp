#include "media_type.hpp"

#include <gtest/gtest.h>

namespace orbitcast {
namespace {

TEST(MediaType, ByExtension) {
    struct Case {
        std::string path;
        std::string type;
    };
    const Case cases[] = {
        {"index.html", "text/html"},    {"a/b.css", "text/css"},
        {"x.less", "text/css"},         {"x.sass", "text/css"},
        {"x.styl", "text/css"},         {"assets/index-X.js", "text/javascript"},
        {"m.mjs", "text/javascript"},   {"i.svg", "image/svg+xml"},
        {"d.json", "application/json"}, {"d.jsonld", "application/ld+json"},
        {"t.csv", "text/csv"},          {"f.ico", "image/vnd.microsoft.icon"},
        {"v.mp4", "video/mp4"},         {"r.rtf", "application/rtf"},
        {"n.txt", "text/plain"},        {"b.bin", "application/octet-stream"},
        {"unknown.xyz", "text/html"},   {"no-extension", "text/html"},
        {"dir.js/file", "text/html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mediaTypeByExtension(c.path), c.type) << c.path;
    }
}

TEST(MediaType, BySignature) {
    using namespace std::string_literals;
    struct Case {
        std::string content;
        std::optional<std::string_view> type;
    };
    const Case cases[] = {
        {"<!doctype html>\n<html>", "text/html"},
        {"  \n<!DOCTYPE HTML>", "text/html"},
        {"<HtMl lang=\"en\">", "text/html"},
        {"<div>", "text/html"},
        {"<!-- note -->", "text/html"},
        {"<html", std::nullopt}, // no end to the tag
        {"<htmlx>", std::nullopt},
        {"<svg xmlns=\"\">", std::nullopt},
        {"const a = 1;", std::nullopt},
        {"", std::nullopt},
        {"\x89PNG\r\n\x1A\n....", "image/png"},
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"GIF89a..", "image/gif"},
        {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
        {"\x00\x00\x01\x00\x01\x00"s, "image/vnd.microsoft.icon"},
        {"wOF2....", "font/woff2"},
        {"\x00"
         "asm\x01\x00\x00\x00"s,
         "application/wasm"},
        {"<?xml version=\"1.0\"?>", "text/xml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mediaTypeBySignature(c.content), c.type) << c.content;
    }
}

TEST(MediaType, SvgGoesByExtensionOtherwiseSignatureFirst) {
    EXPECT_EQ(mediaTypeFor("logo.svg", "<html><body></body></html>"), "image/svg+xml");
    EXPECT_EQ(mediaTypeFor("page.css", "<!doctype html>"), "text/html");
    EXPECT_EQ(mediaTypeFor("picture.txt", "\x89PNG\r\n\x1A\n"), "image/png");
    EXPECT_EQ(mediaTypeFor("style.css", "body { margin: 0 }"), "text/css");
    EXPECT_EQ(mediaTypeFor("readme", "plain words"), "text/html");
}

} // namespace
} // namespace orbitcast
