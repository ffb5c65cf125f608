// A show through the API of the real daemon: imported whole or not at all, and its rundown moved a preset at
// a time.
#include "testing/boxes.hpp"
#include "testing/daemon_process.hpp"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace orbitcast::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own daemon on a fresh directory. start() reads the members when it runs, so a
// test that changes one of them, such as fileSizeLimit_, has to call restart() for it to count. A
// restart keeps the directory and the port, and with them the presets stored so far.
class ShowApi : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void start() {
        // The new process is built before the old object is replaced, and both use the same port,
        // so a daemon that still runs must be stopped before start() is called again.
        daemon_ = std::make_unique<DaemonProcess>(DaemonOptions{
            .presetDirectory = presets(),
            .settingsPath = dir_.path() / "settings.json",
            .port = port_,
            .extraEnvironment = {},
            .pipeOutput = false,
            .fileSizeLimit = fileSizeLimit_,
        });
        // The assertion leaves only this function. Called from SetUp(), a failure keeps the test
        // body from running; called from a test, the body goes on.
        ASSERT_TRUE(daemon_->waitUntilListening());
    }

    void restart() {
        // Waiting for the exit frees the port and lets the daemon finish with its files before the
        // next one reads them. If stop() gives anything but 0, nothing new is started.
        ASSERT_EQ(daemon_->stop(SIGTERM), 0);
        start();
    }

    fs::path presets() const { return dir_.path() / "presets"; }
    std::uint16_t port() const { return port_; }

    /// A stored preset as GET answers it, with a motion plan, art and a border, as a show file holds it.
    Json create(const std::string& name) {
        // One plan entry for each box of the quad: it enters from and leaves to twice its live x,
        // so a box at x = 100 would come from 200. With art and border filled in as well, each
        // record is long enough for 400 of them to pass 3 MiB.
        Json motion = Json::array();
        for (const Json& box : quadBoxes()) {
            Json entry = box;
            entry["x"] = box["x"].get<int>() * 2;
            motion.push_back(Json{{"entry", entry},
                                  {"live", box},
                                  {"exit", entry},
                                  {"delayMs", 0},
                                  {"durationMs", 1000},
                                  {"easing", "ease-in-out-cubic"},
                                  {"sourceTransition", "cut-midpoint"},
                                  {"cutPoint", 0.5},
                                  {"entryBehavior", "nearest-edge"},
                                  {"exitBehavior", "nearest-edge"},
                                  {"entryScaleFromZero", false},
                                  {"exitScaleToZero", false},
                                  {"cropAspect", Json{{"width", 16}, {"height", 9}, {"linked", false}}}});
        }
        Json superSource = layoutJson(quadBoxes());
        superSource["art"] = Json::parse(R"({"fillSource": 3010, "cutSource": 3020, "placement": "foreground",
            "preMultiplied": false, "clip": 500, "gain": 700, "invertKey": false})");
        superSource["border"] = Json::parse(R"({"enabled": true, "bevel": "in", "outerWidth": 120,
            "innerWidth": 40, "outerSoftness": 20, "innerSoftness": 10, "bevelSoftness": 30, "bevelPosition": 50,
            "hue": 900, "saturation": 600, "luma": 800, "lightSourceDirection": 360, "lightSourceAltitude": 25})");
        const HttpResponse created =
            sendJson(port_, "POST", "/api/v1/presets",
                     Json{{"name", name},
                          {"superSource", superSource},
                          {"motion", Json{{"masterDurationMs", 1000}, {"boxes", motion}}},
                          {"widescreenGridSubdivisions", 16},
                          {"squareGridSubdivisions", 12},
                          {"squareGrid", false}});
        // An EXPECT, because the ASSERT macros return without a value and this function has to
        // return the preset. After a failure the caller gets whatever JSON the body holds.
        EXPECT_EQ(created.status, 201) << created.body;
        return created.json();
    }

    // Keeps the order of the listing, which is the rundown, so tests can compare the order as well
    // as the members.
    std::vector<std::string> listedIds() const {
        std::vector<std::string> ids;
        for (const Json& summary : get(port_, "/api/v1/presets").json()) {
            ids.push_back(summary["id"]);
        }
        return ids;
    }

    /// Every file of the preset directory with its bytes.
    std::map<std::string, std::string> files() const {
        // Keyed by file name, so comparing two snapshots shows a changed byte, a lost file and a
        // leftover one alike.
        std::map<std::string, std::string> files;
        for (const std::string& name : namesIn(presets())) {
            files[name] = readFile(presets() / name);
        }
        return files;
    }

    TempDir dir_;
    // Picked once for each test, so the port is the same after a restart.
    std::uint16_t port_ = freePort();
    // Empty unless a test sets it; it is handed to the daemon at the next start().
    std::optional<std::uint64_t> fileSizeLimit_;
    // Declared last and so destroyed first: the daemon is gone before the directory it works in.
    std::unique_ptr<DaemonProcess> daemon_;
};

