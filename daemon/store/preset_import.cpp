// Show imports: every record checked before any is written, the files put in place together under a journal,
// and an import killed part way put in place whole at the next start.
#include "records/motion_plans.hpp"
#include "records/stored_records.hpp"
#include "store/preset_files.hpp"
#include "store/preset_store.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace orbitcast {

namespace fs = std::filesystem;
using namespace preset_files;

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

} // namespace orbitcast
