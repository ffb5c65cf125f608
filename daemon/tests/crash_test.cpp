// Kills the daemon with SIGKILL at random moments while it saves presets: every preset must come back
// whole, as it was before or after the write in flight.
#include "testing/boxes.hpp"
#include "testing/daemon_process.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>

namespace orbitcast::testing {
namespace {

namespace fs = std::filesystem;

// A few rounds in every run; scripts/stress-runs asks for more with ORBITCAST_CRASH_ROUNDS.
constexpr int kRounds = 6;

int rounds() {
    const char* given = std::getenv("ORBITCAST_CRASH_ROUNDS");
    const long asked = given != nullptr ? std::strtol(given, nullptr, 10) : 0;
    return asked > 0 && asked < 10000 ? static_cast<int>(asked) : kRounds;
}

Json presetBody(int version) {
    Json boxes = quadBoxes();
    boxes[0]["x"] = version % 4800;
    // A motion plan makes the file large enough to take several writes.
    Json entries = Json::array();
    for (int i = 0; i < 4; ++i) {
        entries.push_back(Json{{"live", boxes[i]},
                               {"delayMs", version},
                               {"durationMs", 1000},
                               {"padding", std::string(4000, 'p')}});
    }
    return Json{{"name", "version " + std::to_string(version)},
                {"superSource", layoutJson(boxes)},
                {"motion", Json{{"masterDurationMs", 1000}, {"boxes", entries}}}};
}

bool sameContent(const Json& record, const Json& body) {
    return record.at("name") == body.at("name") && record.at("superSource") == body.at("superSource") &&
           record.at("motion") == body.at("motion");
}

struct Writes {
    std::map<std::string, Json> saved;   // id -> the content last acknowledged
    std::map<std::string, Json> pending; // id -> an update sent but not answered
    std::optional<Json> pendingCreate;
    int acknowledged = 0; // saves answered while rounds were being killed
};

// Saves until the daemon stops answering. A request that fails before the kill was sent is a fault of the
// live daemon (a garbled or dropped answer), not the crash under test.
void saveUntilKilled(std::uint16_t port, Writes& writes, int& version, std::mt19937& random,
                     const std::atomic<bool>& killed) {
    std::vector<std::string> ids;
    for (const auto& [id, content] : writes.saved) {
        ids.push_back(id);
    }
    while (true) {
        const Json body = presetBody(++version);
        const bool create = ids.empty() || random() % 4 == 0;
        const std::string id = create ? std::string() : ids[random() % ids.size()];
        if (create) {
            writes.pendingCreate = body;
        } else {
            writes.pending[id] = body;
        }
        try {
            const HttpResponse answer = create ? sendJson(port, "POST", "/api/v1/presets", body)
                                               : sendJson(port, "PUT", "/api/v1/presets/" + id, body);
            if (answer.status != 200 && answer.status != 201) {
                ADD_FAILURE() << answer.status << " " << answer.body;
                return;
            }
            const std::string savedId = answer.json()["id"];
            writes.saved[savedId] = body;
            ++writes.acknowledged;
            if (create) {
                ids.push_back(savedId);
                writes.pendingCreate.reset();
            } else {
                writes.pending.erase(id);
            }
        } catch (const std::exception& error) {
            if (!killed) {
                ADD_FAILURE() << "the daemon failed a request before it was killed: " << error.what();
            }
            return; // killed while this write was in flight
        }
    }
}

TEST(CrashWhileSaving, EveryPresetIsOldOrNewAndWhole) {
    TempDir dir;
    const fs::path presets = dir.path() / "presets";
    const DaemonOptions options{.presetDirectory = presets,
                                .settingsPath = dir.path() / "settings.json",
                                .extraEnvironment = {},
                                .pipeOutput = false};
    // The kill moments are random; the seed is printed, and ORBITCAST_CRASH_SEED replays a failed run.
    const char* given = std::getenv("ORBITCAST_CRASH_SEED");
    const auto seed = given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10))
                                       : std::random_device{}();
    std::cout << "kill moments from seed " << seed << '\n';
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with ORBITCAST_CRASH_SEED)");
    std::mt19937 random(seed);
    Writes writes;
    int version = 0;
    std::chrono::steady_clock::duration saveTime{};
    const int roundCount = rounds();
    for (int round = 0; round < roundCount; ++round) {
        auto daemon = std::make_unique<DaemonProcess>(options);
        ASSERT_TRUE(daemon->waitUntilListening());

        // Everything listed is whole and is either what was saved or what was being saved.
        const Json list = get(daemon->port(), "/api/v1/presets").json();
        std::map<std::string, Json> found;
        for (const Json& summary : list) {
            const std::string id = summary["id"];
            const HttpResponse record = get(daemon->port(), "/api/v1/presets/" + id);
            ASSERT_EQ(record.status, 200) << record.body;
            found[id] = record.json();
        }
        for (const auto& [id, content] : writes.saved) {
            ASSERT_TRUE(found.contains(id)) << "round " << round << ": lost preset " << id;
            const bool old = sameContent(found[id], content);
            const bool updated = writes.pending.contains(id) && sameContent(found[id], writes.pending[id]);
            ASSERT_TRUE(old || updated) << "round " << round << ": preset " << id << " holds neither version";
            if (updated) {
                writes.saved[id] = writes.pending[id];
            }
        }
        for (const auto& [id, record] : found) {
            if (!writes.saved.contains(id)) {
                ASSERT_TRUE(writes.pendingCreate && sameContent(record, *writes.pendingCreate))
                    << "round " << round << ": unknown preset " << id;
                writes.saved[id] = *writes.pendingCreate;
            }
        }
        ASSERT_EQ(found.size(), writes.saved.size());
        if (fs::exists(presets)) {
            for (const auto& entry : fs::directory_iterator(presets)) {
                const std::string name = entry.path().filename().string();
                if (name == "rundown.json") {
                    // Replaced as a whole like the presets: never left half written.
                    EXPECT_TRUE(Json::accept(readFile(entry.path()))) << "round " << round << ": " << name;
                    continue;
                }
                if (name == "presets.index") {
                    const std::string index = readFile(entry.path());
                    EXPECT_TRUE(index.starts_with("orbitcast preset index 2\n") && index.ends_with('\n'))
                        << "round " << round << ": the index is written whole";
                    continue;
                }
                EXPECT_TRUE(found.contains(name.substr(0, name.size() - 5))) << "stray file " << name;
            }
        }
        writes.pending.clear();
        writes.pendingCreate.reset();

        if (round == 0) {
            // Kill moments scale with how long a save takes here: up to fifteen saves' worth after 20 ms, so
            // that kills land during saves on a quiet machine and on a loaded one alike.
            const auto before = std::chrono::steady_clock::now();
            for (int i = 0; i < 3; ++i) {
                const Json body = presetBody(++version);
                const HttpResponse created = sendJson(daemon->port(), "POST", "/api/v1/presets", body);
                ASSERT_EQ(created.status, 201) << created.body;
                writes.saved[created.json()["id"]] = body;
            }
            saveTime = (std::chrono::steady_clock::now() - before) / 3;
            std::cout << "a save takes " << std::chrono::duration<double, std::milli>(saveTime).count()
                      << " ms\n";
        }
        const auto killAfter = std::chrono::milliseconds(20) + saveTime * (random() % 16);
        std::atomic<bool> killed = false;
        std::thread writer([&] { saveUntilKilled(daemon->port(), writes, version, random, killed); });
        std::this_thread::sleep_for(killAfter);
        killed = true;
        daemon->sendSignal(SIGKILL);
        writer.join();
        ASSERT_EQ(daemon->waitForExit(std::chrono::seconds(10)), 128 + SIGKILL);
    }
    // The rounds saved while they were killed, not only the timed saves before them.
    EXPECT_GE(writes.acknowledged, roundCount);
}

} // namespace
} // namespace orbitcast::testing
