/*
 * Tests the host check on its own, and the settings store against real files in a temporary
 * directory. Where a test needs an existing file it writes it before making the store, because
 * only the constructor reads it. The results are then compared both through the getters and as the
 * file's contents, since a change has to reach both or neither. Reports are collected where a test
 * looks at them and dropped elsewhere.
 */
#include "store/settings.hpp"
#include "testing/daemon_process.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orbitcast {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(SwitcherHost, IsTrimmedAndMustBeAnIpv4AddressOrAHostName) {
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"192.168.1.240", "192.168.1.240"},
        {" \t10.0.0.1\n", "10.0.0.1"},
        {"0.0.0.0", "0.0.0.0"},
        {"atem", "atem"},
        {"Atem-2.studio.local", "Atem-2.studio.local"},
    };
    for (const auto& [typed, host] : accepted) {
        // value_or turns an unexpected refusal into a plain mismatch, with the typed text shown
        // beside it.
        EXPECT_EQ(checkSwitcherHost(typed).value_or("refused"), host) << typed;
    }
    // The numeric entries fail by a part above 255, by three or five parts, by a leading zero or
    // by an empty part. The others have a forbidden character, an empty label, a hyphen at an
    // edge, or a label of 64 characters, one over the limit.
    for (const std::string& typed : std::vector<std::string>{
             "1.2.3.256", "1.2.3", "1.2.3.4.5", "01.2.3.4", "1..2.3", "a_b", "a..b", "-a", "a-", "[::1]",
             "10.0.0.1:9910", "a b", std::string(64, 'a') + ".com"}) {
        EXPECT_EQ(checkSwitcherHost(typed).error(),
                  "\"" + typed + "\" is not an IPv4 address or a host name");
    }
    // Blank input gets a prompt instead of the message that quotes what was typed.
    EXPECT_EQ(checkSwitcherHost("  ").error(), "Enter the switcher's IP address or host name");
}

TEST(SettingsStore, StartsWithTheDefaultsAndWritesOnlyOnChange) {
    TempDir dir;
    const fs::path path = dir.path() / "settings.json";
    SettingsStore settings(path, [](const std::string&) {});
    EXPECT_EQ(settings.toJson(), (Json{{"frameRateHz", 50}}));
    // Making the store must not create the file; the update below is what first writes it.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(settings.update(Json::parse(R"({"frameRateHz": 60, "atemHost": " atem "})")).has_value());
    EXPECT_EQ(settings.toJson(), (Json{{"frameRateHz", 60}, {"atemHost", "atem"}}));
    // The file can equal toJson() here because it holds no unknown members.
    EXPECT_EQ(Json::parse(readFile(path)), settings.toJson());
    // Empty text is a valid change: the host is then present but empty, not nullopt.
    ASSERT_TRUE(settings.update(Json::parse(R"({"atemHost": ""})")).has_value());
    EXPECT_EQ(settings.atemHost(), "");
}

TEST(SettingsStore, KeepsMembersItDoesNotKnow) {
    TempDir dir;
    const fs::path path = dir.path() / "settings.json";
    writeFile(path, R"({"future": {"a": [1, 2]}, "frameRateHz": 30, "atemHost": "10.1.1.1"})");
    SettingsStore settings(path, [](const std::string&) {});
    EXPECT_EQ(settings.frameRateHz(), 30);
    ASSERT_TRUE(settings.setAtemHost("10.2.2.2").has_value());
    // Comparing bytes also pins what the getters cannot show: the order of the members, the
    // indentation by two and the newline at the end.
    EXPECT_EQ(readFile(path), "{\n  \"future\": {\n    \"a\": [\n      1,\n      2\n    ]\n  },\n"
                              "  \"frameRateHz\": 30,\n  \"atemHost\": \"10.2.2.2\"\n}\n");
}

