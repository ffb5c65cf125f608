/*
 * Keeps presets as one JSON file each, with a cache of what a listing needs. The files decide:
 * list() compares their stamps with the cache and reads again what differs, while get, read,
 * update and remove read the named file first. Each change to the cache goes through keep, forget
 * or forgetIf, which drop the sorted list and mark its text as outdated when the listing is
 * affected. A file that cannot be used is reported, remembered by its stamp and left in place. The
 * methods take no lock, so calls on one store must not overlap.
 */
#include "storage.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace orbitcast {

namespace fs = std::filesystem;

namespace {

// Copied into a string at once, since a later strerror call may overwrite the buffer.
std::string systemError(int error) {
    return std::strerror(error);
}

// The hash needs to agree only within one run, which is all std::hash promises; it is kept in
// memory with the cached preset and not written to the file.
std::size_t contentHash(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// An empty result means that the name is no preset file: "abc.txt" and ".json" both give one, and
// "abc.json" gives "abc" only if isPresetId accepts it.
std::string stemOfPresetFile(std::string_view name) {
    constexpr std::string_view suffix = ".json";
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) {
        return {};
    }
    std::string stem(name.substr(0, name.size() - suffix.size()));
    return isPresetId(stem) ? stem : std::string();
}

} // namespace

// A stamp is settled when the file's latest change was at least a second old at the moment of
// looking. Changed at 10.0 s and seen at 10.4 s it is not, seen at 11.0 s it is. A change time
// ahead of the clock gives a negative age and so counts as unsettled.
FileStamp stampOf(const struct stat& info, std::chrono::system_clock::time_point seenAt) {
    using namespace std::chrono;
    auto nanosecondsOf = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    const FileIdentity identity{static_cast<std::uint64_t>(info.st_ino),
                                static_cast<std::int64_t>(info.st_size), nanosecondsOf(info.st_mtim),
                                nanosecondsOf(info.st_ctim)};
    const sys_time<nanoseconds> latest{nanoseconds(std::max(identity.modifiedNs, identity.changedNs))};
    return FileStamp{identity, seenAt - latest >= seconds(1)};
}

PresetStore::PresetStore(fs::path directory, Reporter report, WallClock wallClock, Disk& disk)
    : directory_(std::move(directory)), report_(std::move(report)), wallClock_(std::move(wallClock)),
      disk_(disk) {
    // Comes before the scan because removing files changes the directory's times, and the stamp
    // the scan remembers would be outdated at once.
    removeLeftoverTemporaryFiles();
    rescan();
}

// The pointers lead into presets_, so they may be used only until a later call drops a preset from
// the cache.
std::vector<const StoredPreset*> PresetStore::list() {
    rescan();
    if (!newestFirst_) {
        std::vector<const StoredPreset*> presets;
        presets.reserve(presets_.size());
        for (const auto& [id, preset] : presets_) {
            presets.push_back(&preset);
        }
        std::sort(presets.begin(), presets.end(), [](const StoredPreset* a, const StoredPreset* b) {
            // Times in the daemon's fixed form sort as text in the order of time. Equal times fall
            // back to the id, so the order is the same on each sort.
            return a->createdAt != b->createdAt ? a->createdAt > b->createdAt : a->id > b->id;
        });
        newestFirst_ = std::move(presets);
    }
    return *newestFirst_;
}

std::shared_ptr<const std::string> PresetStore::listText() {
    // Has to run before the flag below is tested, because its rescan may find changes and clear
    // the flag.
    const std::vector<const StoredPreset*> presets = list();
    if (!listTextCurrent_) {
        // Writing into the last text's memory, when no answer still holds it, spares the page faults of
        // a new one: with 20,000 presets that is 13.5 MB, and 40 ms on a virtual machine.
        if (!listText_ || listText_.use_count() > 1) {
            listText_ = std::make_shared<std::string>();
        }
        std::string& text = *listText_;
        text.clear();
        // Two brackets, and one comma for each summary, which is one more than needed: summaries
        // of 10 and 20 bytes reserve 34 bytes for a text of 33.
        std::size_t size = 2;
        for (const StoredPreset* preset : presets) {
            size += preset->summaryText.size() + 1;
        }
        text.reserve(size);
        text += '[';
        for (const StoredPreset* preset : presets) {
            if (text.size() > 1) {
                text += ',';
            }
            text += preset->summaryText;
        }
        text += ']';
        listTextCurrent_ = true;
    }
    return listText_;
}

