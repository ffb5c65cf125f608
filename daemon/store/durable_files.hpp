// Files written atomically and durably, read whole, and the temporary files a killed write leaves.
#pragma once

#include "json/result.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace orbitcast {

/// The file-system calls that durable writes and deletions make. Tests put a recording one in to check
/// their order, or a failing one to see a full disk handled; everything else uses systemDisk().
/// Each call returns what the system call of its name returns, with errno set on failure.
class Disk {
public:
    virtual ~Disk() = default;
    virtual int mkdir(const std::filesystem::path& path, mode_t mode) = 0;
    virtual int open(const std::filesystem::path& path, int flags, mode_t mode) = 0;
    virtual ssize_t write(int fd, const char* data, std::size_t size) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual int unlink(const std::filesystem::path& path) = 0;
};

/// The real file system.
Disk& systemDisk();

/// Replaces `path` with `content` so that a crash at any moment leaves the old or the new file: a
/// temporary file in the same directory, fsync, rename, fsync of the directory. Missing directories are
/// created with mode 0700.
Result<void> writeFileDurably(const std::filesystem::path& path, std::string_view content,
                              Disk& disk = systemDisk());

/// When a temporary file's bytes are synced: before writeTemporaryFile returns, or by syncFile once many
/// files are written, which lets the file system commit them together (5 times faster for 1,000 small files
/// here).
enum class Sync { Now, Later };

/// The first half of writeFileDurably, for files that are put in place together: writes `content` to a new
/// temporary file beside `path`, syncs it as `sync` says, closes it, and returns the temporary's path.
/// Nothing is left behind when it fails.
Result<std::filesystem::path> writeTemporaryFile(const std::filesystem::path& path, std::string_view content,
                                                 Disk& disk = systemDisk(), Sync sync = Sync::Now);

/// Syncs a file written and closed before; the error is the system's text.
Result<void> syncFile(const std::filesystem::path& path, Disk& disk = systemDisk());

/// Syncs a directory, so that the names added, renamed or removed in it outlive a crash; the error is the
/// system's text.
Result<void> syncDirectory(const std::filesystem::path& directory, Disk& disk = systemDisk());

/// Deletes `path` and syncs its directory, so that the deletion outlives a crash.
Result<void> removeFileDurably(const std::filesystem::path& path, Disk& disk = systemDisk());

/// Reads a whole file; the error is the system's text.
Result<std::string> readWholeFile(const std::filesystem::path& path);

/// When `name` is a temporary file of writeFileDurably, the name of the file it was to replace.
std::optional<std::string_view> temporaryFileTarget(std::string_view name);

/// Deletes the temporary files in `directory` that writeFileDurably left when it was killed while
/// writing, of the files whose names `replaces` accepts; any other file is left alone.
void removeLeftoverTemporaryFiles(const std::filesystem::path& directory,
                                  const std::function<bool(std::string_view target)>& replaces);

} // namespace orbitcast
