/*
 * Runs the preset store against real temporary directories and the system's disk, checking what it
 * lists, stores, refuses and reports. The usual path is to put files in place, construct a store
 * over them, call it, and compare its answer with the bytes on disk and the lines sent to the
 * reporter. Time comes in through a clock function, so tests can shift it, freeze it or block on
 * it instead of waiting. A restart is played by constructing another store over the same
 * directory; what carries over does so through the rundown, the index and the creation keys kept
 * there. Helper records have fixed timestamps, so the expected orders can be worked out by hand.
 */
#include "store/preset_index.hpp"
#include "store/preset_store.hpp"
#include "store/testing/odd_files.hpp"
#include "testing/boxes.hpp"
#include "testing/daemon_process.hpp"

#include <atomic>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace orbitcast {
namespace {

namespace fs = std::filesystem;
using testing::box;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The smallest content these tests store: a name and a single box. The box's third argument is its
// source, which a later test reads back as 1 through superSource.boxes[0].source, so changing it
// here breaks that test.
PresetContent content(const std::string& name) {
    PresetContent preset;
    preset.name = name;
    preset.superSource.boxes.push_back(box(0, true, 1, 0));
    return preset;
}

// Collects the lines a store reports. The function from reporter() holds a pointer to this object,
// so the object must outlive the store and must not be moved; each test declares it before the
// store for that reason.
struct Reports {
    std::vector<std::string> lines;
    Reporter reporter() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// Follows two presets through create, list, update, get and remove. The directory does not exist
// at first: the store lists nothing from it, and the first create makes it.
TEST(PresetStore, KeepsOneFilePerPresetInTheRundown) {
    TempDir dir;
    Reports reports;
    PresetStore store(dir.path() / "presets", reports.reporter(), systemWallClock(), systemDisk());
    EXPECT_TRUE(store.list().empty()) << "a missing directory is an empty store";
    const Json first = Json::parse(store.create(content("First"), daemonPresetSource()).value());
    const Json second = Json::parse(store.create(content("Second"), daemonPresetSource()).value());
    // The times are compared as text, which works because a fixed-width ISO form sorts like the
    // times themselves. The comparison is strict although the two creates follow at once, so two
    // presets may not share a createdAt.
    EXPECT_LT(first["createdAt"].get<std::string>(), second["createdAt"].get<std::string>());

    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]->id, first["id"].get<std::string>());
    EXPECT_EQ(listed[1]->id, second["id"].get<std::string>()) << "a new preset goes to the end";
    EXPECT_EQ(Json::parse(listed[0]->summaryText)["name"], "First");
    // Both sides are parsed, so this holds the file to the answer's values and not to its spacing.
    EXPECT_EQ(Json::parse(readFile(dir.path() / "presets" / (first["id"].get<std::string>() + ".json"))),
              first);

    const Json updated =
        Json::parse(store.update(first["id"].get<std::string>(), content("First, again")).value());
    EXPECT_EQ(updated["createdAt"], first["createdAt"]);
    EXPECT_EQ(Json::parse(store.get(first["id"].get<std::string>()).value()), updated);
    ASSERT_TRUE(store.remove(second["id"].get<std::string>()).has_value());
    EXPECT_EQ(store.get(second["id"].get<std::string>()).error().kind, StoreError::Kind::NotFound);
    // The exact list also shows that the removed preset's file is gone, that no temporary file
    // stayed behind, and that presets.index has not been written at this point. Tests that close
    // the store first do find an index.
    EXPECT_EQ(namesIn(dir.path() / "presets"),
              (std::vector<std::string>{first["id"].get<std::string>() + ".json", "rundown.json"}));
    EXPECT_TRUE(reports.lines.empty());
}

TEST(PresetStore, ReadsTheIndentedFilesOfEarlierVersions) {
    TempDir dir;
    const std::string id = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    PresetContent preset = content("Indented");
    // The motion is raw JSON text with an array nested in an object, so indenting the record
    // spreads it over several lines as well. That makes the comparison of get() below cover nested
    // values too.
    preset.motion = R"({"masterDurationMs":500,"boxes":[],"notes":{"a":[1,2]}})";
    const Json record = Json::parse(
        presetRecordText(makePresetRecord(id, "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z",
                                          daemonPresetSource(), preset),
                         preset));
    writeFile(dir.path() / (id + ".json"), dumpJson(record, 2) + "\n");
    Reports reports;
    PresetStore store(dir.path(), reports.reporter(), systemWallClock(), systemDisk());
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(Json::parse(listed[0]->summaryText)["name"], "Indented");
    // Compared byte for byte: the file was written with an indent of 2 and a final newline, yet
    // get() answers with the compact dump of the same record. The store therefore does not hand
    // out the file's text as it stands.
    EXPECT_EQ(store.get(id).value(), dumpJson(record));
    EXPECT_TRUE(reports.lines.empty());
}

