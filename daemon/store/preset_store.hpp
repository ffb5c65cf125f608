// Presets on disk: one file <id>.json per preset, written atomically and durably.
#pragma once

#include "records/ids_and_times.hpp"
#include "records/layouts.hpp"
#include "records/preset_content.hpp"
#include "records/stored_records.hpp"
#include "store/creation_keys.hpp"
#include "store/durable_files.hpp"
#include "store/revisions.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

namespace orbitcast {

/// Receives one line for standard error.
using Reporter = std::function<void(const std::string&)>;

/// A preset's record as compact JSON text, and the revision of its file (revisionOf).
struct PresetVersion {
    std::string text;
    std::string revision;
};

struct StoreError {
    enum class Kind { BadInput, NotFound, Conflict, Gone, Failed };
    Kind kind;
    std::string message;
    /// For a conflict over a stored preset: that preset as it is now.
    std::optional<PresetVersion> current{};
};

template <typename T> using StoreResult = std::expected<T, StoreError>;

/// What tells that a file changed: a file that is deleted and created again may get the same inode
/// back (ext4 does that), so its size and times count too.
struct FileIdentity {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// A file's identity as seen at one moment. A change within the file system's timestamp granularity
/// can leave the times as they were, so an unchanged identity proves nothing changed only when the
/// times were a second old when it was seen: then it is settled.
struct FileStamp {
    FileIdentity identity;
    bool settled = false;
};

FileStamp stampOf(const struct stat& info, std::chrono::system_clock::time_point seenAt);

/// The time now, as file times count it; tests give their own.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct StoredPreset {
    StoredPreset() = default;
    StoredPreset(std::string id, std::string createdAt, std::string summaryText, FileStamp stamp,
                 std::size_t contentHash, Layout layout)
        : id(std::move(id)), createdAt(std::move(createdAt)), summaryText(std::move(summaryText)),
          stamp(stamp), contentHash(contentHash), layout_(std::move(layout)) {}

    std::string id;
    std::string createdAt;
    std::string summaryText; // the listing's entry, ready to send
    FileStamp stamp;
    std::size_t contentHash = 0; // of the file's bytes, to tell a file read again unchanged

    /// What recalls of it bring the switcher to, for the live marks.
    const Layout& layout() const;
    /// What the summary does not show of the layout (its art and border) as a compact JSON object: the
    /// index keeps that, and the layout is made of the two when first asked for; most are never.
    std::string layoutRestText() const;
    void setLayoutRestText(std::string text) { layout_ = std::move(text); }

private:
    mutable std::variant<std::string, Layout> layout_;
};

/// What a create stored, or for a key sent again, what the earlier request with it made.
struct Creation {
    PresetVersion preset;
    bool repeated = false;
};

/// What an import did with each preset it was given, by id, in the order given.
struct ImportOutcome {
    std::vector<std::string> added;
    std::vector<std::string> replaced;
    std::vector<std::string> skipped; // already stored, and not to be replaced
    std::vector<std::string> damaged; // a file that does not hold a whole record has their id: kept as it is
};

/// The name of the file in the preset directory that keeps the rundown: the order the operator gave the
/// presets.
inline constexpr std::string_view kRundownFileName = "rundown.json";

/// `{"ids": [...]}` as compact JSON text, `ids` being preset ids: what the rundown file holds.
std::string orderText(const std::vector<std::string>& ids);

/// The name of the file in the preset directory that names the temporary files of an import while they are
/// put in place: a start that finds it puts the rest in place, so that an import killed part way is stored
/// whole.
inline constexpr std::string_view kImportJournalFileName = "import.journal";

/// The name of the file in the preset directory that keeps the listing's summary of every preset, so that a
/// start reads only the preset files that changed since it was written.
inline constexpr std::string_view kIndexFileName = "presets.index";

/// The preset directory. Files that do not hold a whole record are left untouched, skipped, reported
/// once, and never overwritten or deleted. Files that others add, remove or replace are noticed at the
/// next listing; a file rewritten in place is read again by a GET of it.
class PresetStore {
public:
    /// Reads the directory before it returns.
    PresetStore(
        std::filesystem::path directory, Reporter report,
        WallClock wallClock = [] { return std::chrono::system_clock::now(); }, Disk& disk = systemDisk());
    struct InBackground {};
    /// Returns at once and reads the directory on a thread of its own; the first call made of the store waits
    /// until it is read. The daemon answers what needs no preset meanwhile.
    PresetStore(
        InBackground, std::filesystem::path directory, Reporter report,
        WallClock wallClock = [] { return std::chrono::system_clock::now(); }, Disk& disk = systemDisk());
    /// Waits for a reading still under way, then writes the index when it no longer matches the presets.
    ~PresetStore();
    PresetStore(const PresetStore&) = delete;
    PresetStore& operator=(const PresetStore&) = delete;

    /// Every readable preset in the rundown's order. Presets the rundown does not name (files from before
    /// it, or copied in) follow it, newest created first.
    std::vector<const StoredPreset*> list();
    /// Sets the rundown: `ids` must name every readable preset exactly once (BadInput when it repeats an id
    /// or names something that is not one, Conflict when it does not match the presets).
    StoreResult<void> setOrder(const std::vector<std::string>& ids);
    /// Moves one preset in the rundown to just before `before`, or to its end, and returns the listing's
    /// order after it as orderText (NotFound naming an id that is no readable preset).
    StoreResult<std::string> move(std::string_view id, std::optional<std::string_view> before);
    /// The listing's answer: a JSON array of their summaries. Requests share one text, made again only
    /// when a preset is added, removed or changed; a text does not change while anyone else holds it.
    std::shared_ptr<const std::string> listText();
    /// The record as compact JSON text.
    StoreResult<std::string> get(std::string_view id);
    /// The members of the record that recalls read (storedRecordShape).
    StoreResult<Json> read(std::string_view id);
    /// The new or changed record as compact JSON text.
    StoreResult<std::string> create(const PresetContent& content, const Json& source);
    StoreResult<std::string> update(std::string_view id, const PresetContent& content);
    /// Deletes the preset when `condition` holds (Conflict with the preset as it is now otherwise).
    StoreResult<void> remove(std::string_view id, const RevisionCondition& condition = {});

