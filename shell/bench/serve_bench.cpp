// Times serving the page's script through the asset table (Brotli decompression and the response), as the web
// view asks for it. Prints the median and the 99th percentile over many requests.

#include "assets.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace orbitcast {
const AssetTable& embedded_page_assets();
}

int main() {
    using namespace orbitcast;
    const AssetTable& table = embedded_page_assets();
    const auto script = std::ranges::find_if(table.assets, [](const Asset& asset) {
        return asset.key.starts_with("/assets/") && asset.key.ends_with(".js");
    });
    if (script == table.assets.end()) {
        std::fprintf(stderr, "the page has no script asset\n");
        return 1;
    }
    const std::string url = std::string(page_origin) + std::string(script->key);
    constexpr int warm_up = 50;
    constexpr int runs = 3000;
    std::vector<double> micros;
    micros.reserve(runs);
    std::size_t served_bytes = 0;
    for (int i = 0; i < warm_up + runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const AssetResponse response = serve_asset_request(table, url);
        const auto end = std::chrono::steady_clock::now();
        if (response.status != 200 || response.content_type != "text/javascript") {
            std::fprintf(stderr, "unexpected answer %d %s\n", response.status, response.content_type.c_str());
            return 1;
        }
        served_bytes = response.body.size();
        if (i >= warm_up)
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::ranges::sort(micros);
    const auto at = [&](double share) {
        return micros[static_cast<std::size_t>(share * (micros.size() - 1))];
    };
    std::printf("script %.*s: %zu bytes compressed, %zu served\n", static_cast<int>(script->key.size()),
                script->key.data(), script->compressed.size(), served_bytes);
    std::printf("serve time over %d requests: median %.1f us, p99 %.1f us, min %.1f us, max %.1f us\n", runs,
                at(0.5), at(0.99), micros.front(), micros.back());
    return 0;
}