TEST(SettingsStore, RemovesOnlyTheLeftoverTemporaryFilesOfItsOwnFile) {
    TempDir dir;
    const fs::path path = dir.path() / "settings.json";
    writeFile(path, R"({"frameRateHz": 30})");
    // The names to be removed are a dot, the settings file's name, .tmp- and two numbers joined by
    // a hyphen.
    const std::vector<std::string> leftovers = {".settings.json.tmp-77-3", ".settings.json.tmp-4194304-12"};
    // Each of these misses the pattern in one way: another file's name, another ending, a letter
    // for the first number, a longer name, or no dot in front.
    const std::vector<std::string> others = {
        ".0b0e6f3c-1111-4aaa-8bbb-123456789abc.json.tmp-77-4", // a preset's
        ".settings.json.bak",
        ".settings.json.tmp-x-1",
        ".settings.jsonx.tmp-77-5",
        "settings.json.tmp-77-6",
    };
    for (const std::string& name : leftovers) {
        // Cut-off JSON, as a write stopped midway would leave.
        writeFile(dir.path() / name, "{\"frameRa");
    }
    for (const std::string& name : others) {
        writeFile(dir.path() / name, "keep");
    }
    // The removal happens in the constructor, so no other call is needed.
    SettingsStore settings(path, [](const std::string&) {});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::vector<std::string> expected = others;
    expected.push_back("settings.json");
    // Directory iteration has no set order, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(settings.frameRateHz(), 30);
}

TEST(SettingsStore, RefusesBadChangesWhole) {
    TempDir dir;
    const fs::path path = dir.path() / "settings.json";
    writeFile(path, R"({"frameRateHz": 30})");
    SettingsStore settings(path, [](const std::string&) {});
    // The valid first member is not applied either.
    const auto refused = settings.update(Json::parse(R"({"frameRateHz": 40, "atemHost": "a b"})"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, StoreError::Kind::BadInput);
    EXPECT_EQ(refused.error().message, "\"a b\" is not an IPv4 address or a host name");
    EXPECT_EQ(settings.frameRateHz(), 30);
    // The one-line form shows that nothing was saved, as a save would have spread it over several
    // lines.
    EXPECT_EQ(readFile(path), R"({"frameRateHz": 30})");
}

TEST(SettingsStore, AnUnreadableFileIsReportedUsedAsDefaultsAndNeverOverwritten) {
    TempDir dir;
    const fs::path path = dir.path() / "settings.json";
    // These are 17 bytes with the closing brace absent, so the parser reports byte 18, just past
    // the end.
    writeFile(path, "{\"frameRateHz\": 3");
    std::vector<std::string> reports;
    SettingsStore settings(path, [&](const std::string& line) { reports.push_back(line); });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "orbitcast-daemon: the settings file " + path.string() +
                  " cannot be read (it is not valid JSON (at byte 18)); using the default settings and "
                  "leaving the file as it is");
    EXPECT_EQ(settings.frameRateHz(), 50);
    const auto refused = settings.update(Json::parse(R"({"frameRateHz": 40})"));
    ASSERT_FALSE(refused.has_value());
    // The change itself is valid, so it passes update's checks and is refused by save: Failed, not
    // BadInput.
    EXPECT_EQ(refused.error().kind, StoreError::Kind::Failed);
    EXPECT_EQ(readFile(path), "{\"frameRateHz\": 3");
}

TEST(SettingsStore, AFrameRateOutOfRangeInTheFileFallsBackToTheDefault) {
    TempDir dir;
    const fs::path path = dir.path() / "settings.json";
    writeFile(path, R"({"frameRateHz": 500})");
    std::vector<std::string> reports;
    SettingsStore settings(path, [&](const std::string& line) { reports.push_back(line); });
    EXPECT_EQ(settings.frameRateHz(), 50);
    // Counted after the getter has run: the constructor reports the bad rate once, and reading it
    // adds no second report.
    EXPECT_EQ(reports.size(), 1u);
}

} // namespace
} // namespace orbitcast