TEST(PresetStore, LeavesUnreadableFilesAloneAndReportsEachOnce) {
    // Three files are broken in three ways: one is cut-off JSON, one holds the id of another file,
    // and one has no superSource. A fourth, notes.json, has no preset id for a name, so it is
    // neither listed nor reported, which is why the count below is 3 and not 4.
    TempDir dir;
    const fs::path presets = dir.path() / "presets";
    const std::string badJson = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string wrongId = "1b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string noLayout = "2b0e6f3c-1111-4aaa-8bbb-123456789abc";
    writeFile(presets / (badJson + ".json"), "{\"id\": ");
    writeFile(
        presets / (wrongId + ".json"),
        R"({"id":"2b0e6f3c-1111-4aaa-8bbb-123456789abc","name":"x","createdAt":"t","superSource":{"id":0,"boxes":[{"id":0,"enabled":true,"source":1,"x":0,"y":0,"size":400,"cropTop":0,"cropRight":0,"cropBottom":0,"cropLeft":0}]}})");
    writeFile(presets / (noLayout + ".json"),
              R"({"id":"2b0e6f3c-1111-4aaa-8bbb-123456789abc","name":"x","createdAt":"t"})");
    writeFile(presets / "notes.json", "not a preset, not ours");
    const auto before = [&](const std::string& id) { return readFile(presets / (id + ".json")); };
    const std::string badBefore = before(badJson);

    Reports reports;
    PresetStore store(presets, reports.reporter(), systemWallClock(), systemDisk());
    const Json whole = Json::parse(store.create(content("Whole"), daemonPresetSource()).value());
    // Listing three times over is what tests "once": with a report at each listing there would be
    // nine lines instead of three.
    for (int i = 0; i < 3; ++i) {
        const auto listed = store.list();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0]->id, whole["id"].get<std::string>());
    }
    ASSERT_EQ(reports.lines.size(), 3u);
    EXPECT_EQ(reports.lines[0].find("orbitcast-daemon: skipping preset file "), 0u);
    // The three reports are joined because the order in which the files are met is not promised.
    // The text in the first file is 7 bytes long, so "at byte 8" is the place just past its end,
    // where the parser ran out of input.
    const std::string all = reports.lines[0] + reports.lines[1] + reports.lines[2];
    EXPECT_NE(all.find(badJson + ".json: it is not valid JSON (at byte 8); it is left as it is"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find(wrongId + ".json: its id does not match its file name"), std::string::npos);
    EXPECT_NE(all.find(noLayout + ".json: superSource is missing"), std::string::npos);

    // A preset that cannot be read counts as not found for writes too. An update that went ahead
    // would replace bytes its owner might still mend by hand, so the file is compared with what it
    // held before.
    EXPECT_EQ(store.update(badJson, content("Overwrite")).error().kind, StoreError::Kind::NotFound);
    EXPECT_EQ(store.remove(badJson).error().kind, StoreError::Kind::NotFound);
    EXPECT_EQ(before(badJson), badBefore);
    EXPECT_EQ(reports.lines.size(), 3u) << "still reported only once";

    // Mended by hand and saved the way editors save (a new file renamed over the old), it is listed again.
    writeFile(
        presets / "mended",
        R"({"id":"0b0e6f3c-1111-4aaa-8bbb-123456789abc","name":"Mended","createdAt":"2000-01-01T00:00:00.000Z","superSource":{"id":0,"boxes":[{"id":0,"enabled":true,"source":1,"x":0,"y":0,"size":400,"cropTop":0,"cropRight":0,"cropBottom":0,"cropLeft":0}]}})");
    fs::rename(presets / "mended", presets / (badJson + ".json"));
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 2u);
    // The mended preset dates from the year 2000 but comes second: creating "Whole" put that one
    // in the rundown, and a preset the rundown lacks follows those it has.
    EXPECT_EQ(listed[1]->id, badJson);
}

// Both timestamps are fixed, so two records made here differ only in id and name. Records of
// different ids therefore tie on createdAt, and a longer name makes a longer file.
std::string recordText(const std::string& id, const std::string& name) {
    const PresetContent preset = content(name);
    return presetRecordText(makePresetRecord(id, "2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z",
                                             daemonPresetSource(), preset),
                            preset);
}

TEST(PresetStore, ListsWhatAnotherProgramChangedAtTheNextListing) {
    const std::string id = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string added = "1b0e6f3c-1111-4aaa-8bbb-123456789abc";
    // One thing another program may do to the directory. `what` only labels a failure, `make` acts
    // on the files behind the store's back, and `listed` is the whole listing expected afterwards.
    struct Change {
        std::string what;
        std::function<void(const fs::path& directory)> make;
        std::vector<std::string> listed; // names, newest first
    };
    const auto file = [&](const fs::path& directory) { return directory / (id + ".json"); };
    const std::vector<Change> changes = {
        {"deleted and created again, which on ext4 gives it its inode back",
         [&](const fs::path& directory) {
             fs::remove(file(directory));
             writeFile(file(directory), recordText(id, "After, longer"));
         },
         {"After, longer"}},
        // The same inode for certain: rewritten in place while another name comes and goes.
        {"rewritten in place as the directory changes",
         [&](const fs::path& directory) {
             // Writing in place keeps the inode, and on its own would leave the directory's times
             // alone. Making and removing notes.txt moves those times without changing the set of
             // names, so a store that compared only names would miss the new bytes.
             writeFile(file(directory), recordText(id, "After, longer"));
             writeFile(directory / "notes.txt", "");
             fs::remove(directory / "notes.txt");
         },
         {"After, longer"}},
        {"replaced through a rename",
         [&](const fs::path& directory) {
             writeFile(directory / "new", recordText(id, "After, longer"));
             fs::rename(directory / "new", file(directory));
         },
         {"After, longer"}},
        {"deleted", [&](const fs::path& directory) { fs::remove(file(directory)); }, {}},
        {"joined by another",
         [&](const fs::path& directory) {
             writeFile(directory / (added + ".json"), recordText(added, "Added"));
         },
         {"Added", "Before"}}, // created at the same moment: the larger id first
    };
    // Now, when the directory changed a moment ago, and an hour later, when its times are long settled.
    for (const auto later : {std::chrono::hours(0), std::chrono::hours(1)}) {
        for (const Change& change : changes) {
            TempDir dir;
            writeFile(file(dir.path()), recordText(id, "Before"));
            // The files get their times from the real clock while the store sees that clock plus
            // `later`. The same fresh directory thus looks either just changed or an hour old,
            // without the test having to wait.
            PresetStore store(
                dir.path(), [](const std::string&) {},
                [later] { return std::chrono::system_clock::now() + later; }, systemDisk());
            // The first listing fills the cache and the second may be answered from it. The change
            // is made only then, so it has to be noticed by a store that already believes it knows
            // the directory.
            ASSERT_EQ(store.list().size(), 1u);
            ASSERT_EQ(store.list().size(), 1u) << "a listing of an unchanged directory";
            change.make(dir.path());
            std::vector<std::string> names;
            for (const StoredPreset* preset : store.list()) {
                names.push_back(Json::parse(preset->summaryText)["name"]);
            }
            EXPECT_EQ(names, change.listed) << change.what << ", " << later.count() << " hours later";
        }
    }
}

