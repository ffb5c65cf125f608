#include "store/preset_store.hpp"

#include "records/motion_plans.hpp"
#include "store/preset_index.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbitcast {

namespace fs = std::filesystem;

namespace {

std::string systemError(int error) {
    return std::strerror(error);
}

std::size_t contentHash(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

std::string stemOfPresetFile(std::string_view name) {
    constexpr std::string_view suffix = ".json";
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) {
        return {};
    }
    std::string stem(name.substr(0, name.size() - suffix.size()));
    return isPresetId(stem) ? stem : std::string();
}

} // namespace

std::string orderText(const std::vector<std::string>& ids) {
    std::string text = R"({"ids":[)";
    text.reserve(text.size() + ids.size() * 39 + 2);
    for (const std::string& id : ids) {
        text += text.size() > 8 ? ",\"" : "\"";
        text += id;
        text += '"';
    }
    text += "]}";
    return text;
}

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

const Layout& StoredPreset::layout() const {
    if (const std::string* rest = std::get_if<std::string>(&layout_)) {
        // An index line is checked whole before it is used; should the layout still not read, the preset
        // is never marked live rather than marked wrongly.
        auto summary = parseJsonText(summaryText, "the summary");
        auto layout = parseJsonText(*rest, "the layout");
        Result<Layout> read = std::unexpected("unread");
        if (summary && layout && summary->is_object() && layout->is_object() && summary->contains("boxes")) {
            (*layout)["id"] = summary->value("superSourceId", Json(0));
            (*layout)["boxes"] = std::move((*summary)["boxes"]);
            read = readLayout(*layout, "superSource");
        }
        layout_ = read ? std::move(*read) : Layout{};
    }
    return std::get<Layout>(layout_);
}

std::string StoredPreset::layoutRestText() const {
    if (const std::string* rest = std::get_if<std::string>(&layout_)) {
        return *rest;
    }
    Json rest = layoutToJson(std::get<Layout>(layout_));
    rest.erase("id");
    rest.erase("boxes");
    return dumpJson(rest);
}

PresetStore::PresetStore(fs::path directory, Reporter report, WallClock wallClock, Disk& disk)
    : directory_(std::move(directory)), report_(std::move(report)), wallClock_(std::move(wallClock)),
      disk_(disk), creationKeys_(directory_ / kCreationKeysFileName, report_, disk_) {
    loadDirectory();
}

PresetStore::PresetStore(InBackground /*unused*/, fs::path directory, Reporter report, WallClock wallClock,
                         Disk& disk)
    : directory_(std::move(directory)), report_(std::move(report)), wallClock_(std::move(wallClock)),
      disk_(disk), creationKeys_(directory_ / kCreationKeysFileName, report_, disk_) {
    loader_ = std::thread([this] { loadDirectory(); });
}

PresetStore::~PresetStore() {
    awaitLoaded();
    if (indexStale_) {
        saveIndex();
    }
}

void PresetStore::loadDirectory() {
    completeImport();
    removeLeftoverTemporaryFiles();
    loadOrder();
    creationKeys_.load();
    loadIndex();
    rescan();
    if (indexStale_) {
        saveIndex();
    }
}

void PresetStore::awaitLoaded() {
    if (loader_.joinable()) {
        loader_.join();
    }
}

