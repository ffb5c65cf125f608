/*
 * Checks how the application's data directory is chosen and how it is made on disk. The choice
 * runs against a fake environment, so its results do not depend on the variables or user database
 * of the machine. The creation runs against real folders below a temporary directory, under umasks
 * the tests set themselves. The umask belongs to the whole process, so the fixture puts the
 * earlier one back when a test ends.
 */
#include "data_dir.hpp"
#include "testing/temp_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace orbitcast {
namespace {

// Both lambdas hold copies of the arguments, so the environment stays usable after the temporaries
// it was built from are gone.
UserEnvironment fake_environment(std::map<std::string, std::string, std::less<>> variables,
                                 std::optional<std::string> database_home) {
    return {
        .variable = [variables](std::string_view name) -> std::optional<std::string> {
            // An unset variable gives nullopt and one set to "" gives an empty string; the cases
            // below need that difference. std::less<> lets find take the string_view without
            // building a string.
            const auto found = variables.find(name);
            if (found == variables.end())
                return std::nullopt;
            return found->second;
        },
        .home_from_user_database = [database_home] { return database_home; },
    };
}

TEST(ResolveAppDataDir, FollowsTheXdgRulesThenTheHomeDirectory) {
    struct Case {
        std::map<std::string, std::string, std::less<>> variables;
        std::optional<std::string> database_home;
        std::string expected;
    };
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/data/alice"}, {"HOME", "/home/alice"}},
         "/home/db",
         "/data/alice/com.orbitcast.desktop"},
        {{{"HOME", "/home/alice"}}, "/home/db", "/home/alice/.local/share/com.orbitcast.desktop"},
        // A relative or empty XDG_DATA_HOME is invalid and ignored.
        {{{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/home/alice"}},
         "/home/db",
         "/home/alice/.local/share/com.orbitcast.desktop"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/alice"}},
         "/home/db",
         "/home/alice/.local/share/com.orbitcast.desktop"},
        // No usable HOME: the user database's home directory.
        {{{"HOME", ""}}, "/home/db", "/home/db/.local/share/com.orbitcast.desktop"},
        {{}, "/home/db", "/home/db/.local/share/com.orbitcast.desktop"},
    };
    for (const Case& c : cases) {
        const auto resolved =
            resolve_app_data_dir(fake_environment(c.variables, c.database_home), "com.orbitcast.desktop");
        // Stops at the first case without a path, because the next line dereferences the result.
        // The expected path in the message tells which case it was.
        ASSERT_TRUE(resolved.has_value()) << c.expected;
        EXPECT_EQ(resolved->string(), c.expected);
    }
}

TEST(ResolveAppDataDir, WithoutAHomeDirectoryTheErrorIsUnknownPath) {
    const auto resolved =
        resolve_app_data_dir(fake_environment({{"HOME", ""}}, std::nullopt), "com.orbitcast.desktop");
    ASSERT_FALSE(resolved.has_value());
    EXPECT_EQ(resolved.error(), "unknown path");
}

class CreateAppDataDir : public testing::Test {
protected:
    void TearDown() override { umask(saved_mask_); }
    void set_umask(mode_t mask) { umask(mask); }
    static mode_t mode_of(const std::filesystem::path& path) {
        struct stat status {};
        stat(path.c_str(), &status);
        // Drops the file type bits, so a directory's 040750 compares as 0750.
        return status.st_mode & 07777;
    }
    testing_support::TempDir temp_;

private:
    // The umask can only be read by setting it, so this one call saves the earlier mask and starts
    // the test with 022. Members are initialised in order of declaration, so temp_ is made under
    // the earlier mask.
    mode_t saved_mask_ = umask(022);
};

TEST_F(CreateAppDataDir, CreatesEveryMissingFolderWithMode0777LessTheUmask) {
    set_umask(027);
    const auto directory = temp_.path() / "share" / "com.orbitcast.desktop";
    ASSERT_TRUE(create_app_data_dir(directory).has_value());
    // 0777 less 027 is 0750. The folder in between is checked as well as the last one.
    EXPECT_EQ(mode_of(temp_.path() / "share"), 0750u);
    EXPECT_EQ(mode_of(directory), 0750u);

    // With nothing masked out the full 0777 must appear, which a fixed, narrower mode in the code
    // would fail.
    set_umask(0);
    const auto open_directory = temp_.path() / "open";
    ASSERT_TRUE(create_app_data_dir(open_directory).has_value());
    EXPECT_EQ(mode_of(open_directory), 0777u);
}

TEST_F(CreateAppDataDir, AnExistingDirectoryIsFineAndKeepsItsContent) {
    const auto directory = temp_.path() / "com.orbitcast.desktop";
    ASSERT_TRUE(create_app_data_dir(directory).has_value());
    std::ofstream(directory / "settings.json") << "{}";
    // The second call finds the directory already there and must still succeed.
    ASSERT_TRUE(create_app_data_dir(directory).has_value());
    EXPECT_TRUE(std::filesystem::exists(directory / "settings.json"));
}

TEST_F(CreateAppDataDir, AFileInTheWayGivesTheSystemsText) {
    std::ofstream(temp_.path() / "blocked") << "not a folder";
    const auto in_place = create_app_data_dir(temp_.path() / "blocked");
    ASSERT_FALSE(in_place.has_value());
    EXPECT_EQ(in_place.error(), "File exists");
    // Here the file is a parent of the wanted folder, not the folder itself, so the system reports
    // a different error.
    const auto below = create_app_data_dir(temp_.path() / "blocked" / "com.orbitcast.desktop");
    ASSERT_FALSE(below.has_value());
    EXPECT_EQ(below.error(), "Not a directory");
}

} // namespace
} // namespace orbitcast
