#include "save_name.hpp"
#include "testing/temp_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace orbitcast {
namespace {

TEST(SavableFileName, KeepsOnlyANameThatStandsInAFolder) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"orbitcast-show-2026-12-30-2107.json", "orbitcast-show-2026-12-30-2107.json"},
        {"Caf\xc3\xa9 wide.json", "Caf\xc3\xa9 wide.json"},
        {"../../.bashrc", "bashrc"},
        {"folder\\inner.json", "inner.json"},
        {"line\nbreak\t.json", "linebreak.json"},
        {"..", "download"},
        {"", "download"},
        {"dir/", "download"},
    };
    for (const auto& [suggested, expected] : cases) {
        EXPECT_EQ(savableFileName(suggested), expected) << suggested;
    }
}

TEST(FreeFileName, NumbersTheNameUntilNoFileHasIt) {
    struct Case {
        std::string_view name;
        std::set<std::string, std::less<>> existing;
        std::string_view expected;
    };
    const Case cases[] = {
        {"show.json", {}, "show.json"},
        {"show.json", {"show.json"}, "show (2).json"},
        {"show.json", {"show.json", "show (2).json", "show (3).json"}, "show (4).json"},
        {"show.json", {"show (2).json"}, "show.json"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (2).gz"},
        {"README", {"README"}, "README (2)"},
        {".json", {".json"}, ".json (2)"},
    };
    for (const auto& [name, existing, expected] : cases) {
        const auto taken = [&](std::string_view candidate) { return existing.contains(candidate); };
        EXPECT_EQ(freeFileName(name, taken), expected) << name;
    }
}

TEST(FreeFileName, PassesOverFilesAndLinksInTheFolder) {
    const testing_support::TempDir folder;
    EXPECT_EQ(freeFileNameIn(folder.path(), "show.json"), "show.json");
    std::ofstream(folder.path() / "show.json") << "first";
    // A link to nothing is a name in the folder all the same: saving there would write through it.
    std::filesystem::create_symlink(folder.path() / "gone", folder.path() / "show (2).json");
    EXPECT_EQ(freeFileNameIn(folder.path(), "show.json"), "show (3).json");
}

} // namespace
} // namespace orbitcast
