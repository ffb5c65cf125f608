/*
 * Checks the order of the calls behind durable writes and what remains on disk when one of them
 * fails or the process ends there. A Disk that records its calls passes them on to the real file
 * system, so the tests compare both the list of calls and the files left behind. The same disk is
 * handed to the preset and settings stores to show that their saves take the same steps. For
 * imports, one run is recorded first, and its numbered calls are then made to fail, or to end a
 * child process, one after another.
 */
#include "store/durable_files.hpp"
#include "store/preset_store.hpp"
#include "store/settings.hpp"
#include "testing/boxes.hpp"
#include "testing/daemon_process.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbitcast {
namespace {

namespace fs = std::filesystem;
using testing::box;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The real file system, with every call written down as "<call> <name>": a temporary file of a durable
// write is named "temporary of <target>", a directory "<name>/". One call can be made to fail, or the
// process can end at one, as if killed there.
class RecordingDisk final : public Disk {
public:
    std::vector<std::string> calls;
    // Compared with the whole text of a call, so it fails that call each time it recurs, not just
    // once.
    std::string failing;              // e.g. "fsync temporary of settings.json"
    std::size_t failingCall = 0;      // the number of the call to fail, counting from 1; 0 for none
    std::size_t killedBeforeCall = 0; // the number of the call the process ends before; 0 for none
    // ENOSPC is what makes the tests expect "No space left on device" in the errors.
    int failure = ENOSPC;

    int mkdir(const fs::path& path, mode_t mode) override {
        return note("mkdir " + shown(path), [&] { return systemDisk().mkdir(path, mode); });
    }
    int open(const fs::path& path, int flags, mode_t mode) override {
        const int fd = note("open " + shown(path), [&] { return systemDisk().open(path, flags, mode); });
        if (fd >= 0) {
            // write, fsync and close are given only a number, so the name is remembered here for
            // their records.
            names_[fd] = shown(path);
        }
        return fd;
    }
    ssize_t write(int fd, const char* data, std::size_t size) override {
        return note("write " + names_[fd], [&] { return systemDisk().write(fd, data, size); });
    }
    int fsync(int fd) override {
        return note("fsync " + names_[fd], [&] { return systemDisk().fsync(fd); });
    }
    int close(int fd) override {
        // The name is taken out before the real close, because the system may give the same number
        // to the next file opened.
        const std::string name = names_[fd];
        names_.erase(fd);
        return note("close " + name, [&] { return systemDisk().close(fd); });
    }
    int rename(const fs::path& from, const fs::path& to) override {
        return note("rename " + shown(from) + " to " + shown(to),
                    [&] { return systemDisk().rename(from, to); });
    }
    int unlink(const fs::path& path) override {
        return note("unlink " + shown(path), [&] { return systemDisk().unlink(path); });
    }