std::vector<const StoredPreset*> PresetStore::list() {
    awaitLoaded();
    rescan();
    if (!listed_) {
        std::unordered_map<std::string_view, std::size_t> place;
        for (std::size_t i = 0; i < order_.size(); ++i) {
            place.emplace(order_[i], i);
        }
        // Each preset's place is looked up once, not at every comparison.
        const auto unplaced = order_.size();
        std::vector<std::pair<std::size_t, const StoredPreset*>> placed;
        placed.reserve(presets_.size());
        for (const auto& [id, preset] : presets_) {
            const auto found = place.find(preset.id);
            placed.emplace_back(found == place.end() ? unplaced : found->second, &preset);
        }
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

StoreResult<void> PresetStore::setOrder(const std::vector<std::string>& ids) {
    awaitLoaded();
    std::set<std::string_view> named;
    for (const std::string& id : ids) {
        if (!isPresetId(id)) {
            return std::unexpected(
                StoreError{StoreError::Kind::BadInput, "\"" + id + "\" in ids is not a preset id"});
        }
        if (!named.insert(id).second) {
            return std::unexpected(
                StoreError{StoreError::Kind::BadInput, "ids names the preset " + id + " more than once"});
        }
    }
    std::vector<std::string> missing;
    for (const StoredPreset* preset : list()) {
        if (!named.contains(preset->id)) {
            missing.push_back(preset->id);
        }
    }
    std::vector<std::string> unknown;
    for (const std::string& id : ids) {
        if (!presets_.contains(id)) {
            unknown.push_back(id);
        }
    }
    if (!missing.empty() || !unknown.empty()) {
        auto joined = [](const std::vector<std::string>& list) {
            std::string text;
            for (const auto& id : list) {
                text += (text.empty() ? "" : ", ") + id;
            }
            return text;
        };
        std::string message = "The presets changed since they were listed:";
        if (!missing.empty()) {
            message += " ids lacks " + joined(missing) + ";";
        }
        if (!unknown.empty()) {
            message += " no preset has the id " + joined(unknown) + ";";
        }
        message += " list the presets again and send the whole order";
        return std::unexpected(StoreError{StoreError::Kind::Conflict, message});
    }
    return saveOrder(ids);
}

StoreResult<std::string> PresetStore::move(std::string_view id, std::optional<std::string_view> before) {
    awaitLoaded();
    // Within the listing as last made: after any write a new one looks at every file again, which takes a
    // second with 100,000 presets. Presets added since follow the rundown; an id it lacks is looked for anew.
    std::vector<const StoredPreset*> listed = listed_ ? *listed_ : list();
    auto place = [&](std::string_view wanted) {
        return std::ranges::find_if(listed, [&](const StoredPreset* preset) { return preset->id == wanted; });
    };
    if (place(id) == listed.end() || (before && place(*before) == listed.end())) {
        listed = list();
    }
    for (const std::optional<std::string_view> wanted : {std::optional(id), before}) {
        if (wanted && place(*wanted) == listed.end()) {
            return std::unexpected(
                StoreError{StoreError::Kind::NotFound, "No preset has the id " + std::string(*wanted)});
        }
    }
    if (before != id) {
        const auto moved = place(id);
        const StoredPreset* preset = *moved;
        listed.erase(moved);
        listed.insert(before ? place(*before) : listed.end(), preset);
    }
    std::vector<std::string> ids;
    ids.reserve(listed.size());
    for (const StoredPreset* each : listed) {
        ids.push_back(each->id);
    }
    if (before == id) {
        return orderText(ids);
    }
    if (auto saved = saveOrder(std::move(ids)); !saved) {
        return std::unexpected(saved.error());
    }
    listed_ = std::move(listed); // the listing in the rundown's new order, without sorting it again
    return orderText(order_);
}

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

StoreResult<std::string> PresetStore::create(const PresetContent& content, const Json& source) {
    auto created = createOnce(content, source, std::nullopt);
    if (!created) {
        return std::unexpected(created.error());
    }
    return std::move(created->preset.text);
}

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
    do {
        id = newPresetId();
    } while (presets_.contains(id) || ::lstat(pathOf(id).c_str(), &info) == 0);
    const std::string createdAt = nextCreatedAt();
    std::vector<std::string> order;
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
    const Json summary = Json::parse(presets_.at(key).summaryText);
    const Json& source = summary.at("source");
    const std::string updatedAt = isoTimestamp(std::chrono::system_clock::now());
    return write(key,
                 makePresetRecord(id, summary["createdAt"].get<std::string>(), updatedAt,
                                  source.is_null() ? daemonPresetSource() : source, content),
                 content);
}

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

StoreResult<ImportOutcome> PresetStore::importRecords(const std::vector<std::string_view>& records,
                                                      const std::vector<std::string>& order,
                                                      bool replaceExisting) {
    awaitLoaded();
    // Taken before anything is written, as for any write.
    const auto seenAt = wallClock_();
    auto refuse = [](const std::string& message) {
        return std::unexpected(StoreError{StoreError::Kind::BadInput, message});
    };
    std::vector<std::string> rundown;
    for (const StoredPreset* preset : list()) {
        rundown.push_back(preset->id);
    }
    const std::set<std::string, std::less<>> stored(rundown.begin(), rundown.end());
    // A record to be written, as its file is to hold it.
    struct Staged {
        std::string id;
        std::string text;
        std::string createdAt;
        std::string summaryText;
        Layout layout;
        std::size_t hash = 0;
    };
    std::vector<Staged> staged;
    ImportOutcome outcome;
    std::set<std::string, std::less<>> given;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string where = "Preset " + std::to_string(i + 1) + " of the show";
        auto parsed = parseJsonText(records[i], where);
        if (!parsed) {
            return refuse(parsed.error());
        }
        const Json& record = *parsed;
        const Json* id = record.is_object() ? optionalMember(record, "id") : nullptr;
        if (id == nullptr || !id->is_string() || !isPresetId(id->get<std::string>())) {
            return refuse(where + " has no preset id");
        }
        if (!given.insert(id->get<std::string>()).second) {
            return refuse(where + " has the id " + id->get<std::string>() + " of an earlier one");
        }
        auto read = readStoredRecord(record, id->get<std::string>());
        if (!read) {
            return refuse(where + " is not a whole preset: " + read.error());
        }
        // Stored files are not held to the switcher's limits; a record that comes to be stored is.
        if (auto within = checkSwitcherLimits(read->superSource, "superSource"); !within) {
            return refuse(where + " is not a whole preset: " + within.error());
        }
        if (auto written = checkWrittenForm(record); !written) {
            return refuse(where + " is not a whole preset: " + written.error());
        }
        if (const Json* motion = optionalMember(record, "motion"); motion != nullptr && !motion->is_null()) {
            if (auto checked = checkMotionPlan(*motion, "motion"); !checked) {
                return refuse(where + " is not a whole preset: " + checked.error());
            }
        }
        std::string key = id->get<std::string>();
        bool exists = stored.contains(key);
        struct stat info {};
        if (exists || ::lstat(pathOf(key).c_str(), &info) == 0) {
            // Looked at again before it is written over: a file that does not hold a whole record never is.
            if ((replaceExisting || !exists) && !loadNamed(key, nullptr)) {
                outcome.damaged.push_back(std::move(key));
                continue;
            }
            exists = true;
        }
        if (exists && !replaceExisting) {
            outcome.skipped.push_back(std::move(key));
            continue;
        }
        (exists ? outcome.replaced : outcome.added).push_back(key);
        staged.push_back(Staged{std::move(key), dumpJson(record) + "\n", std::move(read->createdAt),
                                dumpJson(read->summary), std::move(read->superSource)});
    }
    if (staged.empty()) {
        return outcome;
    }
    std::set<std::string, std::less<>> added(outcome.added.begin(), outcome.added.end());
    for (const std::string& id : order) {
        if (added.erase(id) > 0) {
            rundown.push_back(id);
        }
    }
    for (const std::string& id : outcome.added) {
        if (added.contains(id)) {
            rundown.push_back(id);
        }
    }

    // Every file is written beside its place, then all are synced, and only then is anything put in place.
    std::vector<fs::path> temporaries;
    auto failed = [&](const std::string& why) {
        for (const fs::path& temporary : temporaries) {
            disk_.unlink(temporary);
        }
        return std::unexpected(
            StoreError{StoreError::Kind::Failed, why + "; nothing of the show was stored"});
    };
    for (Staged& preset : staged) {
        auto temporary = writeTemporaryFile(pathOf(preset.id), preset.text, disk_, Sync::Later);
        if (!temporary) {
            return failed(temporary.error());
        }
        temporaries.push_back(std::move(*temporary));
        preset.hash = contentHash(preset.text);
        std::string().swap(preset.text);
    }
    if (!outcome.added.empty()) {
        auto temporary =
            writeTemporaryFile(directory_ / kRundownFileName, orderText(rundown) + "\n", disk_, Sync::Later);
        if (!temporary) {
            return failed(temporary.error());
        }
        temporaries.push_back(std::move(*temporary));
    }
    for (const fs::path& temporary : temporaries) {
        if (auto synced = syncFile(temporary, disk_); !synced) {
            return failed("Could not save " +
                          (directory_ / *temporaryFileTarget(temporary.filename().string())).string() + ": " +
                          synced.error());
        }
    }
    // The journal in place is the moment the import is stored: a start after a kill puts the rest in place.
    const fs::path journal = directory_ / kImportJournalFileName;
    Json names = Json::array();
    for (const fs::path& temporary : temporaries) {
        names.push_back(temporary.filename().string());
    }
    Json document = Json::object();
    document["temporaries"] = std::move(names);
    auto journalTemporary = writeTemporaryFile(journal, dumpJson(document) + "\n", disk_);
    if (!journalTemporary) {
        return failed(journalTemporary.error());
    }
    if (disk_.rename(*journalTemporary, journal) != 0) {
        const std::string why = "Could not save " + journal.string() + ": " + systemError(errno);
        disk_.unlink(*journalTemporary);
        return failed(why);
    }
    // Should this fail, the journal may be lost with a crash, but then so is every rename that follows it.
    (void)syncDirectory(directory_, disk_);

    // Within one directory, after every byte is on the disk, a rename hardly ever fails; the files that do
    // not get their place are named, and their temporaries go.
    std::set<std::string, std::less<>> notInPlace;
    std::string failures;
    for (const fs::path& temporary : temporaries) {
        const std::string target(*temporaryFileTarget(temporary.filename().string()));
        if (disk_.rename(temporary, directory_ / target) != 0) {
            failures += (failures.empty() ? "" : ", ") + target + " (" + systemError(errno) + ")";
            notInPlace.insert(target);
            disk_.unlink(temporary);
        }
    }
    // Kept until the directory is synced, so that a crash before that still finds what to complete.
    if (syncDirectory(directory_, disk_)) {
        (void)removeFileDurably(journal, disk_);
    }
    for (Staged& preset : staged) {
        struct stat info {};
        if (!notInPlace.contains(preset.id + ".json") && ::stat(pathOf(preset.id).c_str(), &info) == 0) {
            keep(StoredPreset(std::move(preset.id), std::move(preset.createdAt),
                              std::move(preset.summaryText), stampOf(info, seenAt), preset.hash,
                              std::move(preset.layout)));
        }
    }
    if (!outcome.added.empty() && !notInPlace.contains(kRundownFileName)) {
        order_ = std::move(rundown);
        listingChanged();
    }
    if (!notInPlace.empty()) {
        return std::unexpected(
            StoreError{StoreError::Kind::Failed, "Could not put these files of the show in place in " +
                                                     directory_.string() + ": " + failures +
                                                     "; the rest of the show is stored"});
    }
    return outcome;
}