// The record of the n-th preset of a show made from `stored`.
Json showRecord(const Json& stored, int n) {
    // Room for the 36 characters of a UUID and the closing zero byte.
    char id[37];
    // n fills the first eight hex digits: 3 gives 00000003-1111-4aaa-8bbb-123456789abc, and 399
    // begins with 0000018f. Different n therefore give different ids and file names.
    std::snprintf(id, sizeof id, "%08x-1111-4aaa-8bbb-123456789abc", n);
    Json record = stored;
    record["id"] = id;
    record["name"] = "Segment " + std::to_string(n);
    return record;
}

// One request sent as raw bytes, answered before the client has sent all it announced.
HttpResponse sendRaw(std::uint16_t port, const std::string& bytes) {
    const int fd = connectTo(port);
    EXPECT_GE(fd, 0);
    writeAll(fd, bytes);
    // The end of the answer is the daemon closing the connection, so the request has to ask for
    // "Connection: close". A daemon that waited for the rest of the body would run into the 20
    // seconds, and the caller would get a default response instead of a parsed one.
    const auto answer = readUntilClosed(fd, std::chrono::seconds(20));
    ::close(fd);
    return answer ? parseResponse(*answer) : HttpResponse{};
}

TEST_F(ShowApi, AShowOfManyMegabytesIsImportedWholeAndOnlyAnImportMaySendThatMuch) {
    const Json stored = create("Template");
    // The template was needed only for its record as the daemon completes it. With it gone, the
    // listing after the import must equal the ids of the show exactly.
    ASSERT_EQ(del(port(), "/api/v1/presets/" + stored["id"].get<std::string>()).status, 204);
    // The show of 400 presets that a 1 MiB limit refused, indented as Export show writes it.
    Json records = Json::array();
    std::vector<std::string> ids;
    for (int n = 0; n < 400; ++n) {
        records.push_back(showRecord(stored, n));
        // Inserted at the front, so the order runs against the records: after n = 0, 1, 2 the ids
        // read 2, 1, 0. An import that took the order of the records instead would fail the
        // listing below.
        ids.insert(ids.begin(), records.back()["id"].get<std::string>());
    }
    const std::string body = Json{{"presets", records}, {"order", ids}}.dump(2);
    // Guards the premise: the body must be well over the 1 MiB that other requests are held to, or
    // the import would prove nothing about its own limit.
    ASSERT_GT(body.size(), 3u * 1024 * 1024);
    const HttpResponse imported = sendBody(port(), "POST", "/api/v1/show/import", body);
    ASSERT_EQ(imported.status, 200) << imported.body.substr(0, 500);
    EXPECT_EQ(imported.json()["added"].size(), 400u);
    EXPECT_EQ(listedIds(), ids) << "in the order of the show";
    for (const Json& record : records) {
        // The show was sent indented, but each file holds its record in compact form with one
        // newline. The assertion stops at the first file that differs rather than reporting
        // hundreds.
        ASSERT_EQ(readFile(presets() / (record["id"].get<std::string>() + ".json")), record.dump() + "\n");
    }

    // Has no empty line at its end, so each case can add its own length or transfer header and
    // then close the head itself.
    const std::string head = "Host: 127.0.0.1:" + std::to_string(port()) +
                             "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    // One byte over: 67,108,864 + 1 = 67,108,865. The chunked case announces the same size in hex,
    // 4000001, and sends only 4096 bytes of it.
    const std::string overShowLimit = std::to_string(64 * 1024 * 1024 + 1);
    struct Case {
        std::string request;
        std::string error;
    };
    // The large limit goes with the method and the path together: OPTIONS on the import path is
    // held to 1 MiB like the preset routes, and 2,000,000 is over its 1,048,576 bytes. The cases
    // with a Content-Length send no body at all, so they must be refused on the head alone.
    const std::vector<Case> cases = {
        {"POST /api/v1/show/import HTTP/1.1\r\n" + head + "Content-Length: " + overShowLimit + "\r\n\r\n",
         "The request body is larger than 64 MiB"},
        // A chunked body is judged as it comes.
        {"POST /api/v1/show/import HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n4000001\r\n" +
             std::string(4096, ' '),
         "The request body is larger than 64 MiB"},
        {"POST /api/v1/presets HTTP/1.1\r\n" + head + "Content-Length: 2000000\r\n\r\n",
         "The request body is larger than 1 MiB"},
        {"PUT /api/v1/presets/order HTTP/1.1\r\n" + head + "Content-Length: 2000000\r\n\r\n",
         "The request body is larger than 1 MiB"},
        {"OPTIONS /api/v1/show/import HTTP/1.1\r\n" + head + "Content-Length: 2000000\r\n\r\n",
         "The request body is larger than 1 MiB"},
    };
    for (const Case& refused : cases) {
        const HttpResponse answer = sendRaw(port(), refused.request);
        const std::string line = refused.request.substr(0, refused.request.find('\r'));
        EXPECT_EQ(answer.status, 413) << line;
        EXPECT_EQ(answer.json()["error"], refused.error) << line;
    }
    EXPECT_EQ(listedIds(), ids);
}