// A file rewritten in place leaves the directory's times as they were. While those are under a second old
// they may also hide a change of a name, so a listing then looks at the files again and finds the new bytes.
TEST(PresetStore, ListsAFileRewrittenInPlaceWhileTheDirectorysTimesAreUnderASecondOld) {
    // The clock is pinned to the directory's own change time plus 500 ms, which keeps it under the
    // one-second limit even on a slow machine. The time is read after the preset file was made,
    // because creating that file is what moves it.
    const std::string id = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    TempDir dir;
    const fs::path file = dir.path() / (id + ".json");
    writeFile(file, recordText(id, "Before"));
    struct stat info {};
    ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
    // stat gives seconds and nanoseconds separately. They are added as durations and then cast,
    // because system_clock's own tick may be coarser than a nanosecond and such a conversion is
    // not made implicitly.
    const std::chrono::system_clock::time_point changedAt{
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_ctim.tv_sec) + std::chrono::nanoseconds(info.st_ctim.tv_nsec))};
    // Every look is half a second after the directory last changed, however long the test takes.
    PresetStore store(
        dir.path(), [](const std::string&) {}, [&] { return changedAt + std::chrono::milliseconds(500); },
        systemDisk());
    const auto names = [&] {
        std::vector<std::string> listed;
        for (const StoredPreset* preset : store.list()) {
            listed.push_back(Json::parse(preset->summaryText)["name"]);
        }
        return listed;
    };
    ASSERT_EQ(names(), std::vector<std::string>{"Before"});
    // No name is added or removed, so the directory's times stay as they were. Only a look at the
    // file itself can show the change.
    writeFile(file, recordText(id, "After, longer"));
    EXPECT_EQ(names(), std::vector<std::string>{"After, longer"});
}

// Takes one file from whole to damaged and back while a single store stays open, so each answer
// has to come from the bytes of that moment and not from what create() or an earlier get() left in
// memory.
TEST(PresetStore, AReadChecksAFileAgainOnceItsBytesChanged) {
    TempDir dir;
    Reports reports;
    PresetStore store(dir.path(), reports.reporter(), systemWallClock(), systemDisk());
    const std::string id = Json::parse(store.create(content("Saved"), daemonPresetSource()).value())["id"];
    const fs::path file = dir.path() / (id + ".json");
    ASSERT_EQ(Json::parse(store.get(id).value())["name"], "Saved");
    // Rewritten in place by another program: the bytes the cache was made from are gone.
    writeFile(file, "{\"id\": ");
    EXPECT_EQ(store.get(id).error().kind, StoreError::Kind::NotFound);
    EXPECT_EQ(store.read(id).error().kind, StoreError::Kind::NotFound);
    EXPECT_EQ(store.update(id, content("Over it")).error().kind, StoreError::Kind::NotFound);
    EXPECT_EQ(readFile(file), "{\"id\": ") << "never overwritten";
    // get, read and update each met the damaged bytes, yet there is one line: the report belongs
    // to the file's state, not to the call that ran into it.
    ASSERT_EQ(reports.lines.size(), 1u);
    writeFile(file, recordText(id, "Mended"));
    EXPECT_EQ(Json::parse(store.get(id).value())["name"], "Mended");
    EXPECT_EQ(store.read(id).value()["superSource"]["boxes"][0]["source"], 1);
}

// Checks that listText() hands out the same shared string until something changes. The changes run
// in order on one store and build on each other: the first sets `second`, and the third removes
// it.
TEST(PresetStore, SharesOneListTextUntilAPresetChanges) {
    TempDir dir;
    PresetStore store(
        dir.path(), [](const std::string&) {}, systemWallClock(), systemDisk());
    EXPECT_EQ(*store.listText(), "[]");
    const std::string first = Json::parse(store.create(content("First"), daemonPresetSource()).value())["id"];
    std::string second;
    const std::string other = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    // `make` returns nothing, which the ASSERT macros inside some of these lambdas need. A failed
    // ASSERT there leaves only the lambda, and the loop below goes on to check the listing.
    struct Change {
        std::string what;
        std::function<void()> make;
        std::vector<std::string> listed; // names, in the rundown
    };
    const std::vector<Change> changes = {
        {"created",
         [&] { second = Json::parse(store.create(content("Second"), daemonPresetSource()).value())["id"]; },
         {"First", "Second"}},
        {"updated",
         [&] { ASSERT_TRUE(store.update(first, content("First, again"))); },
         {"First, again", "Second"}},
        {"removed", [&] { ASSERT_TRUE(store.remove(second)); }, {"First, again"}},
        {"added by another program",
         [&] { writeFile(dir.path() / (other + ".json"), recordText(other, "Other")); },
         {"First, again", "Other"}},
    };
    // Hides testing::namesIn within this test: this one takes the list's JSON text and gathers
    // names of presets, not of files.
    auto namesIn = [](const std::string& text) {
        std::vector<std::string> names;
        for (const Json& summary : Json::parse(text)) {
            names.push_back(summary["name"]);
        }
        return names;
    };
    std::shared_ptr<const std::string> before = store.listText();
    for (const Change& change : changes) {
        change.make();
        const auto after = store.listText();
        // This compares the two pointers, not the texts. `before` still owns the old string, so
        // its memory cannot be reused and a new string cannot turn up at the same address.
        EXPECT_NE(after, before) << change.what;
        EXPECT_EQ(namesIn(*after), change.listed) << change.what;
        // A read between two listings must not cost the shared text. `first` is used because none
        // of the changes removes it, so the get succeeds in each round.
        ASSERT_TRUE(store.get(first));
        EXPECT_EQ(store.listText(), after) << "shared until the next change; a read is none";
        EXPECT_EQ(*after, *store.listText());
        before = after;
    }
}

// Presets named by time of creation: "<name>" was created on day <n> of January 2024.
std::string datedRecordText(const std::string& id, const std::string& name, int day) {
    const PresetContent preset = content(name);
    // The zero before the day is part of the literal, so `day` must be from 1 to 9; 10 would give
    // "2024-01-010". Creation and update share the time, which leaves the day alone to decide the
    // newest-first order.
    const std::string at = "2024-01-0" + std::to_string(day) + "T00:00:00.000Z";
    return presetRecordText(makePresetRecord(id, at, at, daemonPresetSource(), preset), preset);
}

std::vector<std::string> listedNames(PresetStore& store) {
    std::vector<std::string> names;
    for (const StoredPreset* preset : store.list()) {
        names.push_back(Json::parse(preset->summaryText)["name"]);
    }
    return names;
}

