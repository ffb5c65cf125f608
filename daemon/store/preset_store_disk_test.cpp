// The preset store on a disk in memory: the stamps that let it trust its index, a full disk during an
// import, and a process killed at every call of an import or an update.
#include "store/preset_store.hpp"
#include "store/testing/fake_disk.hpp"
#include "testing/boxes.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace orbitcast {
namespace {

using testing::box;
using testing::DiskCall;
using testing::FakeDisk;

const std::string kPresets = "/data/presets";

PresetContent content(const std::string& name) {
    PresetContent preset;
    preset.name = name;
    preset.superSource.boxes.push_back(box(0, true, 1, 0));
    return preset;
}

// A store on a fake disk, whose clock is the disk's, opened again as a start of the daemon would.
struct OnFakeDisk {
    FakeDisk disk;
    std::vector<std::string> reports;
    std::unique_ptr<PresetStore> store;

    PresetStore& open() {
        store.reset();
        store = std::make_unique<PresetStore>(
            kPresets, [this](const std::string& line) { reports.push_back(line); },
            [this] { return disk.now(); }, disk);
        return *store;
    }

    std::string create(const std::string& name) {
        return Json::parse(store->create(content(name), daemonPresetSource()).value())["id"];
    }

    std::string path(const std::string& id) const { return kPresets + "/" + id + ".json"; }

    /// The file of `id` as another program would write it: the same record, named `name`.
    std::string renamed(const std::string& id, const std::string& from, const std::string& to) {
        std::string text = disk.files(kPresets).at(id + ".json");
        text.replace(text.find("\"" + from + "\""), from.size() + 2, "\"" + to + "\"");
        return text;
    }

    /// Each listed preset's name, in the rundown's order; each is also read whole on its own.
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const StoredPreset* preset : store->list()) {
            names.push_back(Json::parse(preset->summaryText)["name"]);
            const auto record = store->get(preset->id);
            EXPECT_TRUE(record.has_value()) << preset->id;
            if (record) {
                EXPECT_EQ(Json::parse(*record)["name"], names.back())
                    << "the listing shows what the file holds";
            }
        }
        return names;
    }

    /// Temporary files and journals a start has not cleared away.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> left;
        for (const auto& [name, bytes] : disk.files(kPresets)) {
            if (temporaryFileTarget(name) || name == kImportJournalFileName) {
                left.push_back(name);
            }
        }
        return left;
    }
};

// "Before" and "Behind" are as long: the file keeps its size, and within one clock reading its times.
TEST(PresetStoreOnDisk, AFileRewrittenWithinTheTimestampGranularityIsReadAgainOnceSettled) {
    for (const bool restart : {false, true}) {
        OnFakeDisk fixture;
        fixture.open();
        const std::string id = fixture.create("Before");
        ASSERT_EQ(fixture.listedNames(), std::vector<std::string>{"Before"});
        if (restart) {
            fixture.store.reset(); // its index holds the stamp seen under a second after the write
        }
        const std::uint64_t inode = fixture.disk.inodeOf(fixture.path(id));
        fixture.disk.putFile(fixture.path(id), fixture.renamed(id, "Before", "Behind"));
        ASSERT_EQ(fixture.disk.inodeOf(fixture.path(id)), inode);
        fixture.disk.tick();
        if (restart) {
            fixture.open();
        }
        EXPECT_EQ(fixture.listedNames(), std::vector<std::string>{"Behind"}) << "restarted: " << restart;
    }
}

TEST(PresetStoreOnDisk, ADirectoryLessThanASecondOldIsListedAgain) {
    OnFakeDisk fixture;
    fixture.open();
    const std::string id = fixture.create("First");
    ASSERT_EQ(fixture.listedNames(), std::vector<std::string>{"First"});
    // Copied in by another program within the same clock reading: the directory's times do not move.
    const std::string copy = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    std::string text = fixture.renamed(id, "First", "Copied");
    text.replace(text.find(id), id.size(), copy);
    fixture.disk.putFile(fixture.path(copy), text);
    EXPECT_EQ(fixture.listedNames(), (std::vector<std::string>{"First", "Copied"}));
}

