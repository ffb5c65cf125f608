/*
 * Serves presets from a cache, presets_, that each listing first brings up to date with the
 * directory. A start fills it from the index, then rescan reads the files whose stamps leave
 * doubt; a request naming one preset has loadNamed look at its file again. Both paths lead to
 * load, which checks a record and hands it to keep, while write stores the file first and caches
 * it after. Replaced or forgotten presets mark the index stale and, where the listing shows it,
 * drop the prepared order and text. Clock before stat, stat before read: that order lets a change
 * in between be found later.
 */
#include "store/preset_store.hpp"

#include "store/preset_files.hpp"
#include "store/preset_index.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbitcast {

namespace fs = std::filesystem;
using namespace preset_files;

// Settled means the later of the two times lies at least a second before seenAt: for a file last
// changed at 10.4 s, a look at 11.4 s is settled and one at 11.3 s is not. A time ahead of the
// clock gives a negative age, so it is not settled either. Callers must take seenAt before the
// stat, or a fresh change could pass for an old one.
FileStamp stampOf(const struct stat& info, std::chrono::system_clock::time_point seenAt) {
    using namespace std::chrono;
    auto nanosecondsOf = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    const FileIdentity identity{static_cast<std::uint64_t>(info.st_ino),
                                static_cast<std::int64_t>(info.st_size), nanosecondsOf(info.st_mtim),
                                nanosecondsOf(info.st_ctim)};
    // The change time counts as well because a program can set the modification time back, which
    // itself moves the change time forward.
    const sys_time<nanoseconds> latest{nanoseconds(std::max(identity.modifiedNs, identity.changedNs))};
    return FileStamp{identity, seenAt - latest >= seconds(1)};
}

// The first call turns the text kept in layout_ into a Layout and later calls return that one.
// Although const, it writes the mutable member, so first calls on one preset must not run at the
// same time on two threads.
const Layout& StoredPreset::layout() const {
    if (const std::string* rest = std::get_if<std::string>(&layout_)) {
        // An index line is checked whole before it is used; should the layout still not read, the preset
        // is never marked live rather than marked wrongly.
        auto summary = parseJsonText(summaryText, "the summary");
        auto layout = parseJsonText(*rest, "the layout");
        // Starts as an error, so that a text that does not parse, or a summary without boxes, ends
        // in the empty layout below.
        Result<Layout> read = std::unexpected("unread");
        // Undoes the split made by layoutRestText: the id comes back from the summary's
        // superSourceId, or 0 when it has none, and the boxes are moved out of the copy parsed
        // here, which leaves summaryText untouched.
        if (summary && layout && summary->is_object() && layout->is_object() && summary->contains("boxes")) {
            (*layout)["id"] = summary->value("superSourceId", Json(0));
            (*layout)["boxes"] = std::move((*summary)["boxes"]);
            read = readLayout(*layout, "superSource");
        }
        // This assignment destroys the string that rest points to, so it has to come after the
        // last use of rest.
        layout_ = read ? std::move(*read) : Layout{};
    }
    return std::get<Layout>(layout_);
}

// A preset whose layout was not asked for since the index was read gives its text back unparsed,
// which keeps saving the index cheap. Otherwise the id and boxes are taken out, since layout()
// gets them from the summary.
std::string StoredPreset::layoutRestText() const {
    if (const std::string* rest = std::get_if<std::string>(&layout_)) {
        return *rest;
    }
    Json rest = layoutToJson(std::get<Layout>(layout_));
    rest.erase("id");
    rest.erase("boxes");
    return dumpJson(rest);
}

// creationKeys_ is built from directory_, report_ and disk_, which works because the class
// declares those three before it.
PresetStore::PresetStore(fs::path directory, Reporter report, WallClock wallClock, Disk& disk)
    : directory_(std::move(directory)), report_(std::move(report)), wallClock_(std::move(wallClock)),
      disk_(disk), creationKeys_(directory_ / kCreationKeysFileName, report_, disk_) {
    loadDirectory();
}

PresetStore::PresetStore(InBackground /*unused*/, fs::path directory, Reporter report, WallClock wallClock,
                         Disk& disk)
    : directory_(std::move(directory)), report_(std::move(report)), wallClock_(std::move(wallClock)),
      disk_(disk), creationKeys_(directory_ / kCreationKeysFileName, report_, disk_) {
    // Started in the body, when every member has been initialised, since the thread uses them
    // through this.
    loader_ = std::thread([this] { loadDirectory(); });
}