// Puts different texts in rundown.json over the same three presets. Whatever it says, the three
// must all be listed, and the file may decide only their order.
TEST(PresetStore, TheRundownNeverHidesAPresetWhateverItsFileHolds) {
    const std::string old1 = "1b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string old2 = "2b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string old3 = "3b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string gone = "4b0e6f3c-1111-4aaa-8bbb-123456789abc";
    // `rundown` tells a missing file (nullopt) from an empty one (""): both give the newest-first
    // order, but only the empty one is reported, since no rundown is the normal state of a
    // directory that never had one.
    struct Case {
        std::string what;
        std::optional<std::string> rundown; // the file's text, or no file
        std::vector<std::string> listed;
        bool reported;
    };
    // Take the case with odd entries: of gone, day 1, the number 7, "../x" and day 1 again, only
    // the first day 1 counts. Days 3 and 2 are missing from it and follow newest first, giving 1,
    // 3, 2. Single bad entries pass without a report; a text that is not a list of ids at all is
    // reported and drops the whole order.
    const std::vector<Case> cases = {
        {"no rundown yet: newest first", std::nullopt, {"Day 3", "Day 2", "Day 1"}, false},
        {"a whole rundown",
         R"({"ids":[")" + old1 + R"(",")" + old3 + R"(",")" + old2 + R"("]})",
         {"Day 1", "Day 3", "Day 2"},
         false},
        {"presets it lacks follow it, newest first",
         R"({"ids":[")" + old2 + R"("]})",
         {"Day 2", "Day 3", "Day 1"},
         false},
        {"ids of no preset, repeated ids and other entries are passed over",
         R"({"ids":[")" + gone + R"(",")" + old1 + R"(",7,"../x",")" + old1 + R"("]})",
         {"Day 1", "Day 3", "Day 2"},
         false},
        {"cut short", R"({"ids":[")" + old1, {"Day 3", "Day 2", "Day 1"}, true},
        {"not a list", R"({"ids":"all"})", {"Day 3", "Day 2", "Day 1"}, true},
        {"empty", "", {"Day 3", "Day 2", "Day 1"}, true},
    };
    for (const Case& given : cases) {
        TempDir dir;
        writeFile(dir.path() / (old1 + ".json"), datedRecordText(old1, "Day 1", 1));
        writeFile(dir.path() / (old2 + ".json"), datedRecordText(old2, "Day 2", 2));
        writeFile(dir.path() / (old3 + ".json"), datedRecordText(old3, "Day 3", 3));
        if (given.rundown) {
            writeFile(dir.path() / "rundown.json", *given.rundown);
        }
        Reports reports;
        PresetStore store(dir.path(), reports.reporter(), systemWallClock(), systemDisk());
        EXPECT_EQ(listedNames(store), given.listed) << given.what;
        // Counted before the create and the restart below, because the restarted store reports
        // into the same object.
        EXPECT_EQ(reports.lines.size(), given.reported ? 1u : 0u) << given.what;
        if (given.reported) {
            EXPECT_NE(
                reports.lines.at(0).find("presets are listed newest first until the order is set again"),
                std::string::npos)
                << reports.lines.at(0);
        }
        // A new preset goes after all of them, in the order they were listed.
        ASSERT_TRUE(store.create(content("New"), daemonPresetSource())) << given.what;
        // Creating must fix the order that was shown. If it recorded only the new id, a case
        // without a usable rundown would put "New" first and the older ones after it.
        std::vector<std::string> withNew = given.listed;
        withNew.push_back("New");
        EXPECT_EQ(listedNames(store), withNew) << given.what;
        // Listed by a second store, so the order must have reached the disk and not just the first
        // store's memory.
        PresetStore restarted(dir.path(), reports.reporter(), systemWallClock(), systemDisk());
        EXPECT_EQ(listedNames(restarted), withNew) << given.what << ", after a restart";
    }
}