TEST_F(ShowApi, AShowThatCannotBeWrittenWholeStoresNothing) {
    // The running daemon was started without a limit, so it has to be set before the restart. 128
    // KiB is plenty for an ordinary record and too little for the big one.
    fileSizeLimit_ = 128 * 1024;
    restart();
    const Json stored = create("Stored");
    const std::string storedId = stored["id"];
    Json big = showRecord(stored, 3);
    // An additional member of 204,800 bytes takes this one record past the limit of 131,072. It
    // stands last in the show, so the three before it could already have been written when it
    // fails.
    big["motion"]["boxes"][0]["notes"] = std::string(std::size_t{200} * 1024, 'n');
    const std::string failure = "Could not save " +
                                (presets() / (big["id"].get<std::string>() + ".json")).string() +
                                ": File too large; nothing of the show was stored";
    // Carries the id of the stored preset under a new name, so a replacement that was not undone
    // would show in the bytes of its file.
    Json replacing = stored;
    replacing["name"] = "Stored, from the show";
    const auto before = files();
    // Without replaceExisting the failed import must leave no new file behind; with it, the preset
    // that was already there must also keep its old content.
    for (const bool replace : {false, true}) {
        const Json show = {{"presets", {replacing, showRecord(stored, 1), showRecord(stored, 2), big}},
                           {"replaceExisting", replace}};
        const HttpResponse answer = sendJson(port(), "POST", "/api/v1/show/import", show);
        EXPECT_EQ(answer.status, 500) << answer.body;
        EXPECT_EQ(answer.json()["error"], failure);
        EXPECT_EQ(listedIds(), std::vector<std::string>{storedId});
        EXPECT_EQ(files(), before);
    }
    // The same daemon under the same limit then takes the two ordinary records: one stored preset
    // and two new ones make three.
    const HttpResponse fits = sendJson(port(), "POST", "/api/v1/show/import",
                                       Json{{"presets", {showRecord(stored, 1), showRecord(stored, 2)}}});
    EXPECT_EQ(fits.status, 200) << fits.body;
    EXPECT_EQ(listedIds().size(), 3u);
}

TEST_F(ShowApi, APresetFileThatDoesNotParseIsNeverWrittenOverByAnImport) {
    const Json stored = create("Template");
    const Json added = showRecord(stored, 1);
    const Json damaged = showRecord(stored, 2);
    ASSERT_EQ(del(port(), "/api/v1/presets/" + stored["id"].get<std::string>()).status, 204);
    // Stopped first, so that the daemon meets the damaged file while it reads the directory at its
    // next start.
    ASSERT_EQ(daemon_->stop(SIGTERM), 0);
    const fs::path damagedFile = presets() / (damaged["id"].get<std::string>() + ".json");
    // Cut off after "name": the id can still be seen, but the text is not valid JSON.
    const std::string broken = "{\"id\": \"" + damaged["id"].get<std::string>() + "\", \"name\": ";
    writeFile(damagedFile, broken);
    start();
    const Json show = {{"presets", {damaged, added}}};
    const HttpResponse kept = sendJson(port(), "POST", "/api/v1/show/import", show);
    ASSERT_EQ(kept.status, 200) << kept.body;
    // The damaged preset gets a list of its own instead of counting as skipped, and it does not
    // keep the other record of the show from being stored.
    EXPECT_EQ(kept.json(), (Json{{"added", {added["id"]}},
                                 {"replaced", Json::array()},
                                 {"skipped", Json::array()},
                                 {"damaged", {damaged["id"]}}}));
    EXPECT_EQ(readFile(damagedFile), broken);

    Json replacing = show;
    replacing["replaceExisting"] = true;
    const HttpResponse replaced = sendJson(port(), "POST", "/api/v1/show/import", replacing);
    ASSERT_EQ(replaced.status, 200) << replaced.body;
    // The first import stored the intact record, so this time it is replaced instead of added. The
    // damaged file is kept even though replacing was asked for.
    EXPECT_EQ(replaced.json(), (Json{{"added", Json::array()},
                                     {"replaced", {added["id"]}},
                                     {"skipped", Json::array()},
                                     {"damaged", {damaged["id"]}}}));
    EXPECT_EQ(readFile(damagedFile), broken);
    EXPECT_EQ(listedIds(), std::vector<std::string>{added["id"]});
}