void PresetStore::completeImport() {
    const fs::path journal = directory_ / kImportJournalFileName;
    struct stat info {};
    if (::lstat(journal.c_str(), &info) != 0) {
        return;
    }
    auto text = readWholeFile(journal);
    auto parsed = text ? parseJsonText(*text, "it") : std::unexpected(text.error());
    const Json* names = parsed && parsed->is_object() ? optionalMember(*parsed, "temporaries") : nullptr;
    if (names == nullptr || !names->is_array()) {
        report_("orbitcast-daemon: the import journal " + journal.string() + " cannot be read (" +
                (parsed ? std::string("it does not hold a list of temporary files") : parsed.error()) +
                "); it is removed, and so are the files it would have put in place");
        (void)removeFileDurably(journal, disk_);
        return;
    }
    std::size_t completed = 0;
    std::string failed;
    for (const Json& name : *names) {
        const auto target = name.is_string() ? temporaryFileTarget(name.get_ref<const std::string&>())
                                             : std::optional<std::string_view>();
        // Only the temporaries of an import's own files, and nothing outside the directory.
        if (!target || name.get_ref<const std::string&>().find('/') != std::string::npos ||
            (*target != kRundownFileName && stemOfPresetFile(*target).empty())) {
            continue;
        }
        const fs::path temporary = directory_ / name.get_ref<const std::string&>();
        if (::lstat(temporary.c_str(), &info) != 0) {
            continue; // put in place before the daemon stopped
        }
        if (disk_.rename(temporary, directory_ / *target) == 0) {
            ++completed;
        } else {
            failed += (failed.empty() ? "" : ", ") + std::string(*target) + " (" + systemError(errno) + ")";
        }
    }
    if (completed > 0) {
        report_("orbitcast-daemon: completed the show import that was under way when the daemon stopped (" +
                std::to_string(completed) + (completed == 1 ? " file" : " files") + " put in place)");
    }
    if (!failed.empty()) {
        report_("orbitcast-daemon: these files of the show import that was under way when the daemon stopped "
                "could not be put in place in " +
                directory_.string() + ": " + failed);
    }
    if (syncDirectory(directory_, disk_)) {
        (void)removeFileDurably(journal, disk_);
    }
}

