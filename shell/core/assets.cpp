/*
 * Answers the web view's requests from the compressed asset table. serveAssetRequest reduces the
 * URL to a decoded path, tries up to four keys in the cache and builds the response from the first
 * that yields bytes. The cache decompresses an asset when it is first found and then shares the
 * result, whereas lookupAsset decompresses anew at each call.
 */
#include "assets.hpp"

#include "media_type.hpp"
#include "url_path.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>

namespace orbitcast {
namespace {

std::string keyOf(std::string_view path) {
    std::string key;
    key.reserve(path.size() + 1);
    if (!path.starts_with('/')) {
        key.push_back('/');
    }
    key.append(path);
    return key;
}

// The path inside the page origin, with query and fragment cut off; empty for a URL outside the origin.
std::string_view pathOf(std::string_view url) {
    // Whichever mark comes first ends the path: "/app.js#a?b" is cut at the "#".
    url = url.substr(0, url.find_first_of("?#"));
    if (url.starts_with(kPageOrigin) && url.size() > kPageOrigin.size()) {
        return url.substr(kPageOrigin.size());
    }
    return {};
}

AssetResponse respond(int status, std::string_view contentType, std::shared_ptr<const std::string> body) {
    AssetResponse response;
    response.status = status;
    response.contentType = contentType;
    response.headers = {
        {"Access-Control-Allow-Origin", std::string(kPageOrigin)},
        {"Content-Type", std::string(contentType)},
    };
    response.body = std::move(body);
    return response;
}

// The asset's bytes; nothing when its stream does not decode to exactly its recorded size.
std::optional<std::string> decompress(const Asset& asset) {
    // One spare byte: a stream that decodes to more than the recorded size does not fit and so fails.
    std::string bytes(asset.size + 1, '\0');
    std::size_t decoded = bytes.size();
    const auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(bytes.data()));
    // A stream just one byte too long still fits the buffer and decodes, so the length is compared
    // as well.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
        return std::nullopt;
    }
    bytes.resize(decoded);
    return bytes;
}

} // namespace

// One slot per asset, so a position in the table is also the position here. The table is held by
// reference and must outlive the cache.
AssetCache::AssetCache(const AssetTable& table) : table_(table), decoded_(table.assets.size()) {}

std::shared_ptr<const std::string> AssetCache::find(std::string_view key) {
    const auto found = std::ranges::find(table_.assets, key, &Asset::key);
    if (found == table_.assets.end()) {
        return nullptr;
    }
    auto& decoded = decoded_[static_cast<std::size_t>(found - table_.assets.begin())];
    // A failed decompression leaves the slot null, so the next request for that key tries again.
    if (!decoded) {
        if (auto bytes = decompress(*found)) {
            decoded = std::make_shared<const std::string>(std::move(*bytes));
        }
    }
    return decoded;
}

std::optional<std::string> lookupAsset(const AssetTable& table, std::string_view key) {
    const auto found = std::ranges::find(table.assets, key, &Asset::key);
    if (found == table.assets.end()) {
        return std::nullopt;
    }
    return decompress(*found);
}

AssetResponse serveAssetRequest(AssetCache& assets, std::string_view url) {
    std::string_view rawPath = pathOf(url);
    // The slash goes before decoding, so a final "%2F" is not taken for it.
    if (rawPath.ends_with('/')) {
        rawPath.remove_suffix(1);
    }
    std::string path = percentDecodeLossy(rawPath);
    if (path.empty()) {
        path = "index.html";
    } else if (path.starts_with('/')) {
        path.erase(0, 1);
    }

    // For "/docs/" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html"; the
    // last makes an unknown route show the document.
    const std::array candidates{keyOf(path), keyOf(std::string(path).append(".html")),
                                keyOf(std::string(path).append("/index.html")), std::string("/index.html")};
    for (const std::string& candidate : candidates) {
        if (auto bytes = assets.find(candidate)) {
            // The type follows the requested path, not the key that matched, and is worked out
            // before bytes is moved into the response.
            const std::string_view mediaType = mediaTypeFor(path, *bytes);
            return respond(200, mediaType, std::move(bytes));
        }
    }
    // Reached only when the document itself is absent or does not decompress.
    return respond(500, "text/plain",
                   std::make_shared<const std::string>(std::string("asset not found: ").append(path)));
}

} // namespace orbitcast