// The wait comes first: the thread may still be writing indexStale_ and presets_, and destroying a
// std::thread that was not joined ends the program.
PresetStore::~PresetStore() {
    awaitLoaded();
    if (indexStale_) {
        saveIndex();
    }
}

// The order matters. An unfinished import is completed before leftovers are removed, or the
// temporary files its journal names would go with them, and before the rundown and presets are
// read, so that both include what it brought. The index comes before rescan, which compares the
// files with the stamps it gave.
void PresetStore::loadDirectory() {
    completeImport();
    removeLeftoverTemporaryFiles();
    loadOrder();
    creationKeys_.load();
    loadIndex();
    rescan();
    // Saved now and not just at the end, so that a daemon that is killed later still leaves an
    // index for the next start.
    if (indexStale_) {
        saveIndex();
    }
}

// Does nothing once the thread is joined, or when the store was read in the foreground. Joining is
// not guarded by a lock, so two threads must not make their first call at once.
void PresetStore::awaitLoaded() {
    if (loader_.joinable()) {
        loader_.join();
    }
}

// The pointers lead into presets_. Its nodes stay put when the map grows and keep replaces a
// preset within its node, but a preset that is forgotten takes its pointer with it, so they should
// not be kept across another call on the store.
std::vector<const StoredPreset*> PresetStore::list() {
    awaitLoaded();
    rescan();
    if (!listed_) {
        // Maps each id to its index in the rundown; the views point into order_, which must not
        // change while they are used. Of an id named twice, the first place counts.
        std::unordered_map<std::string_view, std::size_t> place;
        for (std::size_t i = 0; i < order_.size(); ++i) {
            place.emplace(order_[i], i);
        }
        // Each preset's place is looked up once, not at every comparison.
        const auto unplaced = order_.size();
        // With the rundown b, a and the presets a, b and c, the places are 1, 0 and 2: c gets the
        // rundown's length, which is past every index, and the listing reads b, a, c.
        std::vector<std::pair<std::size_t, const StoredPreset*>> placed;
        placed.reserve(presets_.size());
        for (const auto& [id, preset] : presets_) {
            const auto found = place.find(preset.id);
            placed.emplace_back(found == place.end() ? unplaced : found->second, &preset);
        }
        // Places are equal just among presets the rundown does not name. Those compare by
        // createdAt as text, later first, and then by id, so that the order does not depend on how
        // the map happens to be laid out.
        std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) {
                return a.first < b.first;
            }
            return a.second->createdAt != b.second->createdAt ? a.second->createdAt > b.second->createdAt
                                                              : a.second->id > b.second->id;
        });
        std::vector<const StoredPreset*> presets;
        presets.reserve(placed.size());
        for (const auto& [where, preset] : placed) {
            presets.push_back(preset);
        }
        listed_ = std::move(presets);
    }
    return *listed_;
}