// The index tells a start what it may skip reading; whatever happened to it or to the files while the daemon
// was stopped, the listing is what the files hold.
TEST(PresetStore, ListsWhatTheFilesHoldWhateverHappenedToTheIndex) {
    // Each case starts from a directory with three presets, a rundown and a current index, then
    // changes something while no store is open. To tell a trusted entry from a file that was read,
    // a case can plant in the index a name that no file holds and see whether it is listed.
    const std::string day1 = "1b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string day2 = "2b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string day3 = "3b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string added = "4b0e6f3c-1111-4aaa-8bbb-123456789abc";
    // The index's own entries, changed as only a test can: to see whether a start trusted or read them.
    auto changeEntry = [&](const fs::path& directory, const std::function<void(StoredPreset&)>& change) {
        auto entries = readIndexText(readFile(directory / "presets.index"));
        // These pointers lead into `entries`, which must neither grow nor go away before indexText
        // has used them. Entries other than day 1 are passed on unchanged.
        std::vector<const StoredPreset*> presets;
        for (StoredPreset& entry : entries) {
            if (entry.id == day1) {
                change(entry);
            }
            presets.push_back(&entry);
        }
        // Writing through indexText gives a well-formed index that a start accepts, unlike the
        // cases below that alter the file's bytes directly.
        writeFile(directory / "presets.index", indexText(presets));
    };
    // Changes only the name in the summary and leaves the stamp alone, so the entry still matches
    // its file. The name then shows where a listing came from.
    auto fromTheIndex = [](StoredPreset& entry) {
        Json summary = Json::parse(entry.summaryText);
        summary["name"] = "From the index";
        entry.summaryText = dumpJson(summary);
    };
    struct Case {
        std::string what;
        std::function<void(const fs::path& directory)> make;
        std::vector<std::string> listed; // in the rundown: day 1, 2, 3
        bool reported = false;
    };
    // In most of these cases the listing must come from the files: a day's own name means its file
    // was read or its entry still held true, and "From the index" means the entry was believed.
    // The added day 4 comes last despite being the newest, because the rundown names only days 1
    // to 3.
    const std::vector<Case> cases = {
        // The one case where the index, not the file, is what is listed: the file is not read again.
        {"a current index is trusted",
         [&](const fs::path& directory) { changeEntry(directory, fromTheIndex); },
         {"From the index", "Day 2", "Day 3"}},
        {"no index",
         [](const fs::path& directory) { fs::remove(directory / "presets.index"); },
         {"Day 1", "Day 2", "Day 3"}},
        {"the index cut short",
         [](const fs::path& directory) {
             const std::string text = readFile(directory / "presets.index");
             writeFile(directory / "presets.index", text.substr(0, text.size() / 2));
         },
         {"Day 1", "Day 2", "Day 3"}},
        {"a summary in the index changed",
         [&](const fs::path& directory) {
             // First a valid index with the marker name, then one letter of it changed in the raw
             // file. Both names are 14 characters long, so nothing shifts and the text still
             // parses as before; a start must still refuse the entry and list "Day 1" from the
             // file.
             changeEntry(directory, fromTheIndex);
             std::string text = readFile(directory / "presets.index");
             text.replace(text.find("From the index"), 14, "From the indey");
             writeFile(directory / "presets.index", text);
         },
         {"Day 1", "Day 2", "Day 3"}},
        {"not an index",
         [](const fs::path& directory) { writeFile(directory / "presets.index", "{}\n"); },
         {"Day 1", "Day 2", "Day 3"}},
        {"a file rewritten in place to the same size",
         [&](const fs::path& directory) {
             // "Day 9" is as long as "Day 1" and the date stays the 1st, so the size is the same
             // and cannot give the change away. The file's times have to.
             writeFile(directory / (day1 + ".json"), datedRecordText(day1, "Day 9", 1));
         },
         {"Day 9", "Day 2", "Day 3"}},
        {"a file replaced by another with its times",
         [&](const fs::path& directory) {
             // Size and modification time are both made equal to the old file's. What still
             // differs is the inode, since the new file exists beside the old one before the
             // rename, and the change time, which last_write_time cannot set.
             const fs::path file = directory / (day1 + ".json");
             const auto modified = fs::last_write_time(file);
             writeFile(directory / "new", datedRecordText(day1, "Day 9", 1));
             fs::last_write_time(directory / "new", modified);
             fs::rename(directory / "new", file);
         },
         {"Day 9", "Day 2", "Day 3"}},
        {"a file deleted",
         [&](const fs::path& directory) { fs::remove(directory / (day2 + ".json")); },
         {"Day 1", "Day 3"}},
        {"a file added",
         [&](const fs::path& directory) {
             writeFile(directory / (added + ".json"), datedRecordText(added, "Day 4", 4));
         },
         {"Day 1", "Day 2", "Day 3", "Day 4"}},
        {"a file no longer a whole record",
         [&](const fs::path& directory) { writeFile(directory / (day3 + ".json"), "{\"id\": "); },
         {"Day 1", "Day 2"},
         true},
        // Its times were under a second old when the entry was written: they cannot tell whether the bytes
        // changed since, the bytes are compared.
        {"an entry made while its file was new, whose bytes changed since",
         [&](const fs::path& directory) {
             // The file itself is untouched here. An unsettled stamp sends the start to the bytes,
             // and the altered hash stands for bytes that changed since, so the entry is dropped
             // and the marker name with it.
             changeEntry(directory, [&](StoredPreset& entry) {
                 fromTheIndex(entry);
                 entry.stamp.settled = false;
                 entry.contentHash += 1;
             });
         },
         {"Day 1", "Day 2", "Day 3"}},
        {"an entry made while its file was new, whose bytes are the same",
         [&](const fs::path& directory) {
             // As above but with the hash left right: the bytes match, so the entry is kept, and
             // the marker name is listed although the stamp alone proved nothing.
             changeEntry(directory, [&](StoredPreset& entry) {
                 fromTheIndex(entry);
                 entry.stamp.settled = false;
             });
         },
         {"From the index", "Day 2", "Day 3"}},
    };
    // Puts the new files well past one second of age, so the first store records settled stamps.
    // With the real clock the entries would be unsettled, and the cases that rest on stamps would
    // be decided by comparing bytes instead.
    const auto anHourLater = [] { return std::chrono::system_clock::now() + std::chrono::hours(1); };
    for (const Case& given : cases) {
        TempDir dir;
        writeFile(dir.path() / (day1 + ".json"), datedRecordText(day1, "Day 1", 1));
        writeFile(dir.path() / (day2 + ".json"), datedRecordText(day2, "Day 2", 2));
        writeFile(dir.path() / (day3 + ".json"), datedRecordText(day3, "Day 3", 3));
        writeFile(dir.path() / "rundown.json",
                  R"({"ids":[")" + day1 + R"(",")" + day2 + R"(",")" + day3 + R"("]})");
        {
            // The inner scope closes this store before the case edits the directory, so it cannot
            // write over the edits later.
            PresetStore first(
                dir.path(), [](const std::string&) {}, anHourLater, systemDisk());
            ASSERT_EQ(listedNames(first), (std::vector<std::string>{"Day 1", "Day 2", "Day 3"}));
        }
        ASSERT_EQ(readIndexText(readFile(dir.path() / "presets.index")).size(), 3u) << "written at the start";
        given.make(dir.path());
        Reports reports;
        {
            PresetStore restarted(dir.path(), reports.reporter(), anHourLater, systemDisk());
            EXPECT_EQ(listedNames(restarted), given.listed) << given.what;
        }
        // Opened after the restarted store has closed, to show that the index it left gives the
        // same listing. Its reports are dropped, so the count below is that of the restarted store
        // alone.
        PresetStore again(
            dir.path(), [](const std::string&) {}, anHourLater, systemDisk());
        EXPECT_EQ(listedNames(again), given.listed) << given.what << ", from the index it left";
        EXPECT_EQ(reports.lines.size(), given.reported ? 1u : 0u) << given.what;
    }
}

// Goes through a close and a new start, so the layout compared at the end has been to the disk and
// back. Boxes, art and border are given distinct values, including a negative fraction and a
// disabled box, so that a lost or swapped field shows.
TEST(PresetStore, KeepsTheLayoutOfAPresetKnownFromTheIndex) {
    TempDir dir;
    PresetContent preset = content("Framed");
    preset.superSource.id = 1;
    preset.superSource.boxes.push_back(
        Box{.id = 2, .enabled = false, .source = 7, .x = -12.5, .cropLeft = 30});
    preset.superSource.art =
        Art{.fillSource = 3, .cutSource = 4, .placement = ArtPlacement::Foreground, .clip = 500};
    preset.superSource.border = Border{.enabled = true, .bevel = Bevel::In, .outerWidth = 120, .hue = 900};
    std::string id;
    {
        PresetStore store(
            dir.path(), [](const std::string&) {}, systemWallClock(), systemDisk());
        id = Json::parse(store.create(preset, daemonPresetSource()).value())["id"];
    }
    PresetStore restarted(
        dir.path(), [](const std::string&) {}, systemWallClock(), systemDisk());
    const auto listed = restarted.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(dumpJson(layoutToJson(listed[0]->layout())), dumpJson(layoutToJson(preset.superSource)));
    EXPECT_EQ(listed[0]->id, id);
}

