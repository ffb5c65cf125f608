// The keys that make a create safe to send again: which preset a request with a key made, kept in a file of
// the preset directory so that a restart of the daemon does not forget them.
#pragma once

#include "store/durable_files.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitcast {

/// The file in the preset directory that keeps the keys: JSON, but not named *.json, which tools take for
/// presets.
inline constexpr std::string_view kCreationKeysFileName = "idempotency.keys";
/// How long a key is kept after the preset was made.
inline constexpr std::chrono::hours kCreationKeyLifetime{24};
/// At most this many keys are kept; beyond it the oldest goes first. It bounds the file to about 300 KB.
inline constexpr std::size_t kMaxCreationKeys = 1000;

/// A create request's key, and what tells that request apart from another one sent with the same key.
struct CreationKey {
    std::string key;
    std::string request; // a hash of the endpoint and the body's bytes
};

/// A preset that a request with a key made.
struct KeptCreation {
    std::string key;
    std::string request;
    std::string presetId;
    std::int64_t madeAtMs = 0; // milliseconds since 1970 by the store's wall clock
};

class CreationKeys {
public:
    CreationKeys(std::filesystem::path file, std::function<void(const std::string&)> report, Disk& disk);

    /// Reads the file; a damaged one is reported and read as holding no keys, and replaced at the next write.
    void load();
    /// What a request with `key` made within the lifetime, if any.
    std::optional<KeptCreation> find(std::string_view key, std::chrono::system_clock::time_point now) const;
    /// Keeps a creation, drops the keys that have expired or are over the limit, and writes the file.
    Result<void> keep(KeptCreation creation, std::chrono::system_clock::time_point now);

private:
    std::filesystem::path file_;
    std::function<void(const std::string&)> report_;
    Disk& disk_;
    std::vector<KeptCreation> kept_; // oldest first
};

} // namespace orbitcast
