/*
 * Tests both halves of the data directory code: choosing the path and creating it. The path tests
 * run on a made-up environment, so both platforms' rules are checked on whichever one builds them.
 * The creation tests work on real folders inside a temporary directory and go through a fixture,
 * because the modes they check depend on the umask, which belongs to the whole process.
 */
#include "data_dir.hpp"
#include "testing/temp_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <utility>

namespace orbitcast {
namespace {

// Both lambdas own their data, so the result stays usable after the arguments are gone. A name not
// in the map reads as unset, which differs from one mapped to "".
UserEnvironment fakeEnvironment(std::map<std::string, std::string, std::less<>> variables,
                                std::optional<std::string> databaseHome) {
    return {
        .variable = [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
            // std::less<> lets the map be searched with a string_view without building a string
            // first.
            const auto found = variables.find(name);
            if (found == variables.end()) {
                return std::nullopt;
            }
            return found->second;
        },
        .homeFromUserDatabase = [databaseHome = std::move(databaseHome)] { return databaseHome; },
    };
}

TEST(ResolveAppDataDir, FollowsEachPlatformsRuleForItsHomeAndDataFolders) {
    struct Case {
        Platform platform;
        std::map<std::string, std::string, std::less<>> variables;
        std::optional<std::string> databaseHome;
        std::string expected;
    };
    // Each case has a database home distinct from HOME, so a path taken from the wrong source
    // shows up in the result.
    const Case cases[] = {
        {Platform::Linux,
         {{"XDG_DATA_HOME", "/data/alice"}, {"HOME", "/home/alice"}},
         "/home/db",
         "/data/alice/com.orbitcast.desktop"},
        {Platform::Linux,
         {{"HOME", "/home/alice"}},
         "/home/db",
         "/home/alice/.local/share/com.orbitcast.desktop"},
        // A relative or empty XDG_DATA_HOME is invalid and ignored.
        {Platform::Linux,
         {{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/home/alice"}},
         "/home/db",
         "/home/alice/.local/share/com.orbitcast.desktop"},
        {Platform::Linux,
         {{"XDG_DATA_HOME", ""}, {"HOME", "/home/alice"}},
         "/home/db",
         "/home/alice/.local/share/com.orbitcast.desktop"},
        // No usable HOME: the user database's home directory.
        {Platform::Linux, {{"HOME", ""}}, "/home/db", "/home/db/.local/share/com.orbitcast.desktop"},
        {Platform::Linux, {}, "/home/db", "/home/db/.local/share/com.orbitcast.desktop"},
        // macOS has no XDG_DATA_HOME: the folder is always in the home directory.
        {Platform::MacOS,
         {{"XDG_DATA_HOME", "/data/alice"}, {"HOME", "/Users/alice"}},
         "/Users/db",
         "/Users/alice/Library/Application Support/com.orbitcast.desktop"},
        {Platform::MacOS,
         {{"HOME", ""}},
         "/Users/db",
         "/Users/db/Library/Application Support/com.orbitcast.desktop"},
        {Platform::MacOS, {}, "/Users/db", "/Users/db/Library/Application Support/com.orbitcast.desktop"},
    };
    for (const Case& c : cases) {
        const auto resolved = resolveAppDataDir(c.platform, fakeEnvironment(c.variables, c.databaseHome),
                                                "com.orbitcast.desktop");
        // Stops here on an error, since the next line dereferences the result. The expected path
        // is printed to tell which case failed.
        ASSERT_TRUE(resolved.has_value()) << c.expected;
        EXPECT_EQ(resolved->string(), c.expected);
    }
}

TEST(ResolveAppDataDir, WithoutAHomeDirectoryTheErrorIsUnknownPath) {
    for (const Platform platform : {Platform::Linux, Platform::MacOS}) {
        // Both sources have to fail: HOME is set but empty, and the database has no entry.
        const auto resolved = resolveAppDataDir(platform, fakeEnvironment({{"HOME", ""}}, std::nullopt),
                                                "com.orbitcast.desktop");
        ASSERT_FALSE(resolved.has_value());
        EXPECT_EQ(resolved.error(), "unknown path");
    }
}

// Puts every test under a known umask of 022 and gives the process its former one back afterwards,
// so a test may change the mask freely.
class CreateAppDataDir : public testing::Test {
protected:
    void TearDown() override { umask(savedMask_); }
    void setUmask(mode_t mask) { umask(mask); }
    // Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops the
    // file type that st_mode also carries.
    static mode_t modeOf(const std::filesystem::path& path) {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mode & 07777;
    }
    testing_support::TempDir temp_;

private:
    // umask can only be read by setting it: the call installs 022 and returns the previous mask,
    // which TearDown restores. Being declared after temp_, it runs once that directory object has
    // been constructed.
    mode_t savedMask_ = umask(022);
};

TEST_F(CreateAppDataDir, CreatesEveryMissingFolderWithMode0777LessTheUmask) {
    // A mask that takes something from both group and others: 0777 without 027 is 0750. The parent
    // "share" must get the same mode as the folder itself.
    setUmask(027);
    const auto directory = temp_.path() / "share" / "com.orbitcast.desktop";
    ASSERT_TRUE(createAppDataDir(directory).has_value());
    EXPECT_EQ(modeOf(temp_.path() / "share"), 0750u);
    EXPECT_EQ(modeOf(directory), 0750u);

    // With nothing masked the full 0777 must come through, which shows that the code passes no
    // narrower mode of its own.
    setUmask(0);
    const auto openDirectory = temp_.path() / "open";
    ASSERT_TRUE(createAppDataDir(openDirectory).has_value());
    EXPECT_EQ(modeOf(openDirectory), 0777u);
}

TEST_F(CreateAppDataDir, AnExistingDirectoryIsFineAndKeepsItsContent) {
    const auto directory = temp_.path() / "com.orbitcast.desktop";
    ASSERT_TRUE(createAppDataDir(directory).has_value());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // second call.
    std::ofstream(directory / "settings.json") << "{}";
    ASSERT_TRUE(createAppDataDir(directory).has_value());
    EXPECT_TRUE(std::filesystem::exists(directory / "settings.json"));
}

TEST_F(CreateAppDataDir, AFileInTheWayGivesTheSystemsText) {
    std::ofstream(temp_.path() / "blocked") << "not a folder";
    // mkdir gives EEXIST, but stat finds no directory, so the first error's text is returned.
    const auto inPlace = createAppDataDir(temp_.path() / "blocked");
    ASSERT_FALSE(inPlace.has_value());
    EXPECT_EQ(inPlace.error(), "File exists");
    // Here mkdir fails with ENOTDIR rather than ENOENT, so the code does not try to create parents
    // and reports that error directly.
    const auto below = createAppDataDir(temp_.path() / "blocked" / "com.orbitcast.desktop");
    ASSERT_FALSE(below.has_value());
    EXPECT_EQ(below.error(), "Not a directory");
}

} // namespace
} // namespace orbitcast
