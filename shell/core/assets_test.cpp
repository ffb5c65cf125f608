/*
 * Tests the asset table, the cache and the answering of requests against the files of a small test
 * page. pageFile reads an asset's original, and what comes back is compared with it byte for byte.
 * The ServeRequest cases each send one URL through a new cache; DamagedTable builds tables with
 * assets left out or undecodable to reach the fallbacks and the error answer. The table from
 * testPageAssets must be built from the directory that ORBITCAST_TEST_PAGE_DIR names, or the
 * comparisons fail.
 */
#include "assets.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace orbitcast {
const AssetTable& testPageAssets();
}

namespace orbitcast {
namespace {

// Binary mode keeps line endings and image bytes as they are. A file that cannot be opened gives
// an empty string, so a wrong name shows up as differing content.
std::string pageFile(std::string_view relative) {
    std::ifstream in(std::filesystem::path(ORBITCAST_TEST_PAGE_DIR) / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AssetTable, HoldsEveryFileOfThePageAndGivesBackItsBytes) {
    const AssetTable& table = testPageAssets();
    std::vector<std::string> keys;
    for (const Asset& asset : table.assets) {
        keys.emplace_back(asset.key);
    }
    // The comparison covers the order too, so a file added to the test page needs its key at the
    // matching place in this list.
    EXPECT_EQ(keys, (std::vector<std::string>{"/about.html", "/assets/app-1a2b.js", "/docs/index.html",
                                              "/favicon.svg", "/images/dot.bin", "/images/dot.png",
                                              "/index.html", "/manifest.json", "/notes.txt"}));
    for (const Asset& asset : table.assets) {
        // The key's slash has to go: joining a directory with an absolute path would drop the
        // directory.
        const std::string original = pageFile(asset.key.substr(1));
        EXPECT_EQ(lookupAsset(table, asset.key), original) << asset.key;
        EXPECT_EQ(asset.size, original.size()) << asset.key;
    }
    EXPECT_EQ(lookupAsset(table, "/nothing.html"), std::nullopt);
    EXPECT_EQ(lookupAsset(table, "index.html"), std::nullopt) << "keys start with a slash";
}

TEST(AssetCache, DecompressesAnAssetOnceAndSharesItsBytes) {
    const AssetTable& table = testPageAssets();
    AssetCache cache(table);
    const auto first = cache.find("/assets/app-1a2b.js");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, pageFile("assets/app-1a2b.js"));
    // Comparing shared pointers compares addresses, so equal bytes in a second buffer would fail.
    EXPECT_EQ(cache.find("/assets/app-1a2b.js"), first) << "the same bytes, not a second copy";
    EXPECT_EQ(cache.find("/nothing.html"), nullptr);
}

TEST(AssetTable, ListsTheHashOfEachScript) {
    const AssetTable& table = testPageAssets();
    // The expected value belongs to the script's exact bytes; an edit of that file needs a new
    // hash from the command below.
    ASSERT_EQ(table.scriptHashes.size(), 1u);
    // openssl dgst -sha256 -binary shell/testdata/page/assets/app-1a2b.js | base64
    EXPECT_EQ(table.scriptHashes[0], "'sha256-bOkVQtLClVgOARrDLVx1nIQExHn2hz8zIJBrYtOoUwY='");
}

struct RequestCase {
    std::string url;
    std::string servedFile; // the file whose bytes make the body
    std::string mediaType;