    /// The calls that make a write or a deletion durable, in their order: no mkdir, open or close.
    std::vector<std::string> durabilityCalls() const {
        std::vector<std::string> kept;
        for (const std::string& call : calls) {
            if (!call.starts_with("mkdir ") && !call.starts_with("open ") && !call.starts_with("close ")) {
                kept.push_back(call);
            }
        }
        return kept;
    }

private:
    static std::string shown(const fs::path& path) {
        const std::string name = path.filename().string();
        // Leaves out the process id and counter: ".settings.json.tmp-123-4" becomes "temporary of
        // settings.json", so the expected lists hold in any run.
        if (const auto target = temporaryFileTarget(name)) {
            return "temporary of " + std::string(*target);
        }
        struct stat info {};
        // The path is looked up before the recorded call is made, so a directory about to be
        // created is still shown without its slash.
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? name + "/" : name;
    }
    // Records the call first, so that calls.size() is its number, counting from 1. That is why 0
    // in either number field matches nothing, and why clearing `calls` starts the count again. A
    // call chosen to fail never reaches the real disk.
    template <typename Call> auto note(const std::string& call, Call real) -> decltype(real()) {
        calls.push_back(call);
        // The caller ends this with _exit, which runs no destructors, so the code under test gets
        // no chance to tidy up, as after a kill.
        if (calls.size() == killedBeforeCall) {
            ::_exit(0);
        }
        if (call == failing || calls.size() == failingCall) {
            // Imitates a failed system call: -1 with errno set, which the code under test reads
            // right afterwards.
            errno = failure;
            return -1;
        }
        return real();
    }
    std::map<int, std::string> names_;
};

TEST(WriteFileDurably, ReplacesTheFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    // Neither "new" nor "deeper" exists yet, so the first write has to make both.
    const fs::path path = dir.path() / "new" / "deeper" / "settings.json";
    ASSERT_TRUE(writeFileDurably(path, "old").has_value());
    // The second write finds the directories and the file in place, so it covers EEXIST and the
    // replacing of content.
    ASSERT_TRUE(writeFileDurably(path, "new").has_value());
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"settings.json"});
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "new").c_str(), &info), 0);
    // Looks at the upper of the two directories, since the mode has to hold for each one made on
    // the way and not just for the last.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(WriteFileDurably, WritesATemporaryFileSyncsItRenamesItAndSyncsTheDirectory) {
    TempDir dir;
    RecordingDisk disk;
    ASSERT_TRUE(writeFileDurably(dir.path() / "settings.json", "content", disk).has_value());
    const std::vector<std::string> durable = {"write temporary of settings.json",
                                              "fsync temporary of settings.json",
                                              "rename temporary of settings.json to settings.json",
                                              "fsync " + dir.path().filename().string() + "/"};
    EXPECT_EQ(disk.durabilityCalls(), durable);
    // Every descriptor it opened is closed, the temporary one before the rename.
    EXPECT_EQ(
        std::count_if(disk.calls.begin(), disk.calls.end(), [](auto& c) { return c.starts_with("open "); }),
        std::count_if(disk.calls.begin(), disk.calls.end(), [](auto& c) { return c.starts_with("close "); }));
    const auto closed = std::find(disk.calls.begin(), disk.calls.end(), "close temporary of settings.json");
    const auto renamed = std::find(disk.calls.begin(), disk.calls.end(), durable[2]);
    // A missing close would put `closed` at the end of the list, and the comparison would fail
    // then too.
    EXPECT_LT(closed, renamed);
}

TEST(WriteFileDurably, AFailedStepKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // The steps up to and including the rename. The sync of the directory is not among them,
    // because the new content has already replaced the old by then.
    for (const std::string failing : {"write temporary of x.json", "fsync temporary of x.json",
                                      "close temporary of x.json", "rename temporary of x.json to x.json"}) {
        TempDir dir;
        writeFile(dir.path() / "x.json", "old");
        RecordingDisk disk;
        disk.failing = failing;
        // Only the named call fails; the unlink that follows it reaches the real disk and can
        // remove the temporary file.
        const auto written = writeFileDurably(dir.path() / "x.json", "new", disk);
        ASSERT_FALSE(written.has_value()) << failing;
        EXPECT_EQ(written.error(),
                  "Could not save " + (dir.path() / "x.json").string() + ": No space left on device")
            << failing;
        EXPECT_EQ(readFile(dir.path() / "x.json"), "old") << failing;
        // The listing covers the whole directory, so a temporary file left under any name would
        // show.
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"x.json"}) << failing;
    }
}

