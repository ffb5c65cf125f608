/*
 * Keeps a directory tree in memory as a map from normalised paths to shared nodes, with open
 * descriptors pointing at the same nodes. Each Disk call first goes through refused, which counts
 * it and may make it fail before it has any effect; otherwise it works on the tree and reports
 * errors through errno and -1. The methods meant for tests skip that step, so they are neither
 * counted nor failed. Times come from now_, which moves only when a test ticks it. restart clears
 * faults and descriptors but keeps the tree.
 */
#include "store/testing/fake_disk.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace orbitcast::testing {

namespace fs = std::filesystem;

namespace {

// Gives each path one spelling for the map: /a//b/../c/ becomes /a/c. The loop stops at one
// character so that the root keeps its slash.
std::string keyOf(const fs::path& path) {
    std::string key = path.lexically_normal().string();
    while (key.size() > 1 && key.ends_with('/')) {
        key.pop_back();
    }
    return key;
}

// Expects a key from keyOf. The root is its own parent, which list has to allow for.
std::string parentOf(const std::string& key) {
    return fs::path(key).parent_path().string();
}

// Splits nanoseconds into whole seconds and the rest: 1'500'000'000 gives 1 and 500'000'000.
timespec timeOf(std::int64_t ns) {
    return timespec{.tv_sec = ns / 1'000'000'000, .tv_nsec = ns % 1'000'000'000};
}

} // namespace

// The clock starts at a fixed time, so file times are the same in every run. It has to be set
// before makeNode stamps the root with it.
FakeDisk::FakeDisk() : now_(std::chrono::sys_days(std::chrono::year(2026) / 3 / 14) + std::chrono::hours(9)) {
    nodes_["/"] = makeNode(true);
}

std::int64_t FakeDisk::nowNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now_.time_since_epoch()).count();
}

// Each new node takes the next inode number, so a file deleted and made again can be told from one
// rewritten in place.
std::shared_ptr<FakeDisk::Node> FakeDisk::makeNode(bool directory) {
    auto node = std::make_shared<Node>();
    node->directory = directory;
    node->inode = nextInode_++;
    touch(*node);
    return node;
}

void FakeDisk::touch(Node& node) const {
    node.modifiedNs = nowNs();
    node.changedNs = nowNs();
}

void FakeDisk::touchParentOf(const std::string& path) {
    if (auto parent = find(parentOf(path))) {
        touch(*parent);
    }
}

std::shared_ptr<FakeDisk::Node> FakeDisk::find(const std::string& path) const {
    const auto found = nodes_.find(keyOf(path));
    return found == nodes_.end() ? nullptr : found->second;
}

// A parent that is absent gives ENOENT, one that is a regular file ENOTDIR. Only the direct parent
// is looked at.
int FakeDisk::parentError(const std::string& path) const {
    const auto parent = find(parentOf(path));
    return parent == nullptr ? ENOENT : parent->directory ? 0 : ENOTDIR;
}

// Clearing info first leaves the fields that are not modelled at zero. The permissions are fixed,
// as mkdir and open ignore their mode.
void FakeDisk::fill(const Node& node, struct stat& info) const {
    info = {};
    info.st_mode = node.directory ? (S_IFDIR | 0700) : (S_IFREG | 0600);
    info.st_ino = node.inode;
    info.st_nlink = 1;
    info.st_size = node.directory ? 4096 : static_cast<off_t>(node.content.size());
    info.st_mtim = timeOf(node.modifiedNs);
    info.st_ctim = timeOf(node.changedNs);
}

void FakeDisk::putFile(const std::string& path, const std::string& content,
                       std::optional<std::uint64_t> inode) {
    const std::string key = keyOf(path);
    std::string partial;
    // Walks down from the root and makes what is absent: for /a/b/f it visits /, /a and /a/b.
    for (const fs::path& part : fs::path(parentOf(key))) {
        partial = keyOf(fs::path(partial.empty() ? "/" : partial) / part);
        if (!nodes_.contains(partial)) {
            nodes_[partial] = makeNode(true);
            touchParentOf(partial);
        }
    }
    // Indexing inserts a null pointer for a new path, which is how a new file is told from an
    // existing one. The reference stays valid, as std::map does not move its elements.
    auto& node = nodes_[key];
    if (node == nullptr) {
        node = makeNode(false);
        touchParentOf(key);
    }
    node->content = content;
    if (inode) {
        node->inode = *inode;
    }
    touch(*node);
}

void FakeDisk::removeFile(const std::string& path) {
    if (nodes_.erase(keyOf(path)) > 0) {
        touchParentOf(keyOf(path));
    }
}