StoreResult<std::string> PresetStore::get(std::string_view id) {
    // No shape, as only the text is wanted: load then skips building members when the file still
    // matches the cache.
    auto loaded = loadNamed(id, nullptr);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    return compactJsonText(std::move(loaded->text));
}

StoreResult<Json> PresetStore::read(std::string_view id) {
    // This shape includes the motion plan, which the summary's does not.
    auto loaded = loadNamed(id, &storedRecordShape());
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    return std::move(loaded->members);
}

StoreResult<std::string> PresetStore::create(const PresetContent& content, const Json& source) {
    std::string id;
    struct stat info {};
    do {
        id = newPresetId();
    } while (presets_.contains(id) || ::lstat(pathOf(id).c_str(), &info) == 0);
    const std::string createdAt = nextCreatedAt();
    return write(id, makePresetRecord(id, createdAt, createdAt, source, content), content);
}

StoreResult<std::string> PresetStore::update(std::string_view id, const PresetContent& content) {
    // Does more than test for existence: on success the cache holds an entry made from the file's
    // present bytes, which the at() below relies on.
    if (auto existing = loadNamed(id, nullptr); !existing) {
        return std::unexpected(existing.error());
    }
    const std::string key(id);
    // The creation time and the source are not part of a request, so they are carried over from
    // the old record by way of its summary.
    const Json summary = Json::parse(presets_.at(key).summaryText);
    const Json& source = summary.at("source");
    const std::string updatedAt = isoTimestamp(std::chrono::system_clock::now());
    return write(key,
                 makePresetRecord(id, summary["createdAt"].get<std::string>(), updatedAt,
                                  source.is_null() ? daemonPresetSource() : source, content),
                 content);
}

StoreResult<void> PresetStore::remove(std::string_view id) {
    if (auto existing = loadNamed(id, nullptr); !existing) {
        return std::unexpected(existing.error());
    }
    const fs::path path = pathOf(id);
    auto removed = removeFileDurably(path, disk_);
    struct stat info {};
    // The cache follows what is on disk, not the result of the removal: once the name is gone its
    // entry goes too, even when a failure is returned below. Other lstat errors prove nothing and
    // leave the entry.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        forget(std::string(id));
    }
    if (!removed) {
        return std::unexpected(StoreError{StoreError::Kind::Failed, removed.error()});
    }
    return {};
}

void PresetStore::removeLeftoverTemporaryFiles() {
    // The qualified name picks the free function; without it the call would find this method.
    orbitcast::removeLeftoverTemporaryFiles(
        directory_, [](std::string_view target) { return !stemOfPresetFile(target).empty(); });
}

fs::path PresetStore::pathOf(std::string_view id) const {
    return directory_ / (std::string(id) + ".json");
}