// list() has to run before the flag is looked at, since its rescan may find a change that makes
// the text out of date.
std::shared_ptr<const std::string> PresetStore::listText() {
    awaitLoaded();
    const std::vector<const StoredPreset*> presets = list();
    if (!listTextCurrent_) {
        // Writing into the last text's memory, when no answer still holds it, spares the page faults of
        // a new one: with 20,000 presets that is 13.5 MB, and 40 ms on a virtual machine.
        if (!listText_ || listText_.use_count() > 1) {
            listText_ = std::make_shared<std::string>();
        }
        std::string& text = *listText_;
        text.clear();
        // Two for the brackets, and one comma for each summary, which is one more than needed:
        // summaries of 10 and 20 bytes reserve 34 and fill 33. Reserving once avoids copies while
        // the text grows.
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
    auto version = getVersion(id);
    if (!version) {
        return std::unexpected(version.error());
    }
    return std::move(version->text);
}

// The revision is taken of the file's text as read, before it is moved away and compacted. unmet
// does the same, so the revision given out here is the one a later condition is compared with.
StoreResult<PresetVersion> PresetStore::getVersion(std::string_view id) {
    awaitLoaded();
    auto loaded = loadNamed(id, nullptr);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    std::string revision = revisionOf(loaded->text);
    return PresetVersion{compactJsonText(std::move(loaded->text)), std::move(revision)};
}

StoreResult<Json> PresetStore::read(std::string_view id) {
    awaitLoaded();
    auto loaded = loadNamed(id, &storedRecordShape());
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    return std::move(loaded->members);
}

// Without a key nothing is looked up or kept, so the same content sent twice makes two presets.
StoreResult<std::string> PresetStore::create(const PresetContent& content, const Json& source) {
    auto created = createOnce(content, source, std::nullopt);
    if (!created) {
        return std::unexpected(created.error());
    }
    return std::move(created->preset.text);
}

// A known key is answered from the stored preset and writes nothing. Otherwise the preset is
// written first, then the rundown, then the key; a failure of the last two does not undo the
// preset.
StoreResult<Creation> PresetStore::createOnce(const PresetContent& content, const Json& source,
                                              const std::optional<CreationKey>& key) {
    awaitLoaded();
    const auto now = wallClock_();
    if (const auto made = key ? creationKeys_.find(key->key, now) : std::nullopt) {
        auto stored = getVersion(made->presetId);
        if (!stored) {
            return std::unexpected(
                StoreError{StoreError::Kind::Gone,
                           "The preset " + made->presetId +
                               " that this Idempotency-Key made has been deleted since, so nothing "
                               "was stored; to store it again, send the request with a new key"});
        }
        // Compared after the preset is known to exist, so a key whose preset is gone answers Gone
        // even when the request differs too.
        if (made->request != key->request) {
            return std::unexpected(StoreError{
                StoreError::Kind::Conflict,
                "The Idempotency-Key " + key->key + " came with another request, which made the preset " +
                    made->presetId + "; send each new request with a key of its own",
                std::move(*stored)});
        }
        return Creation{.preset = std::move(*stored), .repeated = true};
    }
    std::string id;
    struct stat info {};
    // The disk is asked as well as the cache because a file that could not be read is not in
    // presets_ and must not be written over. lstat also counts a link that leads nowhere as a
    // taken name.
    do {
        id = newPresetId();
    } while (presets_.contains(id) || ::lstat(pathOf(id).c_str(), &info) == 0);
    const std::string createdAt = nextCreatedAt();
    std::vector<std::string> order;
    // The whole listing is taken over, before the new preset can appear in it: with the rundown a
    // and an unnamed preset c, a, c and the new id are saved. Presets the rundown did not name
    // thus get a place, and ids that are gone drop out.
    for (const StoredPreset* preset : list()) {
        order.push_back(preset->id);
    }
    auto created = write(id, makePresetRecord(id, createdAt, createdAt, source, content), content);
    if (!created) {
        return std::unexpected(created.error());
    }
    // A new preset goes to the end of the rundown. Should the rundown not be written, the preset is
    // still listed, after those the rundown names.
    order.push_back(id);
    (void)saveOrder(std::move(order));
    if (key) {
        // The preset is stored whatever becomes of its key; the answer then tells the caller of it.
        const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
        if (auto kept = creationKeys_.keep(
                KeptCreation{
                    .key = key->key, .request = key->request, .presetId = id, .madeAtMs = millis.count()},
                now);
            !kept) {
            report_("orbitcast-daemon: the idempotency keys cannot be saved (" + kept.error() +
                    "); after a restart the key " + key->key + " is forgotten");
        }
    }
    return Creation{.preset = std::move(*created), .repeated = false};
}

StoreResult<std::string> PresetStore::update(std::string_view id, const PresetContent& content) {
    auto updated = updateVersion(id, content, std::nullopt);
    if (!updated) {
        return std::unexpected(updated.error());
    }
    return std::move(updated->text);
}

// Only the content is replaced; id, creation time and source are carried over from the stored
// preset.
StoreResult<PresetVersion> PresetStore::updateVersion(std::string_view id, const PresetContent& content,
                                                      const RevisionCondition& condition) {
    awaitLoaded();
    auto existing = loadNamed(id, nullptr);
    if (!existing) {
        return std::unexpected(existing.error());
    }
    if (auto refused = unmet(id, condition, *existing, "make your change to that and send it")) {
        return std::unexpected(std::move(*refused));
    }
    const std::string key(id);
    // at() finds the preset because loadNamed has just succeeded, which leaves it in the cache.
    // The summary holds createdAt and source, so the full record need not be parsed; both members
    // must stay in it for this to work.
    const Json summary = Json::parse(presets_.at(key).summaryText);
    const Json& source = summary.at("source");
    const std::string updatedAt = isoTimestamp(std::chrono::system_clock::now());
    return write(key,
                 makePresetRecord(id, summary["createdAt"].get<std::string>(), updatedAt,
                                  source.is_null() ? daemonPresetSource() : source, content),
                 content);
}

// The caller's id must not be a view into the cached preset, because it is used again after forget
// has erased that preset.
StoreResult<void> PresetStore::remove(std::string_view id, const RevisionCondition& condition) {
    awaitLoaded();
    auto existing = loadNamed(id, nullptr);
    if (!existing) {
        return std::unexpected(existing.error());
    }
    if (auto refused = unmet(id, condition, *existing, "to delete it all the same, send the delete")) {
        return std::unexpected(std::move(*refused));
    }
    const fs::path path = pathOf(id);
    auto removed = removeFileDurably(path, disk_);
    // What the disk shows decides about the cache, not the result of the removal: the name may be
    // gone although an error came back, and then the preset is forgotten while the error is still
    // returned.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        forget(std::string(id));
        // Not to leave the id a place in the rundown should a preset with it come back (a show imported).
        if (std::ranges::find(order_, id) != order_.end()) {
            std::vector<std::string> order = order_;
            std::erase(order, std::string(id));
            (void)saveOrder(std::move(order));
        }
    }
    if (!removed) {
        return std::unexpected(StoreError{StoreError::Kind::Failed, removed.error()});
    }
    return {};
}