// Looks only at direct children: files in subdirectories are left out.
std::map<std::string, std::string> FakeDisk::files(const std::string& directory) const {
    std::map<std::string, std::string> files;
    const std::string key = keyOf(directory);
    for (const auto& [path, node] : nodes_) {
        if (!node->directory && parentOf(path) == key) {
            files[fs::path(path).filename().string()] = node->content;
        }
    }
    return files;
}

// 0 stands for no such path; makeNode numbers from 1000 up, so it never hands out 0.
std::uint64_t FakeDisk::inodeOf(const std::string& path) const {
    const auto node = find(path);
    return node == nullptr ? 0 : node->inode;
}

// Turns nth into an absolute count: after 5 calls, nth 2 strikes at call 7. With a kind, only
// calls of that kind count. A second fault replaces the first.
void FakeDisk::fail(std::size_t nth, int error, std::optional<DiskCall> kind, bool lasting) {
    const std::size_t made = kind ? callsOf_[*kind] : calls_;
    fault_ = Fault{.kind = kind, .at = made + nth, .error = error, .lasting = lasting};
}

void FakeDisk::crashAt(std::size_t nth) {
    crashAt_ = calls_ + nth;
}

// The call counts run on, which does no harm because fail and crashAt start from the current
// count.
void FakeDisk::restart() {
    fault_.reset();
    crashAt_.reset();
    crashed_ = false;
    open_.clear();
}

// Both counts go up even for a call that then fails, so later positions do not shift.
bool FakeDisk::refused(DiskCall kind) {
    const std::size_t count = ++calls_;
    const std::size_t countOfKind = ++callsOf_[kind];
    // The crash is tested before the fault, so it wins when both fall on one call. crashed_ then
    // holds until restart.
    if (crashAt_ && count >= *crashAt_) {
        crashed_ = true;
    }
    if (crashed_) {
        errno = EIO;
        return true;
    }
    if (fault_ && (!fault_->kind || *fault_->kind == kind)) {
        const std::size_t reached = fault_->kind ? countOfKind : count;
        // With at 7, a single fault hits call 7 only, while a lasting one hits 7, 8 and so on.
        if (reached == fault_->at || (fault_->lasting && reached > fault_->at)) {
            errno = fault_->error;
            return true;
        }
    }
    return false;
}

int FakeDisk::mkdir(const fs::path& path, mode_t /*mode*/) {
    if (refused(DiskCall::Mkdir)) {
        return -1;
    }
    const std::string key = keyOf(path);
    if (nodes_.contains(key)) {
        errno = EEXIST;
        return -1;
    }
    if (const int error = parentError(key)) {
        errno = error;
        return -1;
    }
    nodes_[key] = makeNode(true);
    touchParentOf(key);
    return 0;
}

int FakeDisk::open(const fs::path& path, int flags, mode_t /*mode*/) {
    if (refused(DiskCall::Open)) {
        return -1;
    }
    const std::string key = keyOf(path);
    auto node = find(key);
    if (node == nullptr) {
        if ((flags & O_CREAT) == 0) {
            errno = ENOENT;
            return -1;
        }
        if (const int error = parentError(key)) {
            errno = error;
            return -1;
        }
        node = makeNode(false);
        nodes_[key] = node;
        touchParentOf(key);
    } else if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
        // O_EXCL with O_CREAT demands a new file, so an existing name is an error even if it could
        // be opened.
        errno = EEXIST;
        return -1;
    } else if ((flags & O_DIRECTORY) != 0 && !node->directory) {
        errno = ENOTDIR;
        return -1;
    } else if (node->directory && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EISDIR;
        return -1;
    }
    if ((flags & O_TRUNC) != 0 && !node->directory) {
        node->content.clear();
        touch(*node);
    }
    // Numbers are not reused, even after restart, so an old descriptor gets EBADF instead of
    // reaching another file.
    const int fd = nextFd_++;
    open_[fd] = OpenFile{.node = node, .offset = 0};
    return fd;
}

ssize_t FakeDisk::read(int fd, char* data, std::size_t size) {
    if (refused(DiskCall::Read)) {
        return -1;
    }
    const auto file = open_.find(fd);
    if (file == open_.end()) {
        errno = EBADF;
        return -1;
    }
    if (file->second.node->directory) {
        errno = EISDIR;
        return -1;
    }
    const std::string& content = file->second.node->content;
    // The file may have been cut shorter than the offset since it was opened, hence the clamp.
    // With 10 bytes, offset 8 and size 4, this reads 2 bytes, and the next read returns 0 for the
    // end.
    const std::size_t from = std::min(file->second.offset, content.size());
    const std::size_t got = std::min(size, content.size() - from);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(from), got, data);
    file->second.offset += got;
    return static_cast<ssize_t>(got);
}