// An order is accepted only if it names each stored preset exactly once. The rundown's text is
// kept beforehand so that each refusal can be shown to leave the file as it was.
TEST(PresetStore, SetsTheRundownOnlyToExactlyThePresets) {
    TempDir dir;
    PresetStore store(
        dir.path(), [](const std::string&) {}, systemWallClock(), systemDisk());
    const std::string a = Json::parse(store.create(content("A"), daemonPresetSource()).value())["id"];
    const std::string b = Json::parse(store.create(content("B"), daemonPresetSource()).value())["id"];
    const std::string rundown = readFile(dir.path() / "rundown.json");
    const std::string other = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    // Proper ids that do not match the stored set are a Conflict, as when the caller's list is out
    // of date: one missing, one too many, or the right number with a stranger among them. A
    // repeated id, or an entry that is no id, such as the name "B", could not be right for any set
    // of presets and is BadInput.
    const std::vector<std::pair<std::vector<std::string>, StoreError::Kind>> refused = {
        {{a}, StoreError::Kind::Conflict},        {{a, b, other}, StoreError::Kind::Conflict},
        {{b, other}, StoreError::Kind::Conflict}, {{a, b, a}, StoreError::Kind::BadInput},
        {{a, "B"}, StoreError::Kind::BadInput},
    };
    for (const auto& [ids, kind] : refused) {
        const auto result = store.setOrder(ids);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, kind);
        EXPECT_EQ(listedNames(store), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(readFile(dir.path() / "rundown.json"), rundown);
    }
    ASSERT_TRUE(store.setOrder({b, a}));
    EXPECT_EQ(listedNames(store), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(Json::parse(readFile(dir.path() / "rundown.json"))["ids"], (Json{b, a}));
}

// A write may name the revisions it is based on; if the stored one is not among them it is
// refused, and the error carries the current record so that the caller can go on from it.
TEST(PresetStore, WritesOnlyOntoTheRevisionTheyNameAndTellWhatIsStoredNow) {
    TempDir dir;
    Reports reports;
    const fs::path presets = dir.path() / "presets";
    PresetStore store(presets, reports.reporter(), systemWallClock(), systemDisk());
    const Creation created = store.createOnce(content("Wide"), daemonPresetSource(), std::nullopt).value();
    const std::string id = Json::parse(created.preset.text)["id"];
    const fs::path file = presets / (id + ".json");
    const std::string read = created.preset.revision;
    // A revision is worked out from the file's bytes, so the test can compute it independently.
    // This is also why it survives a restart without being stored anywhere else.
    EXPECT_EQ(read, revisionOf(readFile(file)));
    EXPECT_EQ(store.getVersion(id).value().revision, read);

    // Two windows read the same revision; the first to save wins, the second is told.
    const PresetVersion first =
        store.updateVersion(id, content("Wide, first"), RevisionCondition({read})).value();
    EXPECT_NE(first.revision, read);
    EXPECT_EQ(first.revision, revisionOf(readFile(file)));
    const std::string stored = readFile(file);
    const std::string now = "\"" + first.revision + "\"";
    const auto second = store.updateVersion(id, content("Wide, second"), RevisionCondition({read}));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind, StoreError::Kind::Conflict);
    EXPECT_EQ(second.error().message, "The preset " + id +
                                          " has changed since you read it: it is now at revision " + now +
                                          ". Its current record is in preset; make your change to that and "
                                          "send it with If-Match: " +
                                          now);
    ASSERT_TRUE(second.error().current.has_value());
    EXPECT_EQ(second.error().current->text, first.text);
    EXPECT_EQ(second.error().current->revision, first.revision);
    // A delete follows the same rule as an update, but its message offers the delete again instead
    // of asking for the change to be made anew.
    const auto removed = store.remove(id, RevisionCondition({read}));
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().message, "The preset " + id +
                                           " has changed since you read it: it is now at revision " + now +
                                           ". Its current record is in preset; to delete it all the same, "
                                           "send the delete with If-Match: " +
                                           now);
    EXPECT_EQ(readFile(file), stored) << "a refused write changes nothing";

    // Any of the revisions named will do; none named, whatever is stored is written over.
    ASSERT_TRUE(store.updateVersion(id, content("Wide, third"), RevisionCondition({read, first.revision})));
    const PresetVersion last = store.updateVersion(id, content("Wide, last"), std::nullopt).value();

    // A restart reads the same revision; a change that another program makes to the file is a new one.
    PresetStore again(presets, reports.reporter(), systemWallClock(), systemDisk());
    EXPECT_EQ(again.getVersion(id).value().revision, last.revision);
    // Only the spacing changes here, not one value. Since the revision follows the bytes, this
    // still counts as a new one, and the write below that names the old revision is refused.
    writeFile(file, dumpJson(Json::parse(readFile(file)), 2) + "\n");
    const PresetVersion edited = again.getVersion(id).value();
    EXPECT_NE(edited.revision, last.revision);
    EXPECT_EQ(edited.revision, revisionOf(readFile(file)));
    EXPECT_EQ(
        again.updateVersion(id, content("Over the edit"), RevisionCondition({last.revision})).error().kind,
        StoreError::Kind::Conflict);
    ASSERT_TRUE(again.remove(id, RevisionCondition({edited.revision})));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(reports.lines.empty());
}

