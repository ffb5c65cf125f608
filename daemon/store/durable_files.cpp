/*
 * Replaces, syncs, deletes and reads files with POSIX calls. A durable write fills a temporary
 * file in the target's directory, syncs and closes it, renames it over the target, and then syncs
 * the directory so that the rename lasts too. These steps go through the caller's Disk, while
 * reading a file and clearing leftovers ask the system directly. The internal helpers hand back 0
 * or an errno, which the public functions turn into text. A temporary file's name contains its
 * target's name, and the clean-up relies on that to recognise it.
 */
#include "store/durable_files.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orbitcast {

namespace fs = std::filesystem;

namespace {

// Written by writeTemporaryFile() and searched for by temporaryFileTarget(); leftovers with a
// former marker would no longer be recognised after a change.
constexpr std::string_view kTemporaryMarker = ".tmp-";

std::string systemError(int error) {
    return std::strerror(error);
}

class SystemDisk final : public Disk {
public:
    int mkdir(const fs::path& path, mode_t mode) override { return ::mkdir(path.c_str(), mode); }
    int open(const fs::path& path, int flags, mode_t mode) override {
        return ::open(path.c_str(), flags, mode);
    }
    ssize_t write(int fd, const char* data, std::size_t size) override { return ::write(fd, data, size); }
    int fsync(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }
    int rename(const fs::path& from, const fs::path& to) override {
        return ::rename(from.c_str(), to.c_str());
    }
    int unlink(const fs::path& path) override { return ::unlink(path.c_str()); }
};

// Closes a descriptor of `disk` when it goes out of scope.
class Descriptor {
public:
    Descriptor(Disk& disk, int fd) : disk_(disk), fd_(fd) {}
    // An error of this close is lost, so a writer calls close() itself before it reports success.
    ~Descriptor() {
        if (fd_ >= 0) {
            disk_.close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    /// Closes now: 0, or the close's errno.
    int close() {
        // The member is set to -1 first, so the destructor does not close again, even after a
        // failed close: the number may belong to another file by then.
        const int result = disk_.close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }

private:
    Disk& disk_;
    int fd_;
};

// mkdir -p with mode 0700 for every directory it makes.
int makeDirectories(Disk& disk, const fs::path& directory) {
    fs::path partial;
    for (const fs::path& part : directory) {
        partial /= part;
        // For a/b/c this tries a, a/b and a/b/c. A plain file in the way also answers EEXIST and
        // is passed over here; the next call beneath it then fails with ENOTDIR.
        if (disk.mkdir(partial, 0700) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

int writeAll(Disk& disk, int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = disk.write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write may take fewer bytes than it was given: if 4 of 10 are taken, the next round
        // offers the last 6.
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int syncDirectoryAt(Disk& disk, const fs::path& directory) {
    Descriptor fd(disk, disk.open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() < 0) {
        return errno;
    }
    // The return value is computed before the destructor closes the descriptor, so that close
    // cannot change the errno reported.
    return disk.fsync(fd.get()) == 0 ? 0 : errno;
}

int syncDirectoryOf(Disk& disk, const fs::path& path) {
    return syncDirectoryAt(disk, path.has_parent_path() ? path.parent_path() : fs::path("."));
}

} // namespace

Disk& systemDisk() {
    static SystemDisk disk;
    return disk;
}

Result<fs::path> writeTemporaryFile(const fs::path& path, std::string_view content, Disk& disk, Sync sync) {
    // The process id tells processes apart and the counter tells writes within one apart; being
    // atomic, it gives two threads different numbers.
    static std::atomic<unsigned long> counter{0};
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string failure = "Could not save " + path.string() + ": ";
    if (const int error = makeDirectories(disk, directory)) {
        return std::unexpected(failure + systemError(error));
    }
    // For settings.json in process 123 with the counter at 4 this is ".settings.json.tmp-123-4".
    fs::path temporary = directory / ("." + path.filename().string() + std::string(kTemporaryMarker) +
                                      std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // With O_EXCL a name that already exists fails the save instead of being written over.
    Descriptor fd(disk, disk.open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return std::unexpected(failure + systemError(errno));
    }
    int error = writeAll(disk, fd.get(), content);
    if (error == 0 && sync == Sync::Now && disk.fsync(fd.get()) != 0) {
        error = errno;
    }
    // The close happens whatever went before, but its error counts only if there was none yet, so
    // the first failure is the one reported.
    if (const int closeError = fd.close(); error == 0) {
        error = closeError;
    }
    if (error != 0) {
        disk.unlink(temporary);
        return std::unexpected(failure + systemError(error));
    }
    return temporary;
}

Result<void> writeFileDurably(const fs::path& path, std::string_view content, Disk& disk) {
    // The default Sync::Now matters here: the bytes have to be synced before the rename, or a
    // crash could leave the new name without its content.
    auto temporary = writeTemporaryFile(path, content, disk);
    if (!temporary) {
        return std::unexpected(temporary.error());
    }
    const std::string failure = "Could not save " + path.string() + ": ";
    if (disk.rename(*temporary, path) != 0) {
        // Saved before the unlink, which may set errno itself.
        const int error = errno;
        disk.unlink(*temporary);
        return std::unexpected(failure + systemError(error));
    }
    // The new content is already in place at this point, so this error means that the rename may
    // not outlast a crash, not that the old file is still there.
    if (const int syncError = syncDirectoryOf(disk, path)) {
        return std::unexpected(failure + systemError(syncError));
    }
    return {};
}

Result<void> syncFile(const fs::path& path, Disk& disk) {
    Descriptor fd(disk, disk.open(path, O_RDONLY | O_CLOEXEC, 0));
    if (fd.get() < 0 || disk.fsync(fd.get()) != 0) {
        return std::unexpected(systemError(errno));
    }
    if (const int error = fd.close()) {
        return std::unexpected(systemError(error));
    }
    return {};
}

Result<void> syncDirectory(const fs::path& directory, Disk& disk) {
    if (const int error = syncDirectoryAt(disk, directory)) {
        return std::unexpected(systemError(error));
    }
    return {};
}

Result<void> removeFileDurably(const fs::path& path, Disk& disk) {
    const std::string failure = "Could not delete " + path.string() + ": ";
    if (disk.unlink(path) != 0) {
        return std::unexpected(failure + systemError(errno));
    }
    if (const int error = syncDirectoryOf(disk, path)) {
        return std::unexpected(failure + systemError(error));
    }
    return {};
}

std::optional<std::string_view> temporaryFileTarget(std::string_view name) {
    if (!name.starts_with('.')) {
        return std::nullopt;
    }
    // The last marker counts, because the target's own name may contain one. A position below 2
    // leaves no target name between the leading dot and the marker.
    const auto marker = name.rfind(kTemporaryMarker);
    if (marker == std::string_view::npos || marker < 2) {
        return std::nullopt;
    }
    const std::string_view counters = name.substr(marker + kTemporaryMarker.size());
    const auto dash = counters.find('-');
    auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Both numbers are required: "1-" has an empty second one, and in "1-2-3" the rest after the
    // first dash is "2-3", which is not all digits.
    if (dash == std::string_view::npos || !digits(counters.substr(0, dash)) ||
        !digits(counters.substr(dash + 1))) {
        return std::nullopt;
    }
    // The result is a view into `name` and holds only as long as those characters do.
    return name.substr(1, marker - 1);
}

void removeLeftoverTemporaryFiles(const fs::path& directory,
                                  const std::function<bool(std::string_view target)>& replaces) {
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr) {
        return;
    }
    // The names are copied because the next readdir may overwrite the entry, and deleted only
    // after the scan, so that the directory does not change while it is read.
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        if (const auto target = temporaryFileTarget(entry->d_name); target && replaces(*target)) {
            leftovers.emplace_back(entry->d_name);
        }
    }
    ::closedir(entries);
    for (const std::string& name : leftovers) {
        ::unlink((directory / name).c_str());
    }
}

Result<std::string> readWholeFile(const fs::path& path) {
    Descriptor fd(systemDisk(), ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::unexpected(systemError(errno));
    }
    std::string content;
    struct stat info {};
    // The size only saves reallocations; the loop reads until read() returns 0, so a file that has
    // grown since is still read to its end.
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

} // namespace orbitcast