    // NOLINTNEXTLINE(readability-identifier-naming): the name GoogleTest looks up to print a case
    friend void PrintTo(const RequestCase& c, std::ostream* out) {
        *out << (c.url.size() > 80 ? c.url.substr(0, 80) + "..." : c.url);
    }
};

class ServeRequest : public testing::TestWithParam<RequestCase> {};

// The new cache makes each case decompress its asset itself, so no case depends on another. The
// headers are compared as a list, so their order counts as well.
TEST_P(ServeRequest, AnswersWithTheAssetAndItsMediaType) {
    const RequestCase& c = GetParam();
    AssetCache cache(testPageAssets());
    const AssetResponse response = serveAssetRequest(cache, c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, c.mediaType);
    EXPECT_EQ(*response.body, pageFile(c.servedFile));
    using Headers = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(response.headers, (Headers{{"Access-Control-Allow-Origin", "orbitcast://localhost"},
                                         {"Content-Type", c.mediaType}}));
}

// Spelled out apart from kPageOrigin, so a change of that constant makes the cases fail.
const std::string kOrigin = "orbitcast://localhost";

// Each case names the file behind the first key that matches. With "//assets/app-1a2b.js" one
// slash is removed and the other serves as the key's own, so the script is found;
// "/deep/nested/route" misses three keys and ends at the document.
INSTANTIATE_TEST_SUITE_P(
    PageRequests, ServeRequest,
    testing::Values(
        RequestCase{kOrigin, "index.html", "text/html"},
        RequestCase{kOrigin + "/", "index.html", "text/html"},
        RequestCase{kOrigin + "/index.html", "index.html", "text/html"},
        RequestCase{kOrigin + "/assets/app-1a2b.js?v=3#top", "assets/app-1a2b.js", "text/javascript"},
        RequestCase{kOrigin + "/assets/app-1a2b.js#a?b", "assets/app-1a2b.js", "text/javascript"},
        RequestCase{kOrigin + "/deep/nested/route", "index.html", "text/html"},
        RequestCase{kOrigin + "/about", "about.html", "text/html"},      // the ".html" candidate
        RequestCase{kOrigin + "/docs", "docs/index.html", "text/html"},  // the "/index.html" candidate
        RequestCase{kOrigin + "/docs/", "docs/index.html", "text/html"}, // one trailing slash dropped
        RequestCase{kOrigin + "/favicon%2Esvg", "favicon.svg", "image/svg+xml"}, // decoded before the lookup
        // Its content opens like an HTML comment: ".svg" decides without a look at it.
        RequestCase{kOrigin + "/favicon.svg", "favicon.svg", "image/svg+xml"},
        RequestCase{kOrigin + "/images/dot.bin", "images/dot.bin", "image/png"}, // signature before extension
        RequestCase{kOrigin + "/notes.txt", "notes.txt", "text/html"},
        RequestCase{kOrigin + "/manifest.json", "manifest.json", "application/json"},
        // Falling back to the document, whose content is recognised whatever the path's extension.
        RequestCase{kOrigin + "/missing.css", "index.html", "text/html"},
        RequestCase{kOrigin + "//assets/app-1a2b.js", "assets/app-1a2b.js", "text/javascript"},
        // Not the page's origin: the path is empty.
        RequestCase{"https://example.com/assets/app-1a2b.js", "index.html", "text/html"},
        RequestCase{"orbitcast://other/assets/app-1a2b.js", "index.html", "text/html"}));

// Hostile paths: the table is an exact-match map, so nothing reaches past it; at worst the document comes
// back.
INSTANTIATE_TEST_SUITE_P(
    HostilePaths, ServeRequest,
    testing::Values(RequestCase{kOrigin + "/../../etc/passwd", "index.html", "text/html"},
                    RequestCase{kOrigin + "/%2e%2e/%2e%2e/etc/passwd", "index.html", "text/html"},
                    RequestCase{kOrigin + "/assets/..%2Fapp-1a2b.js", "index.html", "text/html"},
                    RequestCase{kOrigin + "/assets%2Fapp-1a2b.js", "assets/app-1a2b.js", "text/javascript"},
                    RequestCase{kOrigin + "/index.html%00.js", "index.html", "text/html"},
                    RequestCase{kOrigin + "/%00", "index.html", "text/html"},
                    RequestCase{kOrigin + "/%FF%FE%C0%AF", "index.html", "text/html"},
                    RequestCase{kOrigin + "/\xC0\xAF\xFF", "index.html", "text/html"},
                    RequestCase{kOrigin + "/%", "index.html", "text/html"},
                    RequestCase{kOrigin + "/" + std::string(200000, 'a') + ".js", "index.html", "text/html"},
                    RequestCase{kOrigin + "/" + std::string(5000, '/'), "index.html", "text/html"}));

// A table made from the test page's assets, with some left out or spoilt.
class DamagedTable : public testing::Test {
protected:
    // Appends to assets_ in the order of the page's table, whatever the order of the arguments,
    // and returns a view of it. Call it once per test: a second call would add to the same vector
    // and could move the elements the first table points at.
    AssetTable with(std::initializer_list<std::string_view> kept,
                    std::initializer_list<std::string_view> spoilt) {
        for (const Asset& asset : testPageAssets().assets) {
            if (std::ranges::find(kept, asset.key) != kept.end()) {
                assets_.push_back(asset);
            }
            if (std::ranges::find(spoilt, asset.key) != spoilt.end()) {
                // Only the bytes are replaced; key and size stay, so the asset is found and then
                // fails in decompression.
                assets_.push_back({asset.key, kGarbage, asset.size});
            }
        }
        return {assets_, {}};
    }

private:
    static constexpr unsigned char kGarbage[] = {0xFF, 0xFF, 0xFF, 0x00, 0x12};
    std::vector<Asset> assets_;
};

TEST_F(DamagedTable, AnAssetThatDoesNotDecompressFallsThroughToTheDocument) {
    // The script's key matches but yields no bytes, the two derived keys do not exist, and
    // "/index.html" answers with status 200. Despite the ".js" in the URL the type is that of the
    // document.
    const AssetTable table = with({"/index.html"}, {"/assets/app-1a2b.js"});
    EXPECT_EQ(lookupAsset(table, "/assets/app-1a2b.js"), std::nullopt);
    AssetCache cache(table);
    const AssetResponse response = serveAssetRequest(cache, kOrigin + "/assets/app-1a2b.js");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "text/html");
    EXPECT_EQ(*response.body, pageFile("index.html"));
}

TEST_F(DamagedTable, WithoutADocumentTheAnswerIsTheNotFoundText) {
    // The document is present but undecodable, so the last key fails as well.
    const AssetTable table = with({"/favicon.svg"}, {"/index.html"});
    AssetCache cache(table);
    struct Case {
        std::string url;
        std::string body;
    };
    // The text shows the path after its reduction: the bare origin becomes "index.html",
    // "/nothing/" loses its final slash, "/a%20b?x=1" loses its query and is decoded, and
    // "//twice" loses one slash of two.
    for (const Case& c : {Case{kOrigin, "asset not found: index.html"},
                          Case{kOrigin + "/nothing/", "asset not found: nothing"},
                          Case{kOrigin + "/a%20b?x=1", "asset not found: a b"},
                          Case{kOrigin + "//twice", "asset not found: /twice"}}) {
        const AssetResponse response = serveAssetRequest(cache, c.url);
        EXPECT_EQ(response.status, 500) << c.url;
        EXPECT_EQ(response.contentType, "text/plain") << c.url;
        EXPECT_EQ(*response.body, c.body) << c.url;
        using Headers = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(response.headers, (Headers{{"Access-Control-Allow-Origin", "orbitcast://localhost"},
                                             {"Content-Type", "text/plain"}}));
    }
    EXPECT_EQ(serveAssetRequest(cache, kOrigin + "/favicon.svg").status, 200);
}

TEST_F(DamagedTable, AStreamLongerThanItsRecordedSizeDoesNotCount) {
    const Asset& script = *std::ranges::find(testPageAssets().assets, "/assets/app-1a2b.js", &Asset::key);
    // With the size recorded one byte short, the buffer including its spare byte is exactly as
    // long as the script. Decoding succeeds, and the length check alone rejects the result.
    const std::vector<Asset> shrunk{{script.key, script.compressed, script.size - 1}};
    EXPECT_EQ(lookupAsset({shrunk, {}}, script.key), std::nullopt);
}

} // namespace
} // namespace orbitcast