// A client that never saw the answer can send its create again with the same key. The steps run
// through one key's life in order: repeated, repeated after a restart, sent with another request,
// preset deleted, and key expired.
TEST(PresetStore, CreatesOncePerKeyForADayAndAcrossRestarts) {
    TempDir dir;
    Reports reports;
    const fs::path presets = dir.path() / "presets";
    // The clock lambda refers to this variable, so time stands still until the test moves it. Both
    // stores below share it, which lets the key's age be set to the millisecond.
    auto now = std::chrono::system_clock::now();
    const WallClock clock = [&] { return now; };
    // The store keeps the request along with the key. That lets it tell the same request sent
    // again, which is answered with the preset, from a different one under the same key, which is
    // refused.
    const CreationKey key{.key = "5a7e0c1e-9d4a-4e6b-8a1c-2b3d4e5f6a7b", .request = "the request"};
    std::string id;
    {
        PresetStore store(presets, reports.reporter(), clock, systemDisk());
        const Creation first = store.createOnce(content("Made offline"), daemonPresetSource(), key).value();
        EXPECT_FALSE(first.repeated);
        id = Json::parse(first.preset.text)["id"];
        // The answer was lost, so the request comes again: the same preset, and no second one.
        const Creation again = store.createOnce(content("Made offline"), daemonPresetSource(), key).value();
        EXPECT_TRUE(again.repeated);
        EXPECT_EQ(again.preset.text, first.preset.text);
        EXPECT_EQ(again.preset.revision, first.preset.revision);
        EXPECT_EQ(store.list().size(), 1u);
        // Changed since: the preset as it is now.
        const std::string changed = store.update(id, content("Renamed")).value();
        EXPECT_EQ(store.createOnce(content("Made offline"), daemonPresetSource(), key).value().preset.text,
                  changed);
    }
    PresetStore store(presets, reports.reporter(), clock, systemDisk());
    EXPECT_TRUE(store.createOnce(content("Made offline"), daemonPresetSource(), key).value().repeated)
        << "a restart keeps the keys";
    EXPECT_EQ(store.list().size(), 1u);

    // This has to come before the preset is removed: the error names the preset the key made and
    // carries its current record, here with the name it was given since.
    const auto other = store.createOnce(content("Other"), daemonPresetSource(),
                                        CreationKey{.key = key.key, .request = "another request"});
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().kind, StoreError::Kind::Conflict);
    EXPECT_EQ(other.error().message, "The Idempotency-Key " + key.key +
                                         " came with another request, which made the preset " + id +
                                         "; send each new request with a key of its own");
    ASSERT_TRUE(other.error().current.has_value());
    EXPECT_EQ(Json::parse(other.error().current->text)["name"], "Renamed");

    // With the preset gone, a repeat must neither bring it back nor claim success, so it gets an
    // answer of its own, Gone, and the list stays empty.
    ASSERT_TRUE(store.remove(id));
    const auto gone = store.createOnce(content("Made offline"), daemonPresetSource(), key);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind, StoreError::Kind::Gone);
    EXPECT_EQ(gone.error().message,
              "The preset " + id +
                  " that this Idempotency-Key made has been deleted since, so nothing was "
                  "stored; to store it again, send the request with a new key");
    EXPECT_TRUE(store.list().empty()) << "a deleted preset is not made again";

    // One millisecond past the lifetime, so the key has only just run out. The same key and
    // request now make a new preset, although a moment earlier they were answered with Gone.
    now += kCreationKeyLifetime + std::chrono::milliseconds(1);
    const Creation later = store.createOnce(content("Made offline"), daemonPresetSource(), key).value();
    EXPECT_FALSE(later.repeated) << "a key is kept for a day";
    EXPECT_EQ(store.list().size(), 1u);
    EXPECT_TRUE(reports.lines.empty());
}

// A leftover is known by its whole name: a dot, the name of a file this store writes, then ".tmp-"
// and numbers. The settings file fits the pattern but is not the store's own, so it stays, as does
// the plain hidden file.
TEST(PresetStore, RemovesOnlyItsOwnLeftoverTemporaryFiles) {
    TempDir dir;
    const fs::path presets = dir.path() / "presets";
    writeFile(presets / ".0b0e6f3c-1111-4aaa-8bbb-123456789abc.json.tmp-77-3", "{\"half");
    writeFile(presets / ".rundown.json.tmp-77-5", "{\"ids\":");
    writeFile(presets / ".idempotency.keys.tmp-77-6", "{\"keys\":");
    writeFile(presets / ".hidden-notes", "keep");
    writeFile(presets / ".settings.json.tmp-77-4", "not in the preset directory's business");
    PresetStore store(
        presets, [](const std::string&) {}, systemWallClock(), systemDisk());
    // Checked before any call on the store, so the clearing is the constructor's work.
    EXPECT_EQ(namesIn(presets), (std::vector<std::string>{".hidden-notes", ".settings.json.tmp-77-4"}));
    EXPECT_TRUE(store.list().empty());
}

// A store's reading in the background stops at its first look at the clock until it is let go; anything else
// that looks at the clock meanwhile went ahead of it.
struct HeldReading {
    std::promise<void> reached;
    std::promise<void> goOn;
    // Members are initialised in the order they are declared, so this must stay below goOn, whose
    // future it takes.
    std::shared_future<void> mayGoOn = goOn.get_future().share();
    // exchange gives true to exactly one caller, even when several threads look at the clock at
    // once. Only that one sets `reached`, and setting a promise twice would throw.
    std::atomic<bool> first = true;
    std::atomic<bool> released = false;
    // Set by a second look at the clock before the release. It catches a call that starts its work
    // early, even if that call then waits and returns at the right time.
    std::atomic<bool> lookedAtWhileHeld = false;

    WallClock clock() {
        // Holds a pointer to this object, so the HeldReading must outlive the store that uses the
        // clock.
        return [this] {
            if (first.exchange(false)) {
                reached.set_value();
                mayGoOn.wait();
            } else if (!released) {
                lookedAtWhileHeld = true;
            }
            return std::chrono::system_clock::now();
        };
    }
    // Lets the reading go on once a call made now has had time to start.
    std::jthread releaseSoon() {
        return std::jthread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Set before goOn, and the order matters: the reading may look at the clock again as
            // soon as it is let go, and would be taken for a call that went ahead if `released`
            // were still false.
            released = true;
            goOn.set_value();
        });
    }
};