// What each store writes or deletes goes through the same durable steps.
TEST(Stores, SaveAndDeleteDurably) {
    TempDir dir;
    RecordingDisk disk;
    PresetStore presets(
        dir.path() / "presets", [](const std::string&) {}, [] { return std::chrono::system_clock::now(); },
        disk);
    PresetContent content;
    content.name = "Quad";
    content.superSource.boxes.push_back(box(0, true, 1, 0));
    const auto created = presets.create(content, Json());
    ASSERT_TRUE(created.has_value());
    // The store chooses the id, so the file's name has to be taken from the text that create()
    // returns.
    const std::string file = Json::parse(*created)["id"].get<std::string>() + ".json";
    const std::vector<std::string> saved = {"write temporary of " + file, "fsync temporary of " + file,
                                            "rename temporary of " + file + " to " + file, "fsync presets/"};
    // A new preset, or one gone, changes the rundown: written the same way, after the preset.
    const std::vector<std::string> rundown = {
        "write temporary of rundown.json", "fsync temporary of rundown.json",
        "rename temporary of rundown.json to rundown.json", "fsync presets/"};
    auto then = [](std::vector<std::string> first, const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    EXPECT_EQ(disk.durabilityCalls(), then(saved, rundown));

    disk.calls.clear();
    content.name = "Quad, wider";
    // Cutting the 5 characters of ".json" gives the id back.
    ASSERT_TRUE(presets.update(file.substr(0, file.size() - 5), content).has_value());
    // The same four calls as for the create, but nothing for the rundown: changing a preset does
    // not write it.
    EXPECT_EQ(disk.durabilityCalls(), saved);

    disk.calls.clear();
    ASSERT_TRUE(presets.remove(file.substr(0, file.size() - 5)).has_value());
    // The deletion is synced before the rundown is written, so the order matches that of a create:
    // the preset first, then the rundown.
    EXPECT_EQ(disk.durabilityCalls(), then({"unlink " + file, "fsync presets/"}, rundown));

    disk.calls.clear();
    // This file lies directly in the temporary directory, so the directory synced at the end is
    // that one and not presets/.
    SettingsStore settings(
        dir.path() / "settings.json", [](const std::string&) {}, disk);
    ASSERT_TRUE(settings.update(Json{{"frameRateHz", 25}}).has_value());
    EXPECT_EQ(
        disk.durabilityCalls(),
        (std::vector<std::string>{"write temporary of settings.json", "fsync temporary of settings.json",
                                  "rename temporary of settings.json to settings.json",
                                  "fsync " + dir.path().filename().string() + "/"}));
}

// The key of a create is written as durably, once the preset and the rundown are: a crash in between can only
// forget the key, never name a preset that is not there.
TEST(Stores, KeepTheKeyOfACreateDurablyAfterThePreset) {
    TempDir dir;
    RecordingDisk disk;
    PresetStore presets(
        dir.path() / "presets", [](const std::string&) {}, [] { return std::chrono::system_clock::now(); },
        disk);
    PresetContent content;
    content.name = "Made offline";
    content.superSource.boxes.push_back(box(0, true, 1, 0));
    const auto created = presets.createOnce(content, Json(), CreationKey{.key = "k", .request = "r"});
    ASSERT_TRUE(created.has_value());
    const std::string file = Json::parse(created->preset.text)["id"].get<std::string>() + ".json";
    std::vector<std::string> expected;
    // Three files with four calls each make twelve calls, and the order of the names is part of
    // what is checked: the keys' file comes last.
    for (const std::string& name : {file, std::string("rundown.json"), std::string(kCreationKeysFileName)}) {
        expected.insert(expected.end(), {"write temporary of " + name, "fsync temporary of " + name,
                                         "rename temporary of " + name + " to " + name, "fsync presets/"});
    }
    EXPECT_EQ(disk.durabilityCalls(), expected);

    disk.calls.clear();
    // The key and the request both equal those of the first call, which makes this the same create
    // sent again and not another one under the same key.
    ASSERT_TRUE(presets.createOnce(content, Json(), CreationKey{.key = "k", .request = "r"})->repeated);
    EXPECT_TRUE(disk.durabilityCalls().empty()) << "a key sent again writes nothing";
}

TEST(Stores, AFullDiskFailsTheSaveAndKeepsWhatWasStored) {
    TempDir dir;
    RecordingDisk disk;
    PresetStore presets(
        dir.path() / "presets", [](const std::string&) {}, [] { return std::chrono::system_clock::now(); },
        disk);
    PresetContent content;
    content.name = "Quad";
    content.superSource.boxes.push_back(box(0, true, 1, 0));
    const auto created = presets.create(content, Json());
    ASSERT_TRUE(created.has_value());
    const std::string id = Json::parse(*created)["id"];
    // Set only after the create, whose id it needs. It fails the save before its rename, so the
    // stored file has not been touched yet.
    disk.failing = "fsync temporary of " + id + ".json";
    content.name = "Lost";
    const auto updated = presets.update(id, content);
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(updated.error().kind, StoreError::Kind::Failed);
    EXPECT_NE(updated.error().message.find("No space left on device"), std::string::npos)
        << updated.error().message;
    // Asks the same store and not a new one, so it shows that the failed save did not change what
    // the store answers either.
    EXPECT_EQ(Json::parse(*presets.get(id))["name"], "Quad");
    EXPECT_EQ(namesIn(dir.path() / "presets"), (std::vector<std::string>{id + ".json", "rundown.json"}));
}

// A store holding one preset, and a show of that preset changed and two new ones, as import texts.
struct ImportFixture {
    TempDir dir;
    // Has to stay below `dir`: members are initialised in the order of their declaration, and this
    // one uses it.
    fs::path presets = dir.path() / "presets";
    std::string stored;
    std::vector<std::string> records;

    // The store made here is gone when the constructor ends, so import() and listedNames() open
    // their own and start from the files alone.
    ImportFixture() {
        PresetStore store(presets, [](const std::string&) {});
        PresetContent content;
        content.name = "Stored";
        content.superSource.boxes.push_back(box(0, true, 1, 0));
        Json record = Json::parse(store.create(content, daemonPresetSource()).value());
        stored = record["id"];
        // This record keeps the stored preset's id, so importing it changes that preset; the two
        // below get ids of their own and are new.
        record["name"] = "Stored, from the show";
        records.push_back(record.dump());
        for (const std::string id :
             {"0b0e6f3c-1111-4aaa-8bbb-123456789abc", "1b0e6f3c-1111-4aaa-8bbb-123456789abc"}) {
            record["id"] = id;
            // The first character of the id tells them apart, giving "New 0" and "New 1".
            record["name"] = "New " + id.substr(0, 1);
            records.push_back(record.dump());
        }
    }

    StoreResult<ImportOutcome> import(Disk& disk) const {
        PresetStore store(
            presets, [](const std::string&) {}, [] { return std::chrono::system_clock::now(); }, disk);
        return store.importRecords({records.begin(), records.end()}, {}, true);
    }

    /// Every file of the preset directory with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : namesIn(presets)) {
            files[name] = readFile(presets / name);
        }
        return files;
    }

    /// What a start of the daemon lists: each preset's name, in the rundown's order.
    std::vector<std::string> listedNames() const {
        // A new store on the real disk shows what the files hold, free of anything an earlier
        // store had in memory or a failing disk would prevent.
        PresetStore store(presets, [](const std::string&) {});
        std::vector<std::string> names;
        for (const StoredPreset* preset : store.list()) {
            names.push_back(Json::parse(preset->summaryText)["name"]);
        }
        return names;
    }
};

