// The settings file: frameRateHz and atemHost, kept beside members that other versions may have written.
#pragma once

#include "store/preset_store.hpp"

#include <filesystem>
#include <optional>

namespace orbitcast {

inline constexpr double kDefaultFrameRateHz = 50;

/// An IPv4 address or a host name, without the white space around it; anything else is an error.
Result<std::string> checkSwitcherHost(std::string_view typed);

class SettingsStore {
public:
    /// Reads the settings file, first removing the temporary files that writes of it left when killed.
    SettingsStore(std::filesystem::path path, Reporter report, Disk& disk = systemDisk());

    double frameRateHz() const;
    std::optional<std::string> atemHost() const;

    /// {"frameRateHz": n, "atemHost": "..."}; atemHost only once one is known.
    Json toJson() const;

    /// Applies a PUT body: only frameRateHz (1 to 60) and atemHost. Bad input changes nothing.
    StoreResult<void> update(const Json& changes);
    StoreResult<void> setAtemHost(const std::string& host);

private:
    StoreResult<void> save(Json document);

    std::filesystem::path path_;
    Reporter report_;
    Disk& disk_;
    Json document_ = Json::object(); // the whole file, unknown members included
    bool unreadable_ = false;        // the file exists but does not parse: never overwritten
};

} // namespace orbitcast