void PresetStore::removeLeftoverTemporaryFiles() {
    orbitcast::removeLeftoverTemporaryFiles(directory_, [](std::string_view target) {
        return target == kRundownFileName || target == kIndexFileName || target == kCreationKeysFileName ||
               target == kImportJournalFileName || !stemOfPresetFile(target).empty();
    });
}

fs::path PresetStore::pathOf(std::string_view id) const {
    return directory_ / (std::string(id) + ".json");
}

void PresetStore::rescan() {
    // Taken before anything is looked at, so that "a second old" is judged on the safe side.
    const auto seenAt = wallClock_();
    struct stat info {};
    if (::stat(directory_.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            reportOnce(directory_.string(), {}, "the preset directory cannot be read: " + systemError(errno));
        }
        forgetIf([](const StoredPreset&) { return true; });
        scannedDirectory_.reset();
        return;
    }
    // Adding, removing or renaming a name changes the directory's own times.
    const FileStamp directoryStamp = stampOf(info, seenAt);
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
            if (cached != presets_.end() && sameBytes(cached->second, stamp)) {
                continue;
            }
        }
        (void)load(id, stamp, nullptr);
    }
    scannedDirectory_ = FileStamp{directoryStamp.identity, directoryStamp.settled && !pending};
}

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

StoreResult<PresetStore::Loaded> PresetStore::load(const std::string& id, FileStamp stamp,
                                                   const JsonShape* shape) {
    const std::string fileName = id + ".json";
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
    auto stored = readStoredRecord(*members, id);
    if (!stored) {
        return unreadable(stored.error());
    }
    reported_.erase(fileName);
    keep(StoredPreset(id, stored->createdAt, dumpJson(stored->summary), stamp, hash,
                      std::move(stored->superSource)));
    return Loaded{std::move(*text), std::move(*members)};
}

