/*
 * Holds the kept creations in a list in memory and mirrors that list to one JSON file. load() has
 * to run before find() or keep() if earlier keys are to count, because keep() rewrites the whole
 * file from the list in memory. Expiry is judged against the time the caller passes in: find()
 * hides an expired entry, and the next keep() takes it out of the list and the file.
 */
#include "store/creation_keys.hpp"

#include "json/json_input.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace orbitcast {

namespace {

std::int64_t millisecondsOf(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

bool expired(const KeptCreation& creation, std::chrono::system_clock::time_point now) {
    // The bound is exclusive: 24 hours are 86,400,000 ms, so a key of exactly that age still
    // counts and one of 86,400,001 ms does not.
    return millisecondsOf(now) - creation.madeAtMs >
           std::chrono::duration_cast<std::chrono::milliseconds>(kCreationKeyLifetime).count();
}

} // namespace

CreationKeys::CreationKeys(std::filesystem::path file, std::function<void(const std::string&)> report,
                           Disk& disk)
    : file_(std::move(file)), report_(std::move(report)), disk_(disk) {}

void CreationKeys::load() {
    kept_.clear();
    struct stat info {};
    // Only a missing file passes silently as no keys; after another stat failure the read below is
    // tried and reports its own error.
    if (::stat(file_.c_str(), &info) != 0 && errno == ENOENT) {
        return;
    }
    auto damaged = [&](const std::string& why) {
        // Drops the entries taken over before the bad one, so a damaged file never counts in part.
        kept_.clear();
        report_("orbitcast-daemon: the idempotency keys in " + file_.string() + " cannot be read (" + why +
                "); requests sent again with an earlier key are stored as new presets");
    };
    auto text = readWholeFile(file_);
    if (!text) {
        return damaged(text.error());
    }
    auto parsed = parseJsonText(*text, "it");
    if (!parsed) {
        return damaged(parsed.error());
    }
    const Json* keys = parsed->is_object() ? optionalMember(*parsed, "keys") : nullptr;
    if (keys == nullptr || !keys->is_array()) {
        return damaged("it does not hold a list of keys");
    }
    for (const Json& entry : *keys) {
        const bool whole = entry.is_object() && entry.contains("key") && entry["key"].is_string() &&
                           entry.contains("request") && entry["request"].is_string() &&
                           entry.contains("presetId") && entry["presetId"].is_string() &&
                           entry.contains("madeAtMs") && entry["madeAtMs"].is_number_integer();
        if (!whole) {
            return damaged("an entry lacks its key, request, presetId or madeAtMs");
        }
        kept_.push_back(KeptCreation{.key = entry["key"].get<std::string>(),
                                     .request = entry["request"].get<std::string>(),
                                     .presetId = entry["presetId"].get<std::string>(),
                                     .madeAtMs = entry["madeAtMs"].get<std::int64_t>()});
    }
    // keep() drops from the front when the list is full, so the oldest must come first whatever
    // order the file had.
    std::ranges::sort(kept_, {}, &KeptCreation::madeAtMs);
}

std::optional<KeptCreation> CreationKeys::find(std::string_view key,
                                               std::chrono::system_clock::time_point now) const {
    const auto found = std::ranges::find(kept_, key, &KeptCreation::key);
    if (found == kept_.end() || expired(*found, now)) {
        return std::nullopt;
    }
    return *found;
}

Result<void> CreationKeys::keep(KeptCreation creation, std::chrono::system_clock::time_point now) {
    std::vector<KeptCreation> kept;
    kept.reserve(std::min(kept_.size() + 1, kMaxCreationKeys));
    for (const KeptCreation& earlier : kept_) {
        // find() takes the first match, so an earlier entry with the same key would hide the new
        // one if it stayed.
        if (!expired(earlier, now) && earlier.key != creation.key) {
            kept.push_back(earlier);
        }
    }
    kept.push_back(std::move(creation));
    if (kept.size() > kMaxCreationKeys) {
        // With 1,000 live keys and a new one the list holds 1,001, and the first goes.
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(kMaxCreationKeys));
    }
    // Written as text: building a JSON document of a thousand entries first would cost as much again.
    auto quoted = [](const std::string& text) { return dumpJson(Json(text)); };
    std::string text = "{\"keys\":[";
    for (const KeptCreation& entry : kept) {
        // The text ends in the bracket only before the first entry, which therefore gets no comma.
        text += text.back() == '[' ? "" : ",";
        text += "{\"key\":" + quoted(entry.key) + ",\"request\":" + quoted(entry.request) +
                ",\"presetId\":" + quoted(entry.presetId) +
                ",\"madeAtMs\":" + std::to_string(entry.madeAtMs) + "}";
    }
    text += "]}\n";
    // Kept in memory also when the file cannot be written: until a restart the key still holds.
    kept_ = std::move(kept);
    return writeFileDurably(file_, text, disk_);
}

} // namespace orbitcast