TEST_F(ShowApi, APresetIsMovedInTheRundownByItself) {
    const std::string a = create("A")["id"];
    const std::string b = create("B")["id"];
    const std::string c = create("C")["id"];
    const std::string d = create("D")["id"];
    struct Move {
        Json body;
        std::vector<std::string> listed;
    };
    // Each move starts from the order the one before it left, so the rows can't be swapped. From
    // a, b, c, d the first gives d, a, b, c. A null "before" and a missing one both mean last
    // place, and moving c before its own neighbour d or before itself changes nothing but still
    // answers 200.
    const std::vector<Move> moves = {
        {{{"move", d}, {"before", a}}, {d, a, b, c}},
        {{{"move", d}, {"before", nullptr}}, {a, b, c, d}},
        {{{"move", a}}, {b, c, d, a}},
        {{{"move", c}, {"before", d}}, {b, c, d, a}},
        {{{"move", c}, {"before", c}}, {b, c, d, a}},
        {{{"move", a}, {"before", c}}, {b, a, c, d}},
    };
    for (const Move& move : moves) {
        const HttpResponse moved = sendJson(port(), "PUT", "/api/v1/presets/order", move.body);
        ASSERT_EQ(moved.status, 200) << move.body << ": " << moved.body;
        EXPECT_EQ(moved.json(), (Json{{"ids", move.listed}})) << "answered with the order alone";
        EXPECT_EQ(listedIds(), move.listed) << move.body;
    }
    // The order has to come back from disk, not from the memory of the daemon that made the moves.
    restart();
    EXPECT_EQ(listedIds(), (std::vector<std::string>{b, a, c, d}));

    const std::string gone = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    // The bytes are taken before the refusals, so that a refused request that still rewrote the
    // file would be noticed.
    const std::string rundown = readFile(presets() / "rundown.json");
    struct Refused {
        Json body;
        int status;
        std::string error;
    };
    // A string that names no stored preset, whatever its shape, is a 404. A wrong type, a missing
    // "move", an unknown member or a mix of both forms is a 400.
    const std::vector<Refused> refusals = {
        {{{"move", gone}, {"before", a}}, 404, "No preset has the id " + gone},
        {{{"move", a}, {"before", gone}}, 404, "No preset has the id " + gone},
        {{{"move", "../rundown"}}, 404, "No preset has the id ../rundown"},
        {{{"move", 7}}, 400, "move must be the id of the preset to move"},
        {{{"before", a}}, 400, "move must be the id of the preset to move"},
        {{{"move", a}, {"before", 1}},
         400,
         "before must be the id of the preset to put it before, or null to put it last"},
        {{{"move", a}, {"ids", {a, b, c, d}}},
         400,
         "Give either ids, the whole order, or move and before, not both"},
        {{{"move", a}, {"after", b}},
         400,
         "\"after\" is not a member of an order; give ids, or move and before"},
    };
    for (const Refused& refused : refusals) {
        const HttpResponse answer = sendJson(port(), "PUT", "/api/v1/presets/order", refused.body);
        EXPECT_EQ(answer.status, refused.status) << refused.body;
        EXPECT_EQ(answer.json()["error"], refused.error) << refused.body;
        EXPECT_EQ(readFile(presets() / "rundown.json"), rundown) << refused.body;
    }
    EXPECT_EQ(listedIds(), (std::vector<std::string>{b, a, c, d}));
}

} // namespace
} // namespace orbitcast::testing
