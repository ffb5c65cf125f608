/*
 * Checks the table of the page's compressed assets and the answers given to page requests from it.
 * Expected bodies are read from the test page's directory while the test runs and compared with
 * what the table decompresses to. One parameterised test covers how a URL leads to an asset and
 * how its media type is chosen. A fixture then builds tables with assets missing or unreadable, to
 * reach the fallback to the document and the error answer.
 */
#include "assets.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace orbitcast {
// Declared outside the unnamed namespace below, since a declaration in there would name a
// different function, local to this source.
const AssetTable& test_page_assets();
}

namespace orbitcast {
namespace {

// Takes a path without a leading slash, because joining an absolute path would replace the
// directory. Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives
// an empty string, so a wrong directory shows up as differing bodies.
std::string page_file(std::string_view relative) {
    std::ifstream in(std::filesystem::path(ORBITCAST_TEST_PAGE_DIR) / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AssetTable, HoldsEveryFileOfThePageAndGivesBackItsBytes) {
    const AssetTable& table = test_page_assets();
    std::vector<std::string> keys;
    for (const Asset& asset : table.assets)
        keys.emplace_back(asset.key);
    // Vectors compare element by element, so this checks the sorted order of the keys as well as
    // their presence, and an extra file fails too.
    EXPECT_EQ(keys, (std::vector<std::string>{"/about.html", "/assets/app-1a2b.js", "/docs/index.html",
                                              "/favicon.svg", "/images/dot.bin", "/images/dot.png",
                                              "/index.html", "/manifest.json", "/notes.txt"}));
    for (const Asset& asset : table.assets) {
        // Drops the key's leading slash to make the path relative.
        const std::string original = page_file(asset.key.substr(1));
        EXPECT_EQ(lookup_asset(table, asset.key), original) << asset.key;
        // The recorded size is that of the file before compression.
        EXPECT_EQ(asset.size, original.size()) << asset.key;
    }
    EXPECT_EQ(lookup_asset(table, "/nothing.html"), std::nullopt);
    EXPECT_EQ(lookup_asset(table, "index.html"), std::nullopt) << "keys start with a slash";
}

TEST(AssetTable, ListsTheHashOfEachScript) {
    const AssetTable& table = test_page_assets();
    // Ends the test unless there is exactly one entry, as the first is read next. The entry
    // includes the single quotes that a Content-Security-Policy source needs around a hash.
    ASSERT_EQ(table.script_hashes.size(), 1u);
    // openssl dgst -sha256 -binary testdata/page/assets/app-1a2b.js | base64
    EXPECT_EQ(table.script_hashes[0], "'sha256-bOkVQtLClVgOARrDLVx1nIQExHn2hz8zIJBrYtOoUwY='");
}

struct RequestCase {
    std::string url;
    std::string served_file; // the file whose bytes make the body
    std::string media_type;

    // GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without the
    // cut, the case with 200000 letters would flood the output.
    friend void PrintTo(const RequestCase& c, std::ostream* out) {
        *out << (c.url.size() > 80 ? c.url.substr(0, 80) + "..." : c.url);
    }
};

class ServeRequest : public testing::TestWithParam<RequestCase> {};

// Runs for each case of both suites below. The status is 200 even where no asset matches the path,
// because the document is served in its place.
TEST_P(ServeRequest, AnswersWithTheAssetAndItsMediaType) {
    const RequestCase& c = GetParam();
    const AssetResponse response = serve_asset_request(test_page_assets(), c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, c.media_type);
    EXPECT_EQ(response.body, page_file(c.served_file));
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // The media type is stated twice in a response, as a field and as a header, and both must
    // agree. The comparison also fixes the order of the headers.
    EXPECT_EQ(response.headers, (Headers{{"Access-Control-Allow-Origin", "orbitcast://localhost"},
                                         {"Content-Type", c.media_type}}));
}

// The page's scheme and host with no slash at the end, so that a case can use it bare or append a
// path.
const std::string origin = "orbitcast://localhost";

// A path can match as it stands, with ".html" added or with "/index.html" added: "/docs" is no
// key, but "/docs/index.html" is. Query and fragment are cut off in either order, as "?v=3#top"
// and "#a?b" show. A path that matches nothing, such as "/deep/nested/route", gets the document.
// The expected media type follows the content served, so "/missing.css" is answered as text/html.
INSTANTIATE_TEST_SUITE_P(
    PageRequests, ServeRequest,
    testing::Values(
        RequestCase{origin, "index.html", "text/html"}, RequestCase{origin + "/", "index.html", "text/html"},
        RequestCase{origin + "/index.html", "index.html", "text/html"},
        RequestCase{origin + "/assets/app-1a2b.js?v=3#top", "assets/app-1a2b.js", "text/javascript"},
        RequestCase{origin + "/assets/app-1a2b.js#a?b", "assets/app-1a2b.js", "text/javascript"},
        RequestCase{origin + "/deep/nested/route", "index.html", "text/html"},
        RequestCase{origin + "/about", "about.html", "text/html"},              // the ".html" candidate
        RequestCase{origin + "/docs", "docs/index.html", "text/html"},          // the "/index.html" candidate
        RequestCase{origin + "/docs/", "docs/index.html", "text/html"},         // one trailing slash dropped
        RequestCase{origin + "/favicon%2Esvg", "favicon.svg", "image/svg+xml"}, // decoded before the lookup
        // Its content opens like an HTML comment: ".svg" decides without a look at it.
        RequestCase{origin + "/favicon.svg", "favicon.svg", "image/svg+xml"},
        RequestCase{origin + "/images/dot.bin", "images/dot.bin", "image/png"}, // signature before extension
        RequestCase{origin + "/notes.txt", "notes.txt", "text/html"},
        RequestCase{origin + "/manifest.json", "manifest.json", "application/json"},
        // Falling back to the document, whose content is recognised whatever the path's extension.
        RequestCase{origin + "/missing.css", "index.html", "text/html"},
        RequestCase{origin + "//assets/app-1a2b.js", "assets/app-1a2b.js", "text/javascript"},
        // Not the page's origin: the path is empty.
        RequestCase{"https://example.com/assets/app-1a2b.js", "index.html", "text/html"},
        RequestCase{"orbitcast://other/assets/app-1a2b.js", "index.html", "text/html"}));

// Hostile paths: the table is an exact-match map, so nothing reaches past it; at worst the document comes
// back.
INSTANTIATE_TEST_SUITE_P(
    HostilePaths, ServeRequest,
    testing::Values(RequestCase{origin + "/../../etc/passwd", "index.html", "text/html"},
                    RequestCase{origin + "/%2e%2e/%2e%2e/etc/passwd", "index.html", "text/html"},
                    RequestCase{origin + "/assets/..%2Fapp-1a2b.js", "index.html", "text/html"},
                    RequestCase{origin + "/assets%2Fapp-1a2b.js", "assets/app-1a2b.js", "text/javascript"},
                    RequestCase{origin + "/index.html%00.js", "index.html", "text/html"},
                    RequestCase{origin + "/%00", "index.html", "text/html"},
                    RequestCase{origin + "/%FF%FE%C0%AF", "index.html", "text/html"},
                    RequestCase{origin + "/\xC0\xAF\xFF", "index.html", "text/html"},
                    RequestCase{origin + "/%", "index.html", "text/html"},
                    RequestCase{origin + "/" + std::string(200000, 'a') + ".js", "index.html", "text/html"},
                    RequestCase{origin + "/" + std::string(5000, '/'), "index.html", "text/html"}));

// A table made from the test page's assets, with some left out or spoilt.
class DamagedTable : public testing::Test {
protected:
    // Builds a table of the kept assets unchanged and the spoilt ones under their own key and size
    // but with unreadable data; an asset in neither list is left out. Call it once per test, since
    // a second call would add to the same entries.
    AssetTable with(std::initializer_list<std::string_view> kept,
                    std::initializer_list<std::string_view> spoilt) {
        // Walking the page's own table keeps its key order, whatever order the lists name the
        // assets in.
        for (const Asset& asset : test_page_assets().assets) {
            if (std::ranges::find(kept, asset.key) != kept.end())
                assets_.push_back(asset);
            if (std::ranges::find(spoilt, asset.key) != spoilt.end())
                assets_.push_back({asset.key, garbage_, asset.size});
        }
        return {assets_, {}};
    }

private:
    // The tests rely on these bytes failing to decompress.
    static constexpr unsigned char garbage_[] = {0xFF, 0xFF, 0xFF, 0x00, 0x12};
    // A member, so the entries last until the test ends and not just until with() returns.
    // GoogleTest makes a new fixture for each test, so it starts empty.
    std::vector<Asset> assets_;
};

TEST_F(DamagedTable, AnAssetThatDoesNotDecompressFallsThroughToTheDocument) {
    const AssetTable table = with({"/index.html"}, {"/assets/app-1a2b.js"});
    // The lookup alone reports nothing for the spoilt script, just as for an unknown key. The
    // request then carries on to the document and still ends with 200.
    EXPECT_EQ(lookup_asset(table, "/assets/app-1a2b.js"), std::nullopt);
    const AssetResponse response = serve_asset_request(table, origin + "/assets/app-1a2b.js");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(response.body, page_file("index.html"));
}

TEST_F(DamagedTable, WithoutADocumentTheAnswerIsTheNotFoundText) {
    // The document itself is spoilt here, so the last fallback fails too.
    const AssetTable table = with({"/favicon.svg"}, {"/index.html"});
    struct Case {
        std::string url;
        std::string body;
    };
    // The text names the path after decoding, without its query and without one slash at each end:
    // "/a%20b?x=1" becomes "a b", and "//twice" keeps its second slash. An empty path is reported
    // as index.html.
    for (const Case& c :
         {Case{origin, "asset not found: index.html"}, Case{origin + "/nothing/", "asset not found: nothing"},
          Case{origin + "/a%20b?x=1", "asset not found: a b"},
          Case{origin + "//twice", "asset not found: /twice"}}) {
        const AssetResponse response = serve_asset_request(table, c.url);
        // A missing asset is answered with 500, not 404.
        EXPECT_EQ(response.status, 500) << c.url;
        EXPECT_EQ(response.content_type, "text/plain") << c.url;
        EXPECT_EQ(response.body, c.body) << c.url;
        using Headers = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(response.headers, (Headers{{"Access-Control-Allow-Origin", "orbitcast://localhost"},
                                             {"Content-Type", "text/plain"}}));
    }
    // A spoilt document does not affect assets that can be read.
    EXPECT_EQ(serve_asset_request(table, origin + "/favicon.svg").status, 200);
}

TEST_F(DamagedTable, AStreamLongerThanItsRecordedSizeDoesNotCount) {
    // Dereferenced without a check for the end, so the test page must contain this script.
    const Asset& script = *std::ranges::find(test_page_assets().assets, "/assets/app-1a2b.js", &Asset::key);
    // The compressed data is intact and only the recorded size is one too small. The lookup must
    // then return nothing, not a script that lacks its last byte.
    const std::vector<Asset> shrunk{{script.key, script.compressed, script.size - 1}};
    EXPECT_EQ(lookup_asset({shrunk, {}}, script.key), std::nullopt);
}

} // namespace
} // namespace orbitcast
