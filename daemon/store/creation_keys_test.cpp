/*
 * Checks CreationKeys on real files in a temporary directory: expiry, the limit on the number of
 * keys, and damaged files. Times are passed in as offsets from a fixed start, so a day goes by
 * without waiting. The tests open the keys through one fixture that loads the file and collects
 * the reports, so opening a second time stands for a restart.
 */
#include "json/json_input.hpp"
#include "store/creation_keys.hpp"
#include "store/revisions.hpp"
#include "testing/daemon_process.hpp"

#include <gtest/gtest.h>

namespace orbitcast {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::chrono::system_clock::time_point kStart{std::chrono::milliseconds(1'700'000'000'000)};

struct Keys {
    TempDir dir;
    std::vector<std::string> reports;
    fs::path file() const { return dir.path() / std::string(kCreationKeysFileName); }
    // The callback holds `this`, so the fixture must outlive the object returned. Loading is part
    // of opening: the report on a damaged file is in `reports` by the time this returns.
    CreationKeys open() {
        CreationKeys keys(
            file(), [this](const std::string& line) { reports.push_back(line); }, systemDisk());
        keys.load();
        return keys;
    }
};

// The request is derived from the key, "offline-1" giving "r-offline-1", so a test can tell that
// an entry came back with its own request.
KeptCreation made(const std::string& key, const std::string& presetId,
                  std::chrono::system_clock::time_point at) {
    return KeptCreation{
        .key = key,
        .request = "r-" + key,
        .presetId = presetId,
        .madeAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count()};
}

TEST(CreationKeys, AreKeptInTheirFileForADay) {
    Keys keys;
    {
        CreationKeys first = keys.open();
        EXPECT_FALSE(first.find("offline-1", kStart).has_value()) << "no file is no key";
        ASSERT_TRUE(first.keep(made("offline-1", "preset-1", kStart), kStart));
        ASSERT_TRUE(first.keep(made("offline-2", "preset-2", kStart + 2h), kStart + 2h));
    }
    // What a restart reads back.
    CreationKeys again = keys.open();
    // Exactly 24 hours after its making is the last millisecond at which the key counts.
    const auto found = again.find("offline-1", kStart + 24h);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->presetId, "preset-1");
    EXPECT_EQ(found->request, "r-offline-1");
    EXPECT_FALSE(again.find("offline-1", kStart + 24h + 1ms).has_value()) << "a day and a moment later";
    EXPECT_TRUE(again.find("offline-2", kStart + 24h + 1ms).has_value());

    // Keys that have expired leave the file at its next write.
    ASSERT_TRUE(again.keep(made("offline-3", "preset-3", kStart + 25h), kStart + 25h));
    const Json stored = Json::parse(readFile(keys.file()));
    // At 25 hours the first key is 25 hours old and goes, while the second is 23 hours old and
    // stays ahead of the new one.
    ASSERT_EQ(stored["keys"].size(), 2u);
    EXPECT_EQ(stored["keys"][0]["key"], "offline-2");
    EXPECT_EQ(stored["keys"][1]["key"], "offline-3");
    EXPECT_TRUE(keys.reports.empty());
}

TEST(CreationKeys, KeepAThousandAtMostTheOldestGoingFirst) {
    Keys keys;
    // A full file of the longest keys, with requests and ids as the daemon makes them.
    auto longest = [](std::size_t i) {
        // The number in front keeps the padded keys distinct: 7 and 70 differ at the second
        // character, where one has a 'k'.
        const std::string number = std::to_string(i);
        return number + std::string(kMaxIdempotencyKeyLength - number.size(), 'k');
    };
    Json full = Json::array();
    for (std::size_t i = 0; i < kMaxCreationKeys; ++i) {
        // The entries are one millisecond apart, which makes entry 0 the single oldest.
        full.push_back(Json{{"key", longest(i)},
                            {"request", "0123456789abcdef"},
                            {"presetId", "3f2b8c1e-9d4a-4e6b-8a1c-2b3d4e5f6a7b"},
                            {"madeAtMs", made("", "", kStart).madeAtMs + static_cast<std::int64_t>(i)}});
    }
    writeFile(keys.file(), Json{{"keys", full}}.dump());
    CreationKeys kept = keys.open();
    // The last stored entry was made at 999 ms, so the new one, at 1,000 ms, is the newest.
    const auto now = kStart + 1s;
    ASSERT_TRUE(kept.find(longest(0), now).has_value());
    KeptCreation newest = made(longest(kMaxCreationKeys), "3f2b8c1e-9d4a-4e6b-8a1c-2b3d4e5f6a7b", now);
    // made() would derive a request longer than the key itself, which would distort the size
    // checked below.
    newest.request = "0123456789abcdef";
    ASSERT_TRUE(kept.keep(newest, now));
    EXPECT_FALSE(kept.find(longest(0), now).has_value()) << "the oldest made room";
    EXPECT_TRUE(kept.find(longest(1), now).has_value());
    EXPECT_TRUE(kept.find(longest(kMaxCreationKeys), now).has_value());
    const std::string text = readFile(keys.file());
    EXPECT_EQ(Json::parse(text)["keys"].size(), kMaxCreationKeys);
    EXPECT_LT(text.size(), 300'000u);
    EXPECT_TRUE(keys.reports.empty());
}

TEST(CreationKeys, ADamagedFileIsReportedAndReplacedAtTheNextWrite) {
    // The three texts stop load() at different checks: the parser, the test for a list, and the
    // test for a whole entry.
    for (const auto& [text, why] : std::vector<std::pair<std::string, std::string>>{
             {"{\"keys\": [", "it is not valid JSON"},
             {"{\"keys\": {}}", "it does not hold a list of keys"},
             {"{\"keys\": [{\"key\": \"k\"}]}", "an entry lacks its key, request, presetId or madeAtMs"},
         }) {
        Keys keys;
        writeFile(keys.file(), text);
        CreationKeys kept = keys.open();
        ASSERT_EQ(keys.reports.size(), 1u) << text;
        const std::string start =
            "orbitcast-daemon: the idempotency keys in " + keys.file().string() + " cannot be read (" + why;
        EXPECT_EQ(keys.reports[0].substr(0, start.size()), start) << keys.reports[0];
        EXPECT_TRUE(
            keys.reports[0].ends_with("); requests sent again with an earlier key are stored as new presets"))
            << keys.reports[0];
        // The third text does hold the key "k", but in an incomplete entry, so it must not be
        // found.
        EXPECT_FALSE(kept.find("k", kStart).has_value());
        ASSERT_TRUE(kept.keep(made("fresh", "preset", kStart), kStart));
        // One entry shows that the file was rewritten from the emptied list.
        EXPECT_EQ(Json::parse(readFile(keys.file()))["keys"].size(), 1u);
    }
}

} // namespace
} // namespace orbitcast
