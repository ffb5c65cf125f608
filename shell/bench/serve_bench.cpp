// Times serving the page's script through the asset cache, as the web view asks for it: the first request,
// which decompresses, then the median and the 99th percentile over many later ones.

#include "core/assets.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace orbitcast {
const AssetTable& embeddedPageAssets();
}

int main() {
    using namespace orbitcast;
    const AssetTable& table = embeddedPageAssets();
    const auto script = std::ranges::find_if(table.assets, [](const Asset& asset) {
        return asset.key.starts_with("/assets/") && asset.key.ends_with(".js");
    });
    if (script == table.assets.end()) {
        std::fprintf(stderr, "the page has no script asset\n");
        return 1;
    }
    const std::string url = std::string(kPageOrigin) + std::string(script->key);
    // The first request decompresses; the rest share the kept bytes, as the web view's later requests do.
    AssetCache cache(table);
    const auto firstStart = std::chrono::steady_clock::now();
    if (serveAssetRequest(cache, url).status != 200) {
        std::fprintf(stderr, "the script is not served\n");
        return 1;
    }
    const double firstMicros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - firstStart).count();
    constexpr int warmUp = 50;
    constexpr int runs = 3000;
    std::vector<double> micros;
    micros.reserve(runs);
    std::size_t servedBytes = 0;
    for (int i = 0; i < warmUp + runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const AssetResponse response = serveAssetRequest(cache, url);
        const auto end = std::chrono::steady_clock::now();
        if (response.status != 200 || response.contentType != "text/javascript") {
            std::fprintf(stderr, "unexpected answer %d %s\n", response.status, response.contentType.c_str());
            return 1;
        }
        servedBytes = response.body->size();
        if (i >= warmUp) {
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    std::ranges::sort(micros);
    const auto at = [&](double share) {
        return micros[static_cast<std::size_t>(share * static_cast<double>(micros.size() - 1))];
    };
    std::printf("script %.*s: %zu bytes compressed, %zu served\n", static_cast<int>(script->key.size()),
                script->key.data(), script->compressed.size(), servedBytes);
    std::printf("first request (decompressing): %.1f us\n", firstMicros);
    std::printf("serve time over %d later requests: median %.1f us, p99 %.1f us, min %.1f us, max %.1f us\n",
                runs, at(0.5), at(0.99), micros.front(), micros.back());
    return 0;
}