// No condition lets every write through, while an empty list of revisions matches none and
// refuses. toProceed is the middle of the message's last sentence and is followed by the If-Match
// to send.
std::optional<StoreError> PresetStore::unmet(std::string_view id, const RevisionCondition& condition,
                                             const Loaded& loaded, std::string_view toProceed) {
    if (!condition) {
        return std::nullopt;
    }
    std::string revision = revisionOf(loaded.text);
    if (std::ranges::find(*condition, revision) != condition->end()) {
        return std::nullopt;
    }
    return StoreError{StoreError::Kind::Conflict,
                      "The preset " + std::string(id) +
                          " has changed since you read it: it is now at revision " + entityTag(revision) +
                          ". Its current record is in preset; " + std::string(toProceed) +
                          " with If-Match: " + entityTag(revision),
                      PresetVersion{compactJsonText(loaded.text), revision}};
}

void PresetStore::removeLeftoverTemporaryFiles() {
    // Qualified because the member function of the same name hides the free one. The names
    // accepted are those the store writes itself, so a new kind of file needs its name added here
    // for its leftovers to be removed.
    orbitcast::removeLeftoverTemporaryFiles(directory_, [](std::string_view target) {
        return target == kRundownFileName || target == kIndexFileName || target == kCreationKeysFileName ||
               target == kImportJournalFileName || !stemOfPresetFile(target).empty();
    });
}

// Joins the id unchecked, which is why loadNamed tests isPresetId before it asks for a path.
fs::path PresetStore::pathOf(std::string_view id) const {
    return directory_ / (std::string(id) + ".json");
}

void PresetStore::rescan() {
    // Taken before anything is looked at, so that "a second old" is judged on the safe side.
    const auto seenAt = wallClock_();
    struct stat info {};
    if (::stat(directory_.c_str(), &info) != 0) {
        // A missing directory is an empty store and is not reported. For other errors the empty
        // stamp equals itself at each attempt, so the line is written once.
        if (errno != ENOENT) {
            reportOnce(directory_.string(), {}, "the preset directory cannot be read: " + systemError(errno));
        }
        forgetIf([](const StoredPreset&) { return true; });
        scannedDirectory_.reset();
        return;
    }
    // Adding, removing or renaming a name changes the directory's own times.
    const FileStamp directoryStamp = stampOf(info, seenAt);
    // Without settled, a name added within the timestamp granularity of the last look could stay
    // unseen. A file rewritten in place does not change the directory's times and is not noticed
    // by this check.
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
        // info is used again for each entry; the directory's own stamp was taken from it before.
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
        // An uncached file is compared with the stamp it was reported under, so a damaged file is
        // not read again at each listing while it stays the same.
        const auto cached = presets_.find(id);
        const auto reported = cached == presets_.end() ? reported_.find(id + ".json") : reported_.end();
        const FileStamp* before = cached != presets_.end()      ? &cached->second.stamp
                                  : reported != reported_.end() ? &reported->second
                                                                : nullptr;
        // A file added at 10.0 s and first read at 10.5 s has an unsettled stamp. At 10.8 s it is
        // still too young and stays pending; at 11.2 s its bytes are compared, and if they are the
        // same it is restamped as settled and skipped from then on.
        if (before != nullptr && before->identity == stamp.identity) {
            if (before->settled) {
                continue;
            }
            if (!stamp.settled) {
                pending = true;
                continue;
            }
            // Other bytes, or a file that was unreadable before, go on to load, which does its own
            // reporting and forgetting; its result is not needed here.
            if (cached != presets_.end() && sameBytes(cached->second, stamp)) {
                continue;
            }
        }
        (void)load(id, stamp, nullptr);
    }
    // The stamp is the one from before the directory was read, so a name added during the reading
    // gives other times at the next listing.
    scannedDirectory_ = FileStamp{directoryStamp.identity, directoryStamp.settled && !pending};
}

