/*
 * Replaces, deletes and reads files with plain POSIX calls, and recognises the temporary files
 * that an interrupted replacement leaves behind. A write goes to a hidden sibling that takes the
 * target's name only once its content is synced and closed without error. The sibling's name
 * carries the target's name, so the cleanup can work out from a directory listing alone what each
 * leftover was for. Helpers hand back an errno value, 0 for success, and the public functions turn
 * it into the text of a Result.
 */
#include "durable_files.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orbitcast {

namespace fs = std::filesystem;

namespace {

// Stands between the target's name and the "<pid>-<counter>" ending. writeFileDurably builds names
// with it and temporaryFileTarget takes them apart, so the two must change together.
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
    // Gives up ownership, so that the destructor does not close the descriptor a second time.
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
    // For "a/b" this makes "a" and then "a/b". EEXIST is accepted even when the name belongs to a
    // regular file; the caller then fails on opening something beneath it.
    for (const fs::path& part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

// Returns 0 or the errno of the failed write. A write may take only part of the content, so the
// loop goes on with the rest.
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

// Syncing a file does not cover its directory entry; a rename or a deletion needs this to last
// through a power cut.
int syncDirectory(const fs::path& directory) {
    Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return errno;
    }
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

} // namespace

Result<void> writeFileDurably(const fs::path& path, std::string_view content) {
    // The process id keeps names of different running processes apart and the counter those within
    // one process, also across threads. O_EXCL below makes a name that exists already an error.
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
    // Closed by hand because close can report a write error too. It runs even after an earlier
    // failure, but the first error is the one kept.
    if (const int closeError = closeKeepingErrno(fd.release()); error == 0) {
        error = closeError;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    // The error was saved in a variable, so unlink may change errno without spoiling the message.
    if (error != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(failure + systemError(error));
    }
    // The rename has happened by now: on this error `path` already has the new content, but its
    // survival of a crash is not assured.
    if (const int syncError = syncDirectory(directory)) {
        return std::unexpected(failure + systemError(syncError));
    }
    return {};
}

// A file that does not exist is an error here, not a success.
Result<void> removeFileDurably(const fs::path& path) {
    const std::string failure = "Could not delete " + path.string() + ": ";
    if (::unlink(path.c_str()) != 0) {
        return std::unexpected(failure + systemError(errno));
    }
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (const int error = syncDirectory(directory)) {
        return std::unexpected(failure + systemError(error));
    }
    return {};
}

std::optional<std::string_view> temporaryFileTarget(std::string_view name) {
    if (!name.starts_with('.')) {
        return std::nullopt;
    }
    const auto marker = name.rfind(kTemporaryMarker);
    // A marker at 0 or 1 leaves no target name after the leading dot. In ".settings.json.tmp-1-0"
    // the marker is at 14, so the 13 characters from index 1 are the target. The result points
    // into `name` and lives no longer than it.
    if (marker == std::string_view::npos || marker < 2) {
        return std::nullopt;
    }
    const std::string_view counters = name.substr(marker + kTemporaryMarker.size());
    const auto dash = counters.find('-');
    auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !digits(counters.substr(0, dash)) ||
        !digits(counters.substr(dash + 1))) {
        return std::nullopt;
    }
    return name.substr(1, marker - 1);
}

void removeLeftoverTemporaryFiles(const fs::path& directory,
                                  const std::function<bool(std::string_view target)>& replaces) {
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr) {
        return;
    }
    // Names are collected first and deleted after the listing, so the directory does not change
    // while it is read. `target` points into the entry, so `replaces` must not keep it.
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
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::unexpected(systemError(errno));
    }
    std::string content;
    struct stat info {};
    // The size only saves reallocations. Reading goes on until read returns 0, so a file that
    // grows or reports size 0 is still read to its end.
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