    /// The record with its revision.
    StoreResult<PresetVersion> getVersion(std::string_view id);
    /// Creates a preset; with a key only once: the key sent again within kCreationKeyLifetime answers the
    /// preset the first request made, as it is now (`repeated`), or Conflict with that preset when the key
    /// came with another request; Gone when that preset was deleted since.
    StoreResult<Creation> createOnce(const PresetContent& content, const Json& source,
                                     const std::optional<CreationKey>& key);
    /// Replaces the preset's content when `condition` holds (Conflict with the preset as it is now
    /// otherwise).
    StoreResult<PresetVersion> updateVersion(std::string_view id, const PresetContent& content,
                                             const RevisionCondition& condition);

    /// Stores whole records as they are, their ids and times kept: all of them and the rundown, or nothing.
    /// Each of `records` is the JSON text of one. Every record is checked before any is written (BadInput
    /// naming the first that is not whole). Added presets go to the end of the rundown in the order of
    /// `order` (ids it lacks after it, as given); replaced ones keep their place. A file that does not hold
    /// a whole record is never written over: a record with its id is reported as damaged.
    StoreResult<ImportOutcome> importRecords(const std::vector<std::string_view>& records,
                                             const std::vector<std::string>& order, bool replaceExisting);

private:
    /// Everything a start reads: leftovers removed, the rundown, the index, the files.
    void loadDirectory();
    /// Called first by every public operation: the reading begun by the constructor has ended.
    void awaitLoaded();
    /// Removes temporary files left by an earlier run that was killed while writing.
    void removeLeftoverTemporaryFiles();
    /// Puts in place what an import killed after its files were written had not yet put in place.
    void completeImport();
    std::filesystem::path pathOf(std::string_view id) const;
    /// Brings the cache up to date with the directory, reading only the files that changed; when the
    /// directory itself is settled and unchanged, nothing was added, removed or renamed, and no file is
    /// looked at.
    void rescan();
    struct Loaded {
        std::string text; // the file as it is
        Json members;     // the members that the shape of the read names, if it names one
    };
    /// Reads a file into the cache; reports and forgets it when it is not a whole record. Bytes the cache
    /// was made from are not checked again.
    StoreResult<Loaded> load(const std::string& id, FileStamp stamp, const JsonShape* shape);
    /// The same for a request that names the preset: the file is looked at again.
    StoreResult<Loaded> loadNamed(std::string_view id, const JsonShape* shape);
    /// Whether the file still holds the bytes the cache was made from; if so its stamp becomes `stamp`.
    bool sameBytes(StoredPreset& preset, FileStamp stamp);
    /// Puts a preset in the cache, dropping the listing's order and text when what it shows changed.
    void keep(StoredPreset preset);
    void forget(const std::string& id);
    void forgetIf(const std::function<bool(const StoredPreset&)>& gone);
    void listingChanged();
    void reportOnce(const std::string& fileName, FileStamp stamp, const std::string& why);
    std::string nextCreatedAt();
    StoreResult<PresetVersion> write(const std::string& id, const Json& record, const PresetContent& content);
    /// The refusal of a write whose condition the stored file, read as `loaded`, does not meet; none when it
    /// does.
    std::optional<StoreError> unmet(std::string_view id, const RevisionCondition& condition,
                                    const Loaded& loaded, std::string_view toProceed);
    /// Takes the presets the index knows as read from their files; the first look at the directory then
    /// reads only files it does not know or whose stamps differ, and drops those it knows that are gone.
    void loadIndex();
    void saveIndex();
    /// Sets a preset's stamp, noting that the index no longer matches.
    void restamp(StoredPreset& preset, FileStamp stamp);
    /// Reads the rundown file; a missing one is an empty rundown, a damaged one is reported and read as
    /// empty.
    void loadOrder();
    StoreResult<void> saveOrder(std::vector<std::string> ids);

    std::filesystem::path directory_;
    Reporter report_;
    WallClock wallClock_;
    Disk& disk_;
    std::optional<FileStamp> scannedDirectory_; // the directory when the cache was last brought up to date
    std::unordered_map<std::string, StoredPreset> presets_;
    std::optional<std::vector<const StoredPreset*>> listed_; // dropped when presets_ or order_ changes
    std::vector<std::string> order_;        // the rundown as stored, ids that are gone included
    std::shared_ptr<std::string> listText_; // handed out as const: answers may still be sending it
    bool listTextCurrent_ = false;
    std::map<std::string, FileStamp> reported_; // unreadable files already reported, by file name
    std::chrono::sys_time<std::chrono::milliseconds> lastCreated_{};
    CreationKeys creationKeys_;
    bool indexStale_ = false; // the presets or their stamps changed since the index was read or written
    // Reads the directory for a store made in the background; only the constructor and awaitLoaded touch it,
    // and nothing else of the store is touched until it is joined.
    std::thread loader_;
};

} // namespace orbitcast