// Reads the file even when its stamp is unchanged, which is how a rewrite in place is noticed. A
// path that cannot be looked at, or is no regular file, drops the preset from the cache.
StoreResult<PresetStore::Loaded> PresetStore::loadNamed(std::string_view id, const JsonShape* shape) {
    const std::string key(id);
    if (!isPresetId(id)) {
        return std::unexpected(StoreError{StoreError::Kind::NotFound, "No preset has the id " + key});
    }
    const auto seenAt = wallClock_();
    struct stat info {};
    if (::stat(pathOf(id).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        forget(key);
        return std::unexpected(StoreError{StoreError::Kind::NotFound, "No preset has the id " + key});
    }
    return load(key, stampOf(info, seenAt), shape);
}

// The stamp must have been taken before this read. Should the file change in between, the cache
// holds new bytes under an old stamp and the next comparison reads it again; the other way round
// the change would be hidden.
StoreResult<PresetStore::Loaded> PresetStore::load(const std::string& id, FileStamp stamp,
                                                   const JsonShape* shape) {
    const std::string fileName = id + ".json";
    // The caller gets NotFound whatever went wrong; the cause goes to the report alone.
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
        restamp(cached->second, stamp);
        Json members = shape != nullptr ? Json::parse(reduceJsonText(*text, *shape)) : Json();
        return Loaded{std::move(*text), std::move(members)};
    }
    // The whole text is checked; only the members the shape names are built.
    auto members = parseJsonText(*text, "it", shape != nullptr ? *shape : storedSummaryShape());
    if (!members) {
        return unreadable(members.error());
    }
    // Reads from the members just built, so a shape passed in has to cover everything a summary
    // and layout are made from.
    auto stored = readStoredRecord(*members, id);
    if (!stored) {
        return unreadable(stored.error());
    }
    // Readable again, so should the file be damaged later, that is reported anew.
    reported_.erase(fileName);
    keep(StoredPreset(id, stored->createdAt, dumpJson(stored->summary), stamp, hash,
                      std::move(stored->superSource)));
    return Loaded{std::move(*text), std::move(*members)};
}

// Compares hashes, as the cache does not keep the text. A file that cannot be read counts as
// different, and the load that follows in rescan reports it.
bool PresetStore::sameBytes(StoredPreset& preset, FileStamp stamp) {
    auto text = readWholeFile(pathOf(preset.id));
    if (!text || contentHash(*text) != preset.contentHash) {
        return false;
    }
    restamp(preset, stamp);
    return true;
}

void PresetStore::restamp(StoredPreset& preset, FileStamp stamp) {
    // A GET of an unchanged, settled file alters neither, so it does not cause the index to be
    // written again.
    if (preset.stamp.identity != stamp.identity || preset.stamp.settled != stamp.settled) {
        preset.stamp = stamp;
        indexStale_ = true;
    }
}

void PresetStore::keep(StoredPreset preset) {
    // Set even when the listing stands, since the stamp, the hash or the layout may differ and the
    // index has to follow.
    indexStale_ = true;
    const auto cached = presets_.find(preset.id);
    if (cached == presets_.end()) {
        // Copied because the id is needed twice, as the map's key and within the preset that is
        // moved in.
        std::string id = preset.id;
        presets_.emplace(std::move(id), std::move(preset));
    } else {
        // Read again and shown the same (a GET, a file that was not yet settled): the listing stands.
        const bool same =
            cached->second.createdAt == preset.createdAt && cached->second.summaryText == preset.summaryText;
        cached->second = std::move(preset);
        if (same) {
            return;
        }
    }
    listingChanged();
}