// The calls of a whole import, and the number of the one that puts its journal in place: from there on the
// import is stored.
std::pair<std::vector<std::string>, std::size_t> callsOfAnImport() {
    const ImportFixture fixture;
    RecordingDisk disk;
    EXPECT_TRUE(fixture.import(disk).has_value());
    // Finds the rename by its text, so the tests need no fixed number and follow along when an
    // import makes more or fewer calls before it.
    const auto journal = std::find(disk.calls.begin(), disk.calls.end(),
                                   "rename temporary of import.journal to import.journal");
    EXPECT_NE(journal, disk.calls.end()) << "the import's files are not written through the disk";
    // The added 1 turns an index from 0 into the numbering from 1 of failingCall and
    // killedBeforeCall: the call at index 11 is number 12.
    return {disk.calls, static_cast<std::size_t>(journal - disk.calls.begin()) + 1};
}

TEST(Stores, AnImportThatFailsAtAnyStepBeforeItIsInPlaceStoresNothing) {
    const auto [calls, stored] = callsOfAnImport();
    // The journal's own rename is included: when it fails, the journal is not in place and nothing
    // may be stored.
    for (std::size_t failing = 1; failing <= stored; ++failing) {
        // Each round needs a fixture of its own, so that what one failure leaves cannot hide or
        // cause the next.
        const ImportFixture fixture;
        const auto before = fixture.files();
        RecordingDisk disk;
        disk.failingCall = failing;
        const auto imported = fixture.import(disk);
        // The text comes from the recorded run of another fixture and serves only to name the step
        // in a message.
        const std::string call = calls[failing - 1];
        ASSERT_FALSE(imported.has_value()) << call;
        EXPECT_EQ(imported.error().kind, StoreError::Kind::Failed) << call;
        // Which file is named depends on the step that failed, so only the text around it is
        // compared.
        EXPECT_TRUE(imported.error().message.starts_with("Could not save " + fixture.presets.string() + "/"))
            << imported.error().message;
        EXPECT_TRUE(
            imported.error().message.ends_with(": No space left on device; nothing of the show was stored"))
            << imported.error().message;
        // Compared before listedNames(), because opening a store can write to the directory.
        EXPECT_EQ(fixture.files(), before) << call;
        EXPECT_EQ(fixture.listedNames(), std::vector<std::string>{"Stored"}) << call;
    }
}

