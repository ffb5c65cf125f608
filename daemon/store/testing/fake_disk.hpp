// A disk in memory for the stores' tests: a directory tree whose file times come from a clock of its own,
// that can fail any call with an errno, or stop at one as a killed process does.
#pragma once

#include "store/durable_files.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbitcast::testing {

enum class DiskCall { Mkdir, Open, Read, Write, Fstat, Fsync, Close, Rename, Unlink, Stat, Lstat, List };

/// Holds only "/" at first. Calls of the store are counted from 1; what a test does to it directly is not
/// counted and never fails.
class FakeDisk final : public Disk {
public:
    FakeDisk();

    /// The time of the disk's clock: every change takes it as the file's times.
    std::chrono::system_clock::time_point now() const { return now_; }
    /// Advances the clock; changes made within one reading of it share their times.
    void tick(std::chrono::nanoseconds by = std::chrono::seconds(2)) { now_ += by; }

    /// Writes a file as another program would, making its directories: one that exists is rewritten in
    /// place, keeping its inode; `inode` gives it that one instead (a file deleted and made again).
    void putFile(const std::string& path, const std::string& content,
                 std::optional<std::uint64_t> inode = std::nullopt);
    void removeFile(const std::string& path);
    /// Every file under `directory` with its bytes, by name; empty for none.
    std::map<std::string, std::string> files(const std::string& directory) const;
    std::uint64_t inodeOf(const std::string& path) const;

    /// The `nth` call from now (of `kind`, or of any kind) fails with `error`, and with `lasting` every
    /// later one of that kind too, as a disk that is full stays full.
    void fail(std::size_t nth, int error, std::optional<DiskCall> kind = std::nullopt, bool lasting = false);
    /// The `nth` call from now and every call after it do nothing and fail with EIO: the process was
    /// killed there.
    void crashAt(std::size_t nth);
    bool crashed() const { return crashed_; }
    /// A new process on what the disk holds: no fault, no crash, no descriptor open.
    void restart();

    int mkdir(const std::filesystem::path& path, mode_t mode) override;
    int open(const std::filesystem::path& path, int flags, mode_t mode) override;
    ssize_t read(int fd, char* data, std::size_t size) override;
    ssize_t write(int fd, const char* data, std::size_t size) override;
    int fstat(int fd, struct stat& info) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    int unlink(const std::filesystem::path& path) override;
    int stat(const std::filesystem::path& path, struct stat& info) override;
    int lstat(const std::filesystem::path& path, struct stat& info) override;
    int list(const std::filesystem::path& directory, std::vector<std::string>& names) override;

private:
    struct Node {
        bool directory = false;
        std::string content;
        std::uint64_t inode = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
    };
    struct OpenFile {
        std::shared_ptr<Node> node;
        std::size_t offset = 0;
    };
    struct Fault {
        std::optional<DiskCall> kind;
        std::size_t at = 0; // the count of calls of `kind` (or of all) at which it strikes
        int error = 0;
        bool lasting = false;
    };

    /// Counts a call; true when it must fail, errno then set.
    bool refused(DiskCall kind);
    std::int64_t nowNs() const;
    std::shared_ptr<Node> find(const std::string& path) const;
    void touch(Node& node) const;
    void touchParentOf(const std::string& path);
    /// ENOENT or ENOTDIR when the parent of `path` is not a directory, 0 when it is.
    int parentError(const std::string& path) const;
    std::shared_ptr<Node> makeNode(bool directory);
    void fill(const Node& node, struct stat& info) const;

    std::chrono::system_clock::time_point now_;
    std::map<std::string, std::shared_ptr<Node>> nodes_; // by normalised absolute path
    std::map<int, OpenFile> open_;
    int nextFd_ = 3;
    std::uint64_t nextInode_ = 1000;
    std::size_t calls_ = 0;
    std::map<DiskCall, std::size_t> callsOf_;
    std::optional<Fault> fault_;
    std::optional<std::size_t> crashAt_;
    bool crashed_ = false;
};

} // namespace orbitcast::testing