void PresetStore::forget(const std::string& id) {
    if (presets_.erase(id) > 0) {
        indexStale_ = true;
        listingChanged();
    }
}

void PresetStore::forgetIf(const std::function<bool(const StoredPreset&)>& gone) {
    if (std::erase_if(presets_, [&](const auto& entry) { return gone(entry.second); }) > 0) {
        indexStale_ = true;
        listingChanged();
    }
}

// listed_ may point to presets just erased, so it has to go at once. The old text is only marked,
// which leaves its memory for listText to fill again.
void PresetStore::listingChanged() {
    listed_.reset();
    listTextCurrent_ = false;
}

void PresetStore::reportOnce(const std::string& fileName, FileStamp stamp, const std::string& why) {
    const auto reported = reported_.find(fileName);
    const bool again = reported != reported_.end() && reported->second.identity == stamp.identity;
    // Stored for a repeat as well: the identity is the same but the stamp may have become settled,
    // and without that rescan would read the file at every listing.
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
    // Two presets made within millisecond 500 get 500 and 501. A clock that is set back continues
    // from the last time given, one millisecond on.
    lastCreated_ = std::max(now, lastCreated_ + milliseconds(1));
    return isoTimestamp(lastCreated_);
}

StoreResult<PresetVersion> PresetStore::write(const std::string& id, const Json& record,
                                              const PresetContent& content) {
    const fs::path path = pathOf(id);
    // Taken before the write, so the file's times are too recent for a settled stamp, and a later
    // listing compares its bytes once more.
    const auto seenAt = wallClock_();
    std::string text = presetRecordText(record, content);
    // Compact: indenting a deeply nested motion plan can make a file 60 times the size of its request.
    text += '\n';
    auto written = writeFileDurably(path, text, disk_);
    // Hash and revision cover the line feed, as they must match the file's bytes when it is read
    // back; it is removed afterwards, for the answer.
    const std::size_t hash = contentHash(text);
    std::string revision = revisionOf(text);
    text.pop_back();
    // The cache keeps what it had; the next look at the file finds out what it holds now.
    if (!written) {
        return std::unexpected(StoreError{StoreError::Kind::Failed, written.error()});
    }
    struct stat info {};
    auto stored = readStoredRecord(record, id);
    // If this fails the preset is stored all the same, and a later read puts it in the cache.
    if (::stat(path.c_str(), &info) == 0 && stored) {
        keep(StoredPreset(id, stored->createdAt, dumpJson(stored->summary), stampOf(info, seenAt), hash,
                          std::move(stored->superSource)));
    }
    return PresetVersion{std::move(text), std::move(revision)};
}

void PresetStore::loadIndex() {
    // Mapped rather than read: a copy of a large index would cost as much again in fresh pages.
    const int fd = ::open((directory_ / kIndexFileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return; // none yet, or unreadable: every file is read
    }
    struct stat info {};
    void* mapped = MAP_FAILED;
    // An empty file cannot be mapped. A mapping outlives its descriptor, so the file can be closed
    // at once.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (mapped == MAP_FAILED) {
        return;
    }
    std::vector<StoredPreset> presets = readIndexText(
        std::string_view(static_cast<const char*>(mapped), static_cast<std::size_t>(info.st_size)));
    ::munmap(mapped, static_cast<std::size_t>(info.st_size));
    // The presets own their strings, so the mapping could be released before this. Their stamps
    // are taken as they stand; the rescan that follows in loadDirectory corrects them.
    presets_.reserve(presets.size());
    for (StoredPreset& preset : presets) {
        std::string id = preset.id;
        presets_.emplace(std::move(id), std::move(preset));
    }
}

void PresetStore::saveIndex() {
    std::vector<const StoredPreset*> presets;
    presets.reserve(presets_.size());
    for (const auto& [id, preset] : presets_) {
        presets.push_back(&preset);
    }
    if (auto written = writeFileDurably(directory_ / kIndexFileName, indexText(presets), disk_); !written) {
        report_("orbitcast-daemon: the preset index " + (directory_ / kIndexFileName).string() +
                " cannot be written (" + written.error() + "); every preset file is read at the next start");
        return;
    }
    // Reached only after a successful write; after a failed one the flag stays set, and the
    // destructor tries again.
    indexStale_ = false;
}

} // namespace orbitcast
