/*
 * Checks the durable writes against real files in a temporary directory, and the parsing of
 * temporary names on strings alone. The write tests look at what is left on disk as well as at the
 * result.
 */
#include "durable_files.hpp"
#include "testing/daemon_process.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orbitcast {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(WriteFileDurably, ReplacesTheFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path path = dir.path() / "new" / "deeper" / "settings.json";
    // The first write has to make "new" and "deeper"; the second finds them there and replaces an
    // existing file.
    ASSERT_TRUE(writeFileDurably(path, "old").has_value());
    ASSERT_TRUE(writeFileDurably(path, "new").has_value());
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"settings.json"});
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(WriteFileDurably, AFailedWriteKeepsTheOldFile) {
    TempDir dir;
    const fs::path path = dir.path() / "presets";
    writeFile(path, "a file where a directory should be");
    // mkdir reports EEXIST for the regular file and is let through, so the message comes from
    // opening the temporary file beneath it.
    const auto failed = writeFileDurably(path / "x.json", "content");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Could not save " + (path / "x.json").string() + ": Not a directory");
    EXPECT_EQ(readFile(path), "a file where a directory should be");
}

TEST(TemporaryFileNames, AreTheOnesWriteFileDurablyMakesAndNameTheirTarget) {
    // The third name has two markers and the last one counts, so its target is itself a temporary
    // name. The rest lack a leading dot, digits on both sides of the dash, or a target.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {".0b0e6f3c-1111-4aaa-8bbb-123456789abc.json.tmp-123-4", "0b0e6f3c-1111-4aaa-8bbb-123456789abc.json"},
        {".settings.json.tmp-1-0", "settings.json"},
        {".settings.json.tmp-1-0.tmp-2-3", "settings.json.tmp-1-0"},
        {"0b0e6f3c-1111-4aaa-8bbb-123456789abc.json", std::nullopt},
        {".notes.tmp-a-1", std::nullopt},
        {".settings.json.tmp-1-", std::nullopt},
        {".tmp-1-2", std::nullopt},
    };
    for (const auto& [name, target] : cases) {
        EXPECT_EQ(temporaryFileTarget(name), target) << name;
    }
}

} // namespace
} // namespace orbitcast
