#include "storage.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbitcast {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMarker = ".tmp-";

std::string systemError(int error) {
    return std::strerror(error);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int closeKeepingErrno(int fd) {
    const int result = ::close(fd);
    return result == 0 ? 0 : errno;
}

// mkdir -p with mode 0700 for every directory it makes.
int makeDirectories(const fs::path& directory) {
    fs::path partial;
    for (const fs::path& part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

int writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int syncDirectory(const fs::path& directory) {
    Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return errno;
    }
    return ::fsync(fd.get()) == 0 ? 0 : errno;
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

Result<void> writeFileDurably(const fs::path& path, std::string_view content) {
    static std::atomic<unsigned long> counter{0};
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string failure = "Could not save " + path.string() + ": ";
    if (const int error = makeDirectories(directory)) {
        return std::unexpected(failure + systemError(error));
    }
    const fs::path temporary = directory / ("." + path.filename().string() + std::string(kTemporaryMarker) +
                                            std::to_string(::getpid()) + "-" + std::to_string(counter++));
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return std::unexpected(failure + systemError(errno));
    }
    int error = writeAll(fd.get(), content);
    if (error == 0 && ::fsync(fd.get()) != 0) {
        error = errno;
    }
    if (const int closeError = closeKeepingErrno(fd.release()); error == 0) {
        error = closeError;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(failure + systemError(error));
    }
    if (const int syncError = syncDirectory(directory)) {
        return std::unexpected(failure + systemError(syncError));
    }
    return {};
}

bool isTemporaryFileName(std::string_view name) {
    if (!name.starts_with('.')) {
        return false;
    }
    const auto marker = name.rfind(kTemporaryMarker);
    if (marker == std::string_view::npos || marker < 2) {
        return false;
    }
    const std::string_view counters = name.substr(marker + kTemporaryMarker.size());
    const auto dash = counters.find('-');
    auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && digits(counters.substr(0, dash)) &&
           digits(counters.substr(dash + 1));
}

Result<std::string> readWholeFile(const fs::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::unexpected(systemError(errno));
    }
    std::string content;
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
        content.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(systemError(errno));
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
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

PresetStore::PresetStore(fs::path directory, Reporter report, WallClock wallClock)
    : directory_(std::move(directory)), report_(std::move(report)), wallClock_(std::move(wallClock)) {
    removeLeftoverTemporaryFiles();
    rescan();
}

std::vector<const StoredPreset*> PresetStore::list() {
    rescan();
    if (!newestFirst_) {
        std::vector<const StoredPreset*> presets;
        presets.reserve(presets_.size());
        for (const auto& [id, preset] : presets_) {
            presets.push_back(&preset);
        }
        std::sort(presets.begin(), presets.end(), [](const StoredPreset* a, const StoredPreset* b) {
            return a->createdAt != b->createdAt ? a->createdAt > b->createdAt : a->id > b->id;
        });
        newestFirst_ = std::move(presets);
    }
    return *newestFirst_;
}

std::shared_ptr<const std::string> PresetStore::listText() {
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
    auto loaded = loadNamed(id, storedSummaryShape());
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    return compactJsonText(loaded->text);
}

StoreResult<Json> PresetStore::read(std::string_view id) {
    auto loaded = loadNamed(id, storedRecordShape());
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
    auto existing = loadNamed(id, storedSummaryShape());
    if (!existing) {
        return std::unexpected(existing.error());
    }
    const Json& stored = existing->members;
    const auto source = stored.find("source");
    const Json& keptSource = source != stored.end() ? *source : daemonPresetSource();
    const std::string updatedAt = isoTimestamp(std::chrono::system_clock::now());
    return write(
        std::string(id),
        makePresetRecord(id, stored.at("createdAt").get<std::string>(), updatedAt, keptSource, content),
        content);
}

StoreResult<void> PresetStore::remove(std::string_view id) {
    if (auto existing = loadNamed(id, storedSummaryShape()); !existing) {
        return std::unexpected(existing.error());
    }
    const fs::path path = pathOf(id);
    if (::unlink(path.c_str()) != 0) {
        return std::unexpected(StoreError{StoreError::Kind::Failed,
                                          "Could not delete " + path.string() + ": " + systemError(errno)});
    }
    forget(std::string(id));
    if (const int error = syncDirectory(directory_)) {
        return std::unexpected(StoreError{StoreError::Kind::Failed,
                                          "Could not delete " + path.string() + ": " + systemError(error)});
    }
    return {};
}

void PresetStore::removeLeftoverTemporaryFiles() {
    DIR* directory = ::opendir(directory_.c_str());
    if (directory == nullptr) {
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (isTemporaryFileName(name) &&
            !stemOfPresetFile(name.substr(1, name.rfind(kTemporaryMarker) - 1)).empty()) {
            leftovers.emplace_back(name);
        }
    }
    ::closedir(directory);
    for (const std::string& name : leftovers) {
        ::unlink((directory_ / name).c_str());
    }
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
    auto unchanged = [](const FileStamp& before, const FileStamp& now) {
        return before.settled && before.identity == now.identity;
    };
    for (const auto& [id, stamp] : found) {
        if (const auto cached = presets_.find(id); cached != presets_.end()) {
            if (unchanged(cached->second.stamp, stamp)) {
                continue;
            }
        } else if (const auto reported = reported_.find(id + ".json");
                   reported != reported_.end() && unchanged(reported->second, stamp)) {
            continue;
        }
        (void)load(id, stamp, storedSummaryShape());
    }
    scannedDirectory_ = directoryStamp;
}

StoreResult<PresetStore::Loaded> PresetStore::loadNamed(std::string_view id, const JsonShape& shape) {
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
                                                   const JsonShape& shape) {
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
    // The whole text is checked; only the members the shape names are built.
    auto members = parseJsonText(*text, "it", shape);
    if (!members) {
        return unreadable(members.error());
    }
    auto stored = readStoredRecord(*members, id);
    if (!stored) {
        return unreadable(stored.error());
    }
    reported_.erase(fileName);
    keep(StoredPreset{id, stored->createdAt, dumpJson(stored->summary), stored->boxes, stamp});
    return Loaded{std::move(*text), std::move(*members)};
}

void PresetStore::keep(StoredPreset preset) {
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
        listingChanged();
    }
}

void PresetStore::forgetIf(const std::function<bool(const StoredPreset&)>& gone) {
    if (std::erase_if(presets_, [&](const auto& entry) { return gone(entry.second); }) > 0) {
        listingChanged();
    }
}

void PresetStore::listingChanged() {
    newestFirst_.reset();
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

StoreResult<std::string> PresetStore::write(const std::string& id, const Json& record,
                                            const PresetContent& content) {
    const fs::path path = pathOf(id);
    const auto seenAt = wallClock_();
    std::string text = presetRecordText(record, content);
    // Compact: indenting a deeply nested motion plan can make a file 60 times the size of its request.
    text += '\n';
    auto written = writeFileDurably(path, text);
    text.pop_back();
    if (!written) {
        return std::unexpected(StoreError{StoreError::Kind::Failed, written.error()});
    }
    struct stat info {};
    auto stored = readStoredRecord(record, id);
    if (::stat(path.c_str(), &info) == 0 && stored) {
        keep(StoredPreset{id, stored->createdAt, dumpJson(stored->summary), stored->boxes,
                          stampOf(info, seenAt)});
    }
    return text;
}

} // namespace orbitcast
