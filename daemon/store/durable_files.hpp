// Files written atomically and durably, read whole, and the temporary files a killed write leaves.
#pragma once

#include "json/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace orbitcast {

/// Every file-system call the stores make. Tests put a recording one in to check the order of durable
/// writes, or an in-memory one with a clock of its own to fail or stop at any call; the daemon uses
/// systemDisk(). Each call returns what the system call of its name returns, with errno set on failure.
class Disk {
public:
    virtual ~Disk() = default;
    virtual int mkdir(const std::filesystem::path& path, mode_t mode) = 0;
    virtual int open(const std::filesystem::path& path, int flags, mode_t mode) = 0;
    virtual ssize_t read(int fd, char* data, std::size_t size) = 0;
    virtual ssize_t write(int fd, const char* data, std::size_t size) = 0;
    virtual int fstat(int fd, struct stat& info) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual int unlink(const std::filesystem::path& path) = 0;
    virtual int stat(const std::filesystem::path& path, struct stat& info) = 0;
    virtual int lstat(const std::filesystem::path& path, struct stat& info) = 0;
    /// The names in a directory, without "." and "..": 0, or -1 with errno.
    virtual int list(const std::filesystem::path& directory, std::vector<std::string>& names) = 0;
};

/// The real file system.
Disk& systemDisk();

/// Replaces `path` with `content` so that a crash at any moment leaves the old or the new file: a
/// temporary file in the same directory, fsync, rename, fsync of the directory. Missing directories are
/// created with mode 0700.
Result<void> writeFileDurably(const std::filesystem::path& path, std::string_view content, Disk& disk);

/// When a temporary file's bytes are synced: before writeTemporaryFile returns, or by syncFile once many
/// files are written, which lets the file system commit them together (5 times faster for 1,000 small files
/// here).
enum class Sync { Now, Later };

/// The first half of writeFileDurably, for files that are put in place together: writes `content` to a new
/// temporary file beside `path`, syncs it as `sync` says, closes it, and returns the temporary's path.
/// Nothing is left behind when it fails.
Result<std::filesystem::path> writeTemporaryFile(const std::filesystem::path& path, std::string_view content,
                                                 Disk& disk, Sync sync = Sync::Now);

/// Syncs a file written and closed before; the error is the system's text.
Result<void> syncFile(const std::filesystem::path& path, Disk& disk);

/// Syncs a directory, so that the names added, renamed or removed in it outlive a crash; the error is the
/// system's text.
Result<void> syncDirectory(const std::filesystem::path& directory, Disk& disk);

/// Deletes `path` and syncs its directory, so that the deletion outlives a crash.
Result<void> removeFileDurably(const std::filesystem::path& path, Disk& disk);

/// The most bytes a file of one kind may hold to be read, and what the refusal calls that kind.
struct ReadLimit {
    std::int64_t bytes;
    std::string_view kind; // "a preset file"
};

/// Why a file of this mode is not read: "it is a FIFO, not a regular file".
std::string whyNotRegular(mode_t mode);

/// Reads a whole regular file of at most `limit.bytes` (a link to one counts as one). Anything else is
/// refused unread, without waiting on it: the error says what it is ("it is a FIFO, not a regular
/// file"); any other error is the system's text.
Result<std::string> readWholeFile(const std::filesystem::path& path, Disk& disk, ReadLimit limit);

/// When `name` is a temporary file of writeFileDurably, the name of the file it was to replace.
std::optional<std::string_view> temporaryFileTarget(std::string_view name);

/// Deletes the temporary files in `directory` that writeFileDurably left when it was killed while
/// writing, of the files whose names `replaces` accepts; any other file is left alone.
void removeLeftoverTemporaryFiles(Disk& disk, const std::filesystem::path& directory,
                                  const std::function<bool(std::string_view target)>& replaces);

} // namespace orbitcast