ssize_t FakeDisk::write(int fd, const char* data, std::size_t size) {
    if (refused(DiskCall::Write)) {
        return -1;
    }
    const auto file = open_.find(fd);
    if (file == open_.end() || file->second.node->directory) {
        errno = EBADF;
        return -1;
    }
    std::string& content = file->second.node->content;
    // Grows the content first, as replace throws if the offset lies past the end; a gap fills with
    // zero bytes. With 6 bytes, offset 4 and size 5, it grows to 9. The whole size is taken in one
    // call.
    content.resize(std::max(content.size(), file->second.offset + size));
    content.replace(file->second.offset, size, data, size);
    file->second.offset += size;
    touch(*file->second.node);
    return static_cast<ssize_t>(size);
}

int FakeDisk::fstat(int fd, struct stat& info) {
    if (refused(DiskCall::Fstat)) {
        return -1;
    }
    const auto file = open_.find(fd);
    if (file == open_.end()) {
        errno = EBADF;
        return -1;
    }
    fill(*file->second.node, info);
    return 0;
}

// Written bytes are in the node at once and outlast restart without a sync, so this only checks
// the descriptor.
int FakeDisk::fsync(int fd) {
    if (refused(DiskCall::Fsync)) {
        return -1;
    }
    if (!open_.contains(fd)) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

// A refused close leaves the descriptor in open_, where it stays until a later close or restart.
int FakeDisk::close(int fd) {
    if (refused(DiskCall::Close)) {
        return -1;
    }
    if (open_.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int FakeDisk::rename(const fs::path& from, const fs::path& to) {
    if (refused(DiskCall::Rename)) {
        return -1;
    }
    const std::string source = keyOf(from);
    const std::string target = keyOf(to);
    const auto node = find(source);
    if (node == nullptr) {
        errno = ENOENT;
        return -1;
    }
    if (const int error = parentError(target)) {
        errno = error;
        return -1;
    }
    if (const auto replaced = find(target); replaced != nullptr && replaced->directory) {
        errno = EISDIR;
        return -1;
    }
    // The source is erased before the target is set; the other way round, renaming a file to
    // itself would delete it.
    nodes_.erase(source);
    nodes_[target] = node;
    // The node moves with its inode and modification time, and only its change time is renewed.
    // Descriptors open on a replaced file still hold the old node.
    node->changedNs = nowNs();
    touchParentOf(source);
    touchParentOf(target);
    return 0;
}

int FakeDisk::unlink(const fs::path& path) {
    if (refused(DiskCall::Unlink)) {
        return -1;
    }
    const std::string key = keyOf(path);
    const auto node = find(key);
    if (node == nullptr) {
        errno = ENOENT;
        return -1;
    }
    if (node->directory) {
        errno = EISDIR;
        return -1;
    }
    // Only the name goes: a descriptor still open shares the node and can go on reading it.
    nodes_.erase(key);
    touchParentOf(key);
    return 0;
}

int FakeDisk::stat(const fs::path& path, struct stat& info) {
    if (refused(DiskCall::Stat)) {
        return -1;
    }
    const auto node = find(keyOf(path));
    if (node == nullptr) {
        // A path below a regular file gives ENOTDIR here, while lstat answers ENOENT for it. There
        // are no symbolic links, so the two fill info alike.
        errno = parentError(keyOf(path)) == ENOTDIR ? ENOTDIR : ENOENT;
        return -1;
    }
    fill(*node, info);
    return 0;
}

int FakeDisk::lstat(const fs::path& path, struct stat& info) {
    if (refused(DiskCall::Lstat)) {
        return -1;
    }
    const auto node = find(keyOf(path));
    if (node == nullptr) {
        errno = ENOENT;
        return -1;
    }
    fill(*node, info);
    return 0;
}

int FakeDisk::list(const fs::path& directory, std::vector<std::string>& names) {
    if (refused(DiskCall::List)) {
        return -1;
    }
    const std::string key = keyOf(directory);
    const auto node = find(key);
    if (node == nullptr || !node->directory) {
        errno = node == nullptr ? ENOENT : ENOTDIR;
        return -1;
    }
    // Cleared only after the checks, so a failed call leaves the caller's names as they were.
    names.clear();
    for (const auto& [path, child] : nodes_) {
        // Without the first test the root would list itself, being its own parent.
        if (path != key && parentOf(path) == key) {
            names.push_back(fs::path(path).filename().string());
        }
    }
    return 0;
}

} // namespace orbitcast::testing