bool PresetStore::sameBytes(StoredPreset& preset, FileStamp stamp) {
    auto text = readWholeFile(pathOf(preset.id));
    if (!text || contentHash(*text) != preset.contentHash) {
        return false;
    }
    restamp(preset, stamp);
    return true;
}

void PresetStore::restamp(StoredPreset& preset, FileStamp stamp) {
    if (preset.stamp.identity != stamp.identity || preset.stamp.settled != stamp.settled) {
        preset.stamp = stamp;
        indexStale_ = true;
    }
}

void PresetStore::keep(StoredPreset preset) {
    indexStale_ = true;
    const auto cached = presets_.find(preset.id);
    if (cached == presets_.end()) {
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

void PresetStore::listingChanged() {
    listed_.reset();
    listTextCurrent_ = false;
}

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
    lastCreated_ = std::max(now, lastCreated_ + milliseconds(1));
    return isoTimestamp(lastCreated_);
}

StoreResult<PresetVersion> PresetStore::write(const std::string& id, const Json& record,
                                              const PresetContent& content) {
    const fs::path path = pathOf(id);
    const auto seenAt = wallClock_();
    std::string text = presetRecordText(record, content);
    // Compact: indenting a deeply nested motion plan can make a file 60 times the size of its request.
    text += '\n';
    auto written = writeFileDurably(path, text, disk_);
    const std::size_t hash = contentHash(text);
    std::string revision = revisionOf(text);
    text.pop_back();
    if (!written) {
        return std::unexpected(StoreError{StoreError::Kind::Failed, written.error()});
    }
    struct stat info {};
    auto stored = readStoredRecord(record, id);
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
    indexStale_ = false;
}

void PresetStore::loadOrder() {
    const fs::path path = directory_ / kRundownFileName;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        return;
    }
    auto damaged = [&](const std::string& why) {
        report_("orbitcast-daemon: the rundown in " + path.string() + " cannot be read (" + why +
                "); presets are listed newest first until the order is set again");
    };
    auto text = readWholeFile(path);
    if (!text) {
        return damaged(text.error());
    }
    auto parsed = parseJsonText(*text, "it");
    if (!parsed) {
        return damaged(parsed.error());
    }
    const Json* ids = parsed->is_object() ? optionalMember(*parsed, "ids") : nullptr;
    if (ids == nullptr || !ids->is_array()) {
        return damaged("it does not hold a list of ids");
    }
    // Anything that is not an id of a preset is passed over; presets it does not name are listed after it.
    std::set<std::string> seen;
    for (const Json& id : *ids) {
        if (id.is_string() && isPresetId(id.get<std::string>()) &&
            seen.insert(id.get<std::string>()).second) {
            order_.push_back(id.get<std::string>());
        }
    }
}

StoreResult<void> PresetStore::saveOrder(std::vector<std::string> ids) {
    if (auto written = writeFileDurably(directory_ / kRundownFileName, orderText(ids) + "\n", disk_);
        !written) {
        return std::unexpected(StoreError{StoreError::Kind::Failed, written.error()});
    }
    order_ = std::move(ids);
    listingChanged();
    return {};
}

} // namespace orbitcast