TEST(PresetStoreOnDisk, AFileReplacedWithTheSameInodeIsReadAgain) {
    for (const bool restart : {false, true}) {
        OnFakeDisk fixture;
        fixture.open();
        const std::string id = fixture.create("Before");
        fixture.disk.tick();
        ASSERT_EQ(fixture.listedNames(), std::vector<std::string>{"Before"}); // now settled
        if (restart) {
            fixture.store.reset();
        }
        fixture.disk.tick();
        const std::uint64_t inode = fixture.disk.inodeOf(fixture.path(id));
        const std::string replacement = fixture.renamed(id, "Before", "Behind");
        fixture.disk.removeFile(fixture.path(id));
        fixture.disk.putFile(fixture.path(id), replacement, inode);
        fixture.disk.tick();
        if (restart) {
            fixture.open();
        }
        EXPECT_EQ(fixture.listedNames(), std::vector<std::string>{"Behind"}) << "restarted: " << restart;
    }
}

// A store holding one preset, and a show of it changed and two new presets.
struct ImportFixture : OnFakeDisk {
    std::vector<std::string> records;

    ImportFixture() {
        open();
        const std::string stored = create("Stored");
        Json record = Json::parse(*store->get(stored));
        record["name"] = "Stored, from the show";
        records.push_back(record.dump());
        for (const std::string id :
             {"0b0e6f3c-1111-4aaa-8bbb-123456789abc", "1b0e6f3c-1111-4aaa-8bbb-123456789abc"}) {
            record["id"] = id;
            record["name"] = "New " + id.substr(0, 1);
            records.push_back(record.dump());
        }
        disk.tick();
        open();
    }

    StoreResult<ImportOutcome> import() {
        return store->importRecords({records.begin(), records.end()}, {}, true);
    }
};

TEST(PresetStoreOnDisk, AFullDiskDuringAnImportChangesNothing) {
    std::size_t full = 1;
    for (;; ++full) {
        ImportFixture fixture;
        const auto files = fixture.disk.files(kPresets);
        fixture.disk.fail(full, ENOSPC, DiskCall::Write, true);
        const auto imported = fixture.import();
        if (imported) {
            break; // full only after the import's last write
        }
        EXPECT_TRUE(imported.error().message.starts_with("Could not save " + kPresets + "/"))
            << imported.error().message;
        EXPECT_TRUE(
            imported.error().message.ends_with(": No space left on device; nothing of the show was stored"))
            << imported.error().message;
        EXPECT_EQ(fixture.disk.files(kPresets), files) << "full from write " << full;
        EXPECT_EQ(fixture.listedNames(), std::vector<std::string>{"Stored"}) << "full from write " << full;
    }
    EXPECT_GT(full, 1u) << "the import wrote nothing through the disk";
}

// Killed at each call in turn until the operation runs to its end: the next start sees it all or not at all.
template <typename Fixture, typename Operation>
void killAtEveryCall(const std::vector<std::string>& before, const std::vector<std::string>& after,
                     Operation operation) {
    std::size_t killed = 1;
    for (;; ++killed) {
        Fixture fixture;
        fixture.disk.crashAt(killed);
        operation(fixture);
        fixture.store.reset(); // what it writes on closing is lost with the process too
        if (!fixture.disk.crashed()) {
            break;
        }
        fixture.disk.restart();
        fixture.disk.tick();
        fixture.open();
        const auto listed = fixture.listedNames();
        EXPECT_TRUE(listed == before || listed == after)
            << "killed at call " << killed << ": " << ::testing::PrintToString(listed);
        EXPECT_EQ(fixture.leftovers(), std::vector<std::string>{}) << "killed at call " << killed;
    }
    EXPECT_GT(killed, 1u) << "the operation made no call of the disk";
}

TEST(PresetStoreOnDisk, AnImportKilledAtAnyCallIsListedWholeOrNotAtAllAtTheNextStart) {
    killAtEveryCall<ImportFixture>({"Stored"}, {"Stored, from the show", "New 0", "New 1"},
                                   [](ImportFixture& fixture) { (void)fixture.import(); });
}

struct UpdateFixture : OnFakeDisk {
    std::string id;
    UpdateFixture() {
        open();
        id = create("Before");
        disk.tick();
        open();
    }
};

TEST(PresetStoreOnDisk, AnUpdateKilledAtAnyCallLeavesTheOldOrTheNewPreset) {
    killAtEveryCall<UpdateFixture>({"Before"}, {"After"}, [](UpdateFixture& fixture) {
        (void)fixture.store->update(fixture.id, content("After"));
    });
}

} // namespace
} // namespace orbitcast