// Whichever call comes first waits: one that went ahead would race the reading for the store's cache.
TEST(PresetStore, ReadInTheBackgroundItsFirstCallWaitsForTheReading) {
    const std::string other = "1b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string imported = recordText(other, "Imported");
    // One public call of the store. Each runs on a fresh store as its very first call, because
    // once the reading is over no later call has anything to wait for. A new method that uses the
    // cache needs an entry in the list below.
    struct Call {
        const char* name;
        std::function<bool(PresetStore&, const std::string& id)> run; // true when it did its work
    };
    const std::vector<Call> calls = {
        {"list",
         [](PresetStore& store, const std::string& id) {
             const auto listed = store.list();
             return listed.size() == 1 && listed[0]->id == id;
         }},
        {"listText", [](PresetStore& store,
                        const std::string& id) { return store.listText()->find(id) != std::string::npos; }},
        {"get", [](PresetStore& store, const std::string& id) { return store.get(id).has_value(); }},
        {"getVersion",
         [](PresetStore& store, const std::string& id) { return store.getVersion(id).has_value(); }},
        {"read", [](PresetStore& store, const std::string& id) { return store.read(id).has_value(); }},
        {"create",
         [](PresetStore& store, const std::string&) {
             return store.create(content("New"), daemonPresetSource()).has_value();
         }},
        {"createOnce",
         [](PresetStore& store, const std::string&) {
             return store.createOnce(content("New"), daemonPresetSource(), CreationKey{"key", "request"})
                 .has_value();
         }},
        {"update", [](PresetStore& store,
                      const std::string& id) { return store.update(id, content("Changed")).has_value(); }},
        {"updateVersion",
         [](PresetStore& store, const std::string& id) {
             return store.updateVersion(id, content("Changed"), std::nullopt).has_value();
         }},
        {"remove", [](PresetStore& store, const std::string& id) { return store.remove(id).has_value(); }},
        {"setOrder",
         [](PresetStore& store, const std::string& id) { return store.setOrder({id}).has_value(); }},
        {"move",
         [](PresetStore& store, const std::string& id) { return store.move(id, std::nullopt).has_value(); }},
        {"importRecords",
         [&](PresetStore& store, const std::string&) {
             return store.importRecords({imported}, {other}, false).has_value();
         }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        TempDir dir;
        const fs::path presets = dir.path() / "presets";
        std::string id;
        {
            PresetStore store(
                presets, [](const std::string&) {}, systemWallClock(), systemDisk());
            id = Json::parse(store.create(content("Kept"), daemonPresetSource()).value())["id"]
                     .get<std::string>();
        }
        // A leftover planted for the check of names below: it is gone while the reading is still
        // held, so clearing does not wait for the reading to finish.
        writeFile(presets / ".rundown.json.tmp-77-5", "{\"ids\":");
        HeldReading held;
        PresetStore store(
            PresetStore::InBackground{}, presets, [](const std::string&) {}, held.clock(), systemDisk());
        // Waits until the reading is really stopped at the clock; otherwise the call could come
        // before it and prove nothing. The limit turns a reading that never starts into a failure
        // instead of a hang.
        ASSERT_EQ(held.reached.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the reading did not start";
        EXPECT_EQ(namesIn(presets), (std::vector<std::string>{id + ".json", "presets.index", "rundown.json"}))
            << "the constructor returned while the reading goes on";
        // Let go only once the call below has had time to start: it returns after the reading, not before.
        const std::jthread release = held.releaseSoon();
        EXPECT_TRUE(call.run(store, id));
        // The release comes about 50 ms after the thread starts. A call that did not wait would
        // normally be back long before that and find this still false.
        EXPECT_TRUE(held.released) << "the call did not wait for the reading";
        EXPECT_FALSE(held.lookedAtWhileHeld) << "the call went on while the reading was under way";
    }
}

// Each is reported once in the words of a damaged file and passed over; the store answers at once.
TEST(PresetStore, PassesOverFilesThatAreNotRegularOrTooLarge) {
    // An id that no store here has made, used as the name of the odd preset files. In the FIFO
    // cases no file has it, and get() still answers NotFound.
    const std::string odd = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    // The expected report is pieced together as reportedAs, a space, the file's full path, and
    // then `why`. This is needed because the path lies in a temporary directory that is not known
    // until the case runs.
    struct Case {
        std::string what;
        std::string file;
        std::function<void(const fs::path& path)> make;
        std::string reportedAs; // the report's words before the file's path
        std::string why;        // and after it
    };
    const std::vector<Case> cases = {
        {"a FIFO as the rundown", "rundown.json", testing::makeFifo, "the rundown in",
         " cannot be read (it is a FIFO, not a regular file); presets are listed newest first until the "
         "order "
         "is set again"},
        {"a FIFO as the index", "presets.index", testing::makeFifo, "the preset index",
         " cannot be read (it is a FIFO, not a regular file); every preset file is read"},
        {"a link to /dev/zero as a preset", odd + ".json",
         [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }, "skipping preset file",
         ": it is a device, not a regular file; it is left as it is"},
        {"a sparse preset of 64 GiB", odd + ".json",
         [](const fs::path& path) {
             writeFile(path, "");
             // Growing an empty file this way sets its size without storing data, so the test
             // needs no 64 GiB of disk. The shift is done in a wide type because 64 << 30 is
             // 68,719,476,736, too much for a 32-bit int. That is 256 times the limit named in the
             // report.
             fs::resize_file(path, std::uintmax_t{64} << 30);
         },
         "skipping preset file",
         ": it is larger than 256 MiB, the most a preset file may hold; it is left as it is"},
    };
    for (const Case& given : cases) {
        TempDir dir;
        {
            PresetStore store(
                dir.path(), [](const std::string&) {}, systemWallClock(), systemDisk());
            ASSERT_TRUE(store.create(content("Kept"), daemonPresetSource()).has_value());
        }
        const fs::path path = dir.path() / given.file;
        given.make(path);
        Reports reports;
        std::unique_ptr<PresetStore> store;
        // Construction is inside the timed part as well as the listings, since a start already
        // reads the directory. Opening a FIFO to read normally waits for a writer, and /dev/zero
        // never ends, so a store that simply read these would never come back.
        testing::returnsAtOnce(
            [&] {
                store = std::make_unique<PresetStore>(dir.path(), reports.reporter(), systemWallClock(),
                                                      systemDisk());
                // The second round shows that a file passed over once is not reported again.
                for (int i = 0; i < 2; ++i) {
                    ASSERT_EQ(listedNames(*store), std::vector<std::string>{"Kept"}) << given.what;
                    EXPECT_EQ(store->get(odd).error().kind, StoreError::Kind::NotFound) << given.what;
                }
            },
            {path});
        // Comparing the whole list fixes the exact words and also rules out a second line of any
        // kind.
        EXPECT_EQ(reports.lines, std::vector<std::string>{"orbitcast-daemon: " + given.reportedAs + " " +
                                                          path.string() + given.why})
            << given.what;
    }
}

} // namespace
} // namespace orbitcast