TEST(Stores, AnImportWhoseFileCannotBePutInPlaceNamesItAndKeepsTheRest) {
    const ImportFixture fixture;
    RecordingDisk disk;
    const std::string file = "1b0e6f3c-1111-4aaa-8bbb-123456789abc.json";
    // This rename comes after the journal's, when the import already counts as stored, so the
    // outcome is an error for one file and not for the whole show.
    disk.failing = "rename temporary of " + file + " to " + file;
    const auto imported = fixture.import(disk);
    ASSERT_FALSE(imported.has_value());
    EXPECT_EQ(imported.error().message, "Could not put these files of the show in place in " +
                                            fixture.presets.string() + ": " + file +
                                            " (No space left on device); the rest of the show is stored");
    // "New 1" is missing because its file never got its name, while the changed preset and the
    // other new one are listed.
    EXPECT_EQ(fixture.listedNames(), (std::vector<std::string>{"Stored, from the show", "New 0"}));
    for (const std::string& name : namesIn(fixture.presets)) {
        // Neither a temporary file nor the journal may remain once the import has returned and a
        // store has been opened again.
        EXPECT_FALSE(temporaryFileTarget(name).has_value() || name == kImportJournalFileName) << name;
    }
}

TEST(Stores, AnImportKilledAtAnyStepIsListedWholeOrNotAtAllAtTheNextStart) {
    const auto [calls, stored] = callsOfAnImport();
    const std::vector<std::string> whole = {"Stored, from the show", "New 0", "New 1"};
    // Unlike the test of failures, this one goes through all the calls, since a kill after the
    // journal is in place has an outcome to check as well.
    for (std::size_t killed = 1; killed <= calls.size(); ++killed) {
        const ImportFixture fixture;
        const auto before = fixture.files();
        // The child imports into the same directory and ends inside the disk, while the parent
        // lives on to look at the files. The child leaves by _exit on either path, so it runs no
        // destructors and does not go on to the other tests.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordingDisk disk;
            disk.killedBeforeCall = killed;
            (void)fixture.import(disk);
            ::_exit(1); // not killed: the call is not one of the import's
        }
        int status = 0;
        // The files may be looked at only when the child has ended, or the import could still be
        // changing them.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string call = calls[killed - 1];
        // Status 0 comes from the recording disk at the chosen call; 1 means that the import
        // finished without reaching it, and the round would prove nothing.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << call;
        // The process ends before the call is made, so equality still belongs here: if the
        // journal's rename is number 12, a kill at 12 finds it not done and a kill at 13 finds it
        // done.
        if (killed <= stored) {
            EXPECT_EQ(fixture.listedNames(), std::vector<std::string>{"Stored"}) << "killed before " << call;
            // Read after listedNames() on purpose: that has opened a store as a start does, and
            // what the killed import left must be gone by then.
            auto after = fixture.files();
            after.erase(std::string(kIndexFileName)); // a start writes it
            auto expected = before;
            // Taken out on both sides, so that the comparison does not depend on whether or how a
            // start rewrites it.
            expected.erase(std::string(kIndexFileName));
            EXPECT_EQ(after, expected) << "killed before " << call;
        } else {
            // The journal is in place, so the start has to list the whole show even if the child
            // ended before the presets' own files were renamed.
            EXPECT_EQ(fixture.listedNames(), whole) << "killed before " << call;
            for (const std::string& name : namesIn(fixture.presets)) {
                EXPECT_FALSE(temporaryFileTarget(name).has_value() || name == kImportJournalFileName)
                    << name << " is left, killed before " << call;
            }
        }
    }
}

TEST(WriteFileDurably, AFailedWriteKeepsTheOldFile) {
    TempDir dir;
    const fs::path path = dir.path() / "presets";
    // A plain file stands where the directory belongs. Its mkdir answers EEXIST, which is passed
    // over, and the open of the temporary file beneath it then fails with "Not a directory".
    writeFile(path, "a file where a directory should be");
    const auto failed = writeFileDurably(path / "x.json", "content");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Could not save " + (path / "x.json").string() + ": Not a directory");
    EXPECT_EQ(readFile(path), "a file where a directory should be");
}

TEST(TemporaryFileNames, AreTheOnesWriteFileDurablyMakesAndNameTheirTarget) {
    // The third name has two markers, of which the last counts, so its target is itself named like
    // a temporary file. Those without a target fail in turn for having no leading dot, a letter
    // for the first number, an empty second number, and nothing between the dot and the marker.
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
