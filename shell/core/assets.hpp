#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbitcast {

/// The page's own origin, from which every asset is served.
inline constexpr std::string_view kPageOrigin = "orbitcast://localhost";

/// One file of the page's build, compressed as one complete Brotli stream.
struct Asset {
    std::string_view key; ///< the file's path in the build output with one leading "/"
    std::span<const unsigned char> compressed;
    std::size_t size; ///< uncompressed bytes
};

/// The page's build output compiled into the executable.
struct AssetTable {
    std::span<const Asset> assets;
    /// "'sha256-<base64>'" for each script asset, ready for a content security policy.
    std::span<const std::string_view> scriptHashes;
};

/// The uncompressed bytes of the asset with `key`; nothing when no such asset exists or its bytes do not
/// decompress.
std::optional<std::string> lookupAsset(const AssetTable& table, std::string_view key);

/// The page's assets for the web view: each decompressed at its first request and kept, so later requests
/// share the same bytes. Used from one thread.
class AssetCache {
public:
    explicit AssetCache(const AssetTable& table);

    /// The bytes of the asset with `key`; null when no such asset exists or its bytes do not decompress.
    std::shared_ptr<const std::string> find(std::string_view key);

private:
    const AssetTable& table_;
    std::vector<std::shared_ptr<const std::string>> decoded_; ///< by position in the table; null until found
};

struct AssetResponse {
    int status = 200;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers; ///< including Content-Type
    std::shared_ptr<const std::string> body;                  ///< never null
};

/// Answers one request of the web view for `url` from the page's assets.
AssetResponse serveAssetRequest(AssetCache& assets, std::string_view url);

} // namespace orbitcast