void PresetStore::rescan() {
    // Taken before anything is looked at, so that "a second old" is judged on the safe side.
    const auto seenAt = wallClock_();
    struct stat info {};
    if (::stat(directory_.c_str(), &info) != 0) {
        // A directory that does not exist simply holds no presets and is not reported, unlike one
        // that cannot be looked at.
        if (errno != ENOENT) {
            reportOnce(directory_.string(), {}, "the preset directory cannot be read: " + systemError(errno));
        }
        forgetIf([](const StoredPreset&) { return true; });
        scannedDirectory_.reset();
        return;
    }
    // Adding, removing or renaming a name changes the directory's own times.
    const FileStamp directoryStamp = stampOf(info, seenAt);
    // The same identity is not enough: a stamp taken within a second of a change could hide a
    // second change with the same times.
    if (scannedDirectory_ && scannedDirectory_->settled &&
        scannedDirectory_->identity == directoryStamp.identity) {
        return;
    }
    DIR* directory = ::opendir(directory_.c_str());
    if (directory == nullptr) {
        reportOnce(directory_.string(), {}, "the preset directory cannot be read: " + systemError(errno));
        forgetIf([](const StoredPreset&) { return true; });
        scannedDirectory_.reset();
        return;
    }
    std::unordered_map<std::string, FileStamp> found;
    while (const dirent* entry = ::readdir(directory)) {
        std::string id = stemOfPresetFile(entry->d_name);
        // A link counts as the file it leads to.
        if (id.empty() || ::fstatat(::dirfd(directory), entry->d_name, &info, 0) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        found.emplace(std::move(id), stampOf(info, seenAt));
    }
    ::closedir(directory);
    forgetIf([&](const StoredPreset& preset) { return !found.contains(preset.id); });
    // A file read while its times were under a second old may have changed again within their granularity,
    // unseen: once they are a second old its bytes are compared with those read, and until then the
    // directory is not trusted either, so that a later listing comes back to it.
    bool pending = false;
    for (const auto& [id, stamp] : found) {
        const auto cached = presets_.find(id);
        // A file is looked up among the reported ones only when it is not cached, so `before` is
        // the stamp of the last look, good or bad. Unusable files are thereby skipped too instead
        // of being read on each scan.
        const auto reported = cached == presets_.end() ? reported_.find(id + ".json") : reported_.end();
        const FileStamp* before = cached != presets_.end()      ? &cached->second.stamp
                                  : reported != reported_.end() ? &reported->second
                                                                : nullptr;
        if (before != nullptr && before->identity == stamp.identity) {
            if (before->settled) {
                continue;
            }
            if (!stamp.settled) {
                pending = true;
                continue;
            }
            // A reported file has no cached hash to compare with, so it goes on to load. If it is
            // still unusable, reportOnce stays silent, as its identity has not changed.
            if (cached != presets_.end() && sameBytes(cached->second, stamp)) {
                continue;
            }
        }
        (void)load(id, stamp, nullptr);
    }
    // Remembered as settled only when no file is waiting for its second look; otherwise the
    // shortcut above fails next time and the whole directory is read again.
    scannedDirectory_ = FileStamp{directoryStamp.identity, directoryStamp.settled && !pending};
}

StoreResult<PresetStore::Loaded> PresetStore::loadNamed(std::string_view id, const JsonShape* shape) {
    const std::string key(id);
    // Checked before the id becomes part of a path, so only well-formed ids reach the file system.
    if (!isPresetId(id)) {
        return std::unexpected(StoreError{StoreError::Kind::NotFound, "No preset has the id " + key});
    }
    // Read before the file is looked at, as in rescan, so that its age comes out too small rather
    // than too large.
    const auto seenAt = wallClock_();
    struct stat info {};
    if (::stat(pathOf(id).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        forget(key);
        return std::unexpected(StoreError{StoreError::Kind::NotFound, "No preset has the id " + key});
    }
    return load(key, stampOf(info, seenAt), shape);
}

// Reads the file and compares its hash with the cached one. The same hash only renews the stamp;
// otherwise the text is parsed, checked by readStoredRecord and put in the cache. Without a shape
// the returned members may be null, so such callers must use only the text.
StoreResult<PresetStore::Loaded> PresetStore::load(const std::string& id, FileStamp stamp,
                                                   const JsonShape* shape) {
    const std::string fileName = id + ".json";
    // Each failure below ends here: the preset leaves the cache, the reason goes to the reporter,
    // and the caller learns only that there is no such preset.
    auto unreadable = [&](const std::string& why) -> StoreResult<Loaded> {
        forget(id);
        reportOnce(fileName, stamp, why);
        return std::unexpected(StoreError{StoreError::Kind::NotFound, "No preset has the id " + id});
    };
    auto text = readWholeFile(pathOf(id));
    if (!text) {
        return unreadable(text.error());
    }
    const std::size_t hash = contentHash(*text);
    if (const auto cached = presets_.find(id);
        cached != presets_.end() && cached->second.contentHash == hash) {
        // The very bytes the cache was made from, so a whole record: only what the caller reads is built.
        cached->second.stamp = stamp;
        Json members = shape != nullptr ? Json::parse(reduceJsonText(*text, *shape)) : Json();
        return Loaded{std::move(*text), std::move(members)};
    }
    // The whole text is checked; only the members the shape names are built.
    auto members = parseJsonText(*text, "it", shape != nullptr ? *shape : storedSummaryShape());
    if (!members) {
        return unreadable(members.error());
    }
    auto stored = readStoredRecord(*members, id);
    if (!stored) {
        return unreadable(stored.error());
    }
    // The file is good again, so a later failure counts as new and is reported.
    reported_.erase(fileName);
    keep(StoredPreset{id, stored->createdAt, dumpJson(stored->summary), std::move(stored->superSource), stamp,
                      hash});
    return Loaded{std::move(*text), std::move(*members)};
}

// On a match the newer, settled stamp is stored, so the next scan skips the file without reading
// it. On false nothing is changed, and the caller loads the file afresh.
bool PresetStore::sameBytes(StoredPreset& preset, FileStamp stamp) {
    auto text = readWholeFile(pathOf(preset.id));
    if (!text || contentHash(*text) != preset.contentHash) {
        return false;
    }
    preset.stamp = stamp;
    return true;
}

void PresetStore::keep(StoredPreset preset) {
    const auto cached = presets_.find(preset.id);
    if (cached == presets_.end()) {
        // Copied out first, because the preset that holds the id is moved in the same call.
        std::string id = preset.id;
        presets_.emplace(std::move(id), std::move(preset));
    } else {
        // Read again and shown the same (a GET, a file that was not yet settled): the listing stands.
        const bool same =
            cached->second.createdAt == preset.createdAt && cached->second.summaryText == preset.summaryText;
        // Assigned in place, so the pointers in newestFirst_ still lead to this entry when the
        // early return below keeps the list.
        cached->second = std::move(preset);
        if (same) {
            return;
        }
    }
    listingChanged();
}

void PresetStore::forget(const std::string& id) {
    // Forgetting an id that is not cached leaves the sorted list and its text standing.
    if (presets_.erase(id) > 0) {
        listingChanged();
    }
}

void PresetStore::forgetIf(const std::function<bool(const StoredPreset&)>& gone) {
    if (std::erase_if(presets_, [&](const auto& entry) { return gone(entry.second); }) > 0) {
        listingChanged();
    }
}

// Dropping the list is a must, not just a saving: it may point at entries that were just erased.
// The old text is only marked, so that listText can reuse its memory.
void PresetStore::listingChanged() {
    newestFirst_.reset();
    listTextCurrent_ = false;
}

// Reports a file again only when its identity has changed since the last time. The stamp is stored
// in either case, because rescan needs to know when the file has settled.
void PresetStore::reportOnce(const std::string& fileName, FileStamp stamp, const std::string& why) {
    const auto reported = reported_.find(fileName);
    const bool again = reported != reported_.end() && reported->second.identity == stamp.identity;
    reported_[fileName] = stamp;
    if (again) {
        return;
    }
    report_("orbitcast-daemon: skipping preset file " + (directory_ / fileName).string() + ": " + why +
            "; it is left as it is");
}

std::string PresetStore::nextCreatedAt() {
    // Strictly increasing, so that "newest first" keeps the order of creation within one millisecond.
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    // Two calls within the millisecond .123 give .123 and .124. If the clock is set back, the
    // times go on from the last one given, a millisecond at a time.
    lastCreated_ = std::max(now, lastCreated_ + milliseconds(1));
    return isoTimestamp(lastCreated_);
}

StoreResult<std::string> PresetStore::write(const std::string& id, const Json& record,
                                            const PresetContent& content) {
    const fs::path path = pathOf(id);
    // Taken before the write, so the new file counts as less than a second old and its stamp
    // starts out unsettled; a later scan then compares its bytes once.
    const auto seenAt = wallClock_();
    std::string text = presetRecordText(record, content);
    // Compact: indenting a deeply nested motion plan can make a file 60 times the size of its request.
    text += '\n';
    auto written = writeFileDurably(path, text, disk_);
    // Hashed with the newline still on, because load hashes the file as it is on disk. The newline
    // is taken off afterwards for the text that is returned.
    const std::size_t hash = contentHash(text);
    text.pop_back();
    // A failed write leaves the cache as it was, and the next look at the file settles what is
    // there.
    if (!written) {
        return std::unexpected(StoreError{StoreError::Kind::Failed, written.error()});
    }
    struct stat info {};
    // The summary comes from the same function that load uses, so a preset looks the same in a
    // listing whether it was just written or read from disk.
    auto stored = readStoredRecord(record, id);
    // If the file cannot be looked at, the write still counts as done and only the cache is not
    // updated.
    if (::stat(path.c_str(), &info) == 0 && stored) {
        keep(StoredPreset{id, stored->createdAt, dumpJson(stored->summary), std::move(stored->superSource),
                          stampOf(info, seenAt), hash});
    }
    return text;
}

} // namespace orbitcast
