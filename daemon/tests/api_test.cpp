// The API of the real daemon, over HTTP, on a free port with its own data directory.
#include "testing/api_bodies.hpp"
#include "testing/boxes.hpp"
#include "testing/daemon_process.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace orbitcast::testing {
namespace {

namespace fs = std::filesystem;

// Json is an ordered type, so the keys come out in the order the daemon wrote them. Comparing the
// result with a list therefore pins the order of the members as well as their names, and a member
// too many fails as much as a missing one.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Gives each test a directory and a running daemon of its own. Members are destroyed in reverse
// order, so daemon_ goes before dir_ and the process is dealt with while its files still exist;
// keep the two declarations in this order.
class DaemonApi : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // The development origins are trusted as the page's browser tests need; a test may say otherwise.
    void start(std::map<std::string, std::string> extra = {}) {
        // try_emplace adds the setting only when the test has not given one, so a "0" or an empty
        // text passed in by a test stays as it is.
        extra.try_emplace("ORBITCAST_DEV_ORIGINS", "1");
        // No port is named here, so tests ask port() after each start instead of keeping a number
        // from before it.
        daemon_ = std::make_unique<DaemonProcess>(DaemonOptions{
            .presetDirectory = presets(),
            .settingsPath = settingsPath(),
            .extraEnvironment = std::move(extra),
            .pipeOutput = false,
        });
        // A failed ASSERT leaves only the function it stands in. From SetUp that keeps the test's
        // body from running, but a test that calls start() itself goes on with its next line.
        ASSERT_TRUE(daemon_->waitUntilListening());
    }

    // The daemon has to handle SIGTERM and exit with 0; being killed by the signal would read as
    // 128 + 15 = 143. The new process gets the default environment: settings that a test passed to
    // an earlier start() are not carried over.
    void restart() {
        ASSERT_EQ(daemon_->stop(SIGTERM), 0);
        start();
    }

    fs::path presets() const { return dir_.path() / "presets"; }
    fs::path settingsPath() const { return dir_.path() / "settings.json"; }
    std::uint16_t port() const { return daemon_->port(); }

    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    // After a refusal the caller therefore still gets the error body, and its own checks on the
    // record fail in turn.
    Json create(const std::string& name, const Json& boxes = quadBoxes()) {
        const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", presetBody(name, boxes));
        EXPECT_EQ(created.status, 201) << created.body;
        return created.json();
    }

    TempDir dir_;
    std::unique_ptr<DaemonProcess> daemon_;
};

TEST_F(DaemonApi, StatusReportsTheSimulatedSwitcher) {
    const HttpResponse status = get(port(), "/api/v1/status");
    ASSERT_EQ(status.status, 200);
    EXPECT_EQ(status.header("content-type"), "application/json");
    const Json body = status.json();
    EXPECT_EQ(body["mode"], "mock");
    EXPECT_EQ(body["connection"], "connected");
    EXPECT_FALSE(body.contains("productIdentifier"));
    // UTC with exactly three digits of milliseconds and a Z, such as 2025-05-01T10:00:00.000Z.
    // regex_match must cover the whole text, so anything before or after it fails.
    EXPECT_TRUE(std::regex_match(body["updatedAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    // The member is there with the value null and not left out: body is const, and operator[] on a
    // const Json needs the key to exist.
    EXPECT_EQ(body["recall"], nullptr) << "no recall yet";
}

TEST_F(DaemonApi, StateListsTheInputsAndStartsAsTheQuad) {
    const Json state = get(port(), "/api/v1/state").json();
    std::vector<int> ids;
    for (const Json& input : state["inputs"]) {
        ids.push_back(input["id"]);
        EXPECT_FALSE(input["shortName"].get<std::string>().empty());
        EXPECT_FALSE(input["longName"].get<std::string>().empty());
    }
    // Compared as a list, so the order of the inputs is fixed along with their ids.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 1000, 2001, 2002, 3010, 3020}));
    ASSERT_EQ(state["superSources"].size(), 1u);
    // The whole object is compared, so a member added to the state's SuperSource fails here until
    // it is listed.
    EXPECT_EQ(state["superSources"][0],
              (Json{{"id", 0}, {"boxes", quadBoxes()}, {"art", kPlainArt}, {"border", kPlainBorder}}));
}

// Takes one preset through its whole life, with a second one beside it that must survive the
// deletion of the first.
TEST_F(DaemonApi, PresetsAreCreatedListedReadUpdatedAndDeleted) {
    Json body = presetBody("Interview", quadBoxes());
    // The motion and the three grid members are optional; they are sent here so that the full set
    // of keys can be checked below.
    body["motion"] = Json{{"masterDurationMs", 1000}, {"boxes", Json::array()}};
    body["widescreenGridSubdivisions"] = 16;
    body["squareGridSubdivisions"] = 8;
    body["squareGrid"] = true;
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", body);
    ASSERT_EQ(created.status, 201) << created.body;
    const Json record = created.json();
    // The exact members of a full record in their order. A client that gets a new member, or the
    // same ones in another order, shows up here.
    EXPECT_EQ(keysOf(record),
              (std::vector<std::string>{"schemaVersion", "id", "name", "createdAt", "updatedAt", "source",
                                        "widescreenGridSubdivisions", "squareGridSubdivisions", "squareGrid",
                                        "superSource", "motion"}));
    EXPECT_EQ(record["schemaVersion"], 1);
    EXPECT_EQ(record["name"], "Interview");
    EXPECT_EQ(record["source"]["mode"], "mock");
    EXPECT_EQ(record["superSource"], layoutJson(quadBoxes()));
    EXPECT_EQ(record["motion"], body["motion"]);
    const std::string id = record["id"];
    // A version 4 UUID in lower case: the third group starts with 4 and the fourth with 8, 9, a or
    // b.
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).json(), record);

    const Json second = create("Wide shot");
    const Json list = get(port(), "/api/v1/presets").json();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["id"], second["id"]) << "a new preset goes to the end of the rundown";
    // A row of the list is a summary: it carries the boxes themselves but no updatedAt,
    // schemaVersion or superSource. Art, border and superSourceId join it only for presets that
    // have them, as later tests show.
    EXPECT_EQ(keysOf(list[1]), (std::vector<std::string>{"id", "name", "createdAt", "source", "boxes"}));
    EXPECT_EQ(list[1]["boxes"], quadBoxes());

    // The body of this PUT has neither motion nor grid members. The id and createdAt come from the
    // stored record, the content entirely from the request, so the motion stored above has to be
    // gone.
    const HttpResponse updated =
        sendJson(port(), "PUT", "/api/v1/presets/" + id, presetBody("Interview, wide", quadBoxes()));
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(updated.json()["name"], "Interview, wide");
    EXPECT_EQ(updated.json()["createdAt"], record["createdAt"]);
    EXPECT_FALSE(updated.json().contains("motion")) << "an update replaces the content";

    const HttpResponse deleted = del(port(), "/api/v1/presets/" + id);
    EXPECT_EQ(deleted.status, 204);
    EXPECT_TRUE(deleted.body.empty());
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).status, 404);
    // Deleting twice is answered with 404, not with a second 204, so a client can tell that there
    // was nothing to delete.
    EXPECT_EQ(del(port(), "/api/v1/presets/" + id).status, 404);
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 1u);
    // The file has to leave the directory too, since a later start reads the presets from there.
    EXPECT_FALSE(fs::exists(presets() / (id + ".json")));
}

TEST_F(DaemonApi, APresetFileIsOneLineAtMostTwiceTheSizeOfItsRequest) {
    // Members of a motion plan that the daemon does not know are kept; this one nests 62 arrays deep, so
    // an indented file would hold about 130 bytes for each of its 2 bytes "0,".
    std::string deep = std::string(62, '[') + "0";
    // The first 0 is already in the text, so the loop from 1 adds 19999 more: 62 + 1 + 2 * 19999 +
    // 62 = 40123 bytes in all. Indented at about 130 bytes an element, the same array would take
    // some 2.6 million.
    for (int i = 1; i < 20000; ++i) {
        deep += ",0";
    }
    deep += std::string(62, ']');
    Json body = presetBody("Deep", quadBoxes());
    body["motion"] = Json{{"masterDurationMs", 0}, {"boxes", Json::array()}, {"notes", Json::parse(deep)}};
    const std::string text = body.dump();

    const HttpResponse created = sendBody(port(), "POST", "/api/v1/presets", text);
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.json()["id"];
    const fs::path file = presets() / (id + ".json");
    // The same text goes through PUT as well, because creating and updating each write the file
    // and both have to keep to the limit.
    const HttpResponse updated = sendBody(port(), "PUT", "/api/v1/presets/" + id, text);
    ASSERT_EQ(updated.status, 200) << updated.body;
    for (const HttpResponse& answer : {created, updated}) {
        EXPECT_EQ(answer.json()["motion"], body["motion"]);
    }
    const std::string stored = readFile(file);
    // The stored record also holds the id, the times and the source, which the request lacks. The
    // factor of two leaves room for these but none for indentation.
    EXPECT_LE(stored.size(), 2 * text.size());
    // The first newline must be the last byte, which rules out any line break inside the record.
    EXPECT_EQ(stored.find('\n'), stored.size() - 1) << "one line and a newline";
    // The file holds the same record that the API answers, with the members in the same order.
    EXPECT_EQ(Json::parse(stored), updated.json());
    EXPECT_EQ(keysOf(Json::parse(stored)), keysOf(updated.json()));
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).json(), updated.json());
    // Members of the motion that the daemon does not know must not get in the way of a recall
    // either.
    EXPECT_EQ(send(port(), {.method = "POST", .target = "/api/v1/presets/" + id + "/recall"}).status, 200);
}

TEST_F(DaemonApi, TheDevelopmentOriginsAreTrustedOnlyWhenAskedFor) {
    // Set to 0 and set to empty both have to count as off; only being set at all is not enough.
    // SetUp has started a daemon that trusts these origins, so each round stops the running one
    // first.
    for (const std::string setting : {"0", ""}) {
        ASSERT_EQ(daemon_->stop(SIGTERM), 0);
        start({{"ORBITCAST_DEV_ORIGINS", setting}});
        for (const std::string origin : {"http://localhost:5173", "http://127.0.0.1:5173"}) {
            // OPTIONS is what a browser sends ahead of some requests to ask for permission. It is
            // refused like the GET, and neither answer carries the header that would let a page
            // read it.
            for (const std::string method : {"GET", "OPTIONS"}) {
                const HttpResponse refused = send(
                    port(), {.method = method, .target = "/api/v1/status", .headers = {{"Origin", origin}}});
                EXPECT_EQ(refused.status, 403) << setting << " " << origin << " " << method;
                EXPECT_FALSE(refused.hasHeader("access-control-allow-origin")) << origin;
                EXPECT_EQ(refused.json()["error"], "Requests from the origin " + origin + " are not allowed");
            }
        }
        // The application's own origin does not depend on the setting: it is accepted in both
        // rounds and named back in the answer.
        const HttpResponse application =
            send(port(), {.target = "/api/v1/status", .headers = {{"Origin", "orbitcast://localhost"}}});
        EXPECT_EQ(application.status, 200) << setting;
        EXPECT_EQ(application.header("access-control-allow-origin"), "orbitcast://localhost");
    }
}

TEST_F(DaemonApi, CaptureStoresTheSwitcherAndVerifiedPresetsFollowIt) {
    // Differs from the quad that the simulated switcher shows at the start, with only box 0
    // enabled, so it must not appear among the verified presets until it is recalled.
    const Json other =
        create("Other", Json::array({boxJson(0, true, 5, 0, 0, 1000), boxJson(1, false, 2, 0, 0, 400),
                                     boxJson(2, false, 3, 0, 0, 400), boxJson(3, false, 4, 0, 0, 400)}));
    const HttpResponse captured =
        sendBody(port(), "POST", "/api/v1/presets/capture",
                 R"({"name": "Quad", "widescreenGridSubdivisions": 12, "squareGrid": false})");
    ASSERT_EQ(captured.status, 201) << captured.body;
    const Json record = captured.json();
    EXPECT_EQ(record["name"], "Quad");
    // The request names no art or border, yet the capture takes both from the switcher. layoutJson
    // gives the boxes alone, so the two are added to what is expected.
    Json whole = layoutJson(quadBoxes());
    whole["art"] = kPlainArt;
    whole["border"] = kPlainBorder;
    EXPECT_EQ(record["superSource"], whole) << "the art and the border are captured too";
    EXPECT_EQ(record["widescreenGridSubdivisions"], 12);
    EXPECT_EQ(record["squareGrid"], false);
    // The request leaves this member out, and the record leaves it out too instead of filling in a
    // default.
    EXPECT_FALSE(record.contains("squareGridSubdivisions"));
    EXPECT_EQ(record["source"]["mode"], "mock");
    // Quad was taken from the switcher a moment ago and so matches it. Other is stored as well but
    // shows different boxes, so one id is expected.
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json(),
              (Json{{"verifiedPresetIds", Json::array({record["id"]})}}));

    EXPECT_EQ(sendBody(port(), "POST", "/api/v1/presets/capture", R"({"name": 3})").json()["error"],
              "name must be text");
    EXPECT_EQ(sendBody(port(), "POST", "/api/v1/presets/capture", R"({"name": "x", "squareGrid": 1})").status,
              400);
    // Naming SuperSource 0 gives the same result as naming none.
    const HttpResponse named =
        sendBody(port(), "POST", "/api/v1/presets/capture", R"({"name": "Zero", "superSourceId": 0})");
    ASSERT_EQ(named.status, 201);
    EXPECT_EQ(named.json()["superSource"], whole);
    const HttpResponse elsewhere =
        sendBody(port(), "POST", "/api/v1/presets/capture", R"({"name": "One", "superSourceId": 1})");
    // 409 and not 400: the request is well formed, but the connected switcher has no such
    // SuperSource. The text "1" further down is refused for its type, before it matters what the
    // switcher has.
    EXPECT_EQ(elsewhere.status, 409);
    EXPECT_EQ(elsewhere.json()["error"], "The switcher has no SuperSource 1; it has SuperSource 0 only");
    EXPECT_EQ(sendBody(port(), "POST", "/api/v1/presets/capture", R"({"name": "x", "superSourceId": "1"})")
                  .json()["error"],
              "superSourceId must be a whole number");
    ASSERT_EQ(del(port(), "/api/v1/presets/" + named.json()["id"].get<std::string>()).status, 204);

    // Recall the other preset at once; the verified set follows the switcher.
    Json recall{{"presetId", other["id"]},
                {"live", false},
                {"superSource", other["superSource"]},
                {"motion", Json{{"masterDurationMs", 0}, {"boxes", Json::array()}}}};
    ASSERT_EQ(sendJson(port(), "POST", "/api/v1/recalls", recall).status, 200);
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json(),
              (Json{{"verifiedPresetIds", Json::array({other["id"]})}}));
}

TEST_F(DaemonApi, RecallPlansEachBoxAndAnimatesTheSwitcher) {
    // From the quad: box 0 stays, box 1 moves, boxes 2 and 3 leave; then box 3 enters again.
    Json boxes = quadBoxes();
    // Box 1 goes from x 800 to x 0 in 400 ms, which leaves time to catch it on its way.
    boxes[1]["x"] = 0;
    boxes[2]["enabled"] = false;
    boxes[3]["enabled"] = false;
    // A recall need not belong to a preset. With a null presetId the answer and the status report
    // null as well.
    Json recall{{"presetId", nullptr},
                {"live", false},
                {"superSource", layoutJson(boxes)},
                {"motion", Json{{"masterDurationMs", 400}, {"boxes", Json::array()}}}};
    const HttpResponse answer = sendJson(port(), "POST", "/api/v1/recalls", recall);
    ASSERT_EQ(answer.status, 200) << answer.body;
    const Json result = answer.json();
    EXPECT_EQ(keysOf(result), (std::vector<std::string>{"live", "presetId", "plan", "warnings"}));
    EXPECT_EQ(result["warnings"], Json::array()) << "the simulated switcher shows all of it";
    EXPECT_EQ(result["live"], false);
    EXPECT_EQ(result["presetId"], nullptr);
    EXPECT_EQ(result["plan"]["masterDurationMs"], 400);
    std::vector<std::string> actions;
    for (const Json& action : result["plan"]["actions"]) {
        EXPECT_EQ(keysOf(action), (std::vector<std::string>{"box", "action", "from", "to"}));
        actions.push_back(action["action"]);
    }
    // One action for each box in the order of the boxes, including those that do nothing. A box
    // that is switched off is an exit, not a move.
    EXPECT_EQ(actions, (std::vector<std::string>{"unchanged", "move", "exit", "exit"}));
    EXPECT_EQ(result["plan"]["actions"][1]["from"], quadBoxes()[1]);
    EXPECT_EQ(result["plan"]["actions"][1]["to"], boxes[1]);

    // Read right after the answer, while the 400 ms are still running: the POST answers when the
    // recall starts, not when it ends. A much shorter duration would make this check a race.
    const Json running = get(port(), "/api/v1/status").json()["recall"];
    EXPECT_EQ(running["state"], "running");
    EXPECT_EQ(running["presetId"], nullptr);
    EXPECT_EQ(running["finishedAt"], nullptr);
    // Every state seen while it runs: box 1 on its way, box 0 where it stays.
    std::vector<Json> seen;
    ASSERT_TRUE(eventually([&] {
        // The state is read before the status, so seen has at least one entry and the last one may
        // date from just before the end. The final boxes are therefore read again below, not taken
        // from seen.
        seen.push_back(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"]);
        return get(port(), "/api/v1/status").json()["recall"]["state"] == "completed";
    }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const Json& midway) {
        return midway[1]["x"].get<int>() > 0 && midway[1]["x"].get<int>() < 800;
    })) << "box 1 was never seen between its two places";
    // An unchanged box must hold still for the whole transition, not merely be back in place at
    // its end.
    for (const Json& midway : seen) {
        EXPECT_EQ(midway[0], boxes[0]);
    }
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], boxes);
    const Json completed = get(port(), "/api/v1/status").json()["recall"];
    EXPECT_EQ(completed["state"], "completed");
    // The same startedAt shows that this is the recall begun above and not another one.
    EXPECT_EQ(completed["startedAt"], running["startedAt"]);
    EXPECT_TRUE(completed["finishedAt"].is_string());
    EXPECT_EQ(completed["error"], nullptr);

    // A border on a box, which the simulated switcher does not draw: left out, and said so.
    boxes[3]["enabled"] = true;
    boxes[3]["border"] = Json::parse(R"({"enabled": true, "outerVertical": 500, "outerHorizontal": 500,
        "innerLeft": 0, "innerRight": 0, "innerTop": 0, "innerBottom": 0, "hue": 0, "saturation": 0,
        "luma": 1000})");
    recall["superSource"] = layoutJson(boxes);
    const Json second = sendJson(port(), "POST", "/api/v1/recalls", recall).json();
    EXPECT_EQ(second["plan"]["actions"][3]["action"], "enter");
    EXPECT_EQ(second["plan"]["actions"][2]["action"], "unchanged");
    const Json warnings =
        Json::array({"This switcher has no border on each box: the boxes' borders are not shown"});
    EXPECT_EQ(second["warnings"], warnings);
    // The warnings stay with the recall in the status, so a client that did not send it can read
    // them too.
    EXPECT_EQ(get(port(), "/api/v1/status").json()["recall"]["warnings"], warnings);
}

TEST_F(DaemonApi, PresetsAreRecalledByIdWithThePlanOfAFullRecall) {
    Json moved = quadBoxes();
    moved[0]["x"] = -300;
    moved[1]["enabled"] = false;
    // Box 0 has timing of its own, 100 ms of delay and 200 ms of movement, which ends at 300 of
    // the 600 ms. A recall by id that ignored the stored motion would answer with another plan
    // than the full recall below.
    const Json motion{
        {"masterDurationMs", 600},
        {"boxes", Json::array({Json{
                      {"live", moved[0]}, {"delayMs", 100}, {"durationMs", 200}, {"easing", "linear"}}})}};
    Json withMotion = presetBody("With motion", moved);
    withMotion["motion"] = motion;
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", withMotion);
    ASSERT_EQ(created.status, 201) << created.body;
    // One preset with a motion and one without, as a recall by id has to give the same plan as a
    // full recall in both cases.
    const std::vector<Json> presets = {created.json(), create("Without motion", moved)};
    // Leaves out presetId and takes no time, so the next recall starts from a switcher at rest.
    const Json quadRecall{{"live", false},
                          {"superSource", layoutJson(quadBoxes())},
                          {"motion", Json{{"masterDurationMs", 0}, {"boxes", Json::array()}}}};

    for (const Json& preset : presets) {
        const std::string id = preset["id"];
        // Each recall starts from the quad, whatever the one before left playing.
        ASSERT_EQ(sendJson(port(), "POST", "/api/v1/recalls", quadRecall).status, 200);
        // A bare POST, as a button panel sends it: no body, no content type.
        const HttpResponse byId =
            send(port(), HttpRequest{.method = "POST", .target = "/api/v1/presets/" + id + "/recall"});
        ASSERT_EQ(byId.status, 200) << byId.body;
        EXPECT_EQ(byId.json()["live"], false);
        EXPECT_EQ(byId.json()["presetId"], id);

        ASSERT_EQ(sendJson(port(), "POST", "/api/v1/recalls", quadRecall).status, 200);
        // Spells out what the daemon has to work out for itself when it gets only the id. The
        // motion is added only when the record has one, so that for the second preset both ways
        // fall back to the same default.
        Json full{{"presetId", id}, {"live", false}, {"superSource", preset["superSource"]}};
        if (preset.contains("motion")) {
            full["motion"] = preset["motion"];
        }
        const HttpResponse fullAnswer = sendJson(port(), "POST", "/api/v1/recalls", full);
        ASSERT_EQ(fullAnswer.status, 200) << fullAnswer.body;
        // The whole answers are compared, including the from of each action. That works only
        // because both recalls started from the quad.
        EXPECT_EQ(byId.json(), fullAnswer.json()) << preset["name"];

        ASSERT_EQ(sendJson(port(), "POST", "/api/v1/recalls", quadRecall).status, 200);
        // A body that says live false means the same as no body.
        const HttpResponse explicitMock =
            sendJson(port(), "POST", "/api/v1/presets/" + id + "/recall", Json{{"live", false}});
        EXPECT_EQ(explicitMock.status, 200) << explicitMock.body;
        EXPECT_EQ(explicitMock.json(), fullAnswer.json());
    }
    EXPECT_EQ(presets[0]["motion"], motion);
}

// A file as an earlier daemon's show import stored it: a value no switcher shows, or a transition of 10^15
// ms.
std::string storedFile(const std::string& id, const Json& boxes, double masterDurationMs) {
    return R"({"schemaVersion":1,"id":")" + id +
           R"(","name":"Stored","createdAt":"2025-05-01T10:00:00.000Z","updatedAt":"2025-05-01T10:00:00.000Z",)"
           R"("source":{"mode":"mock","productIdentifier":"Simulated switcher","apiVersion":"v1"},)"
           R"("widescreenGridSubdivisions":100000,"superSource":)" +
           layoutJson(boxes).dump() + R"(,"motion":{"masterDurationMs":)" + Json(masterDurationMs).dump() +
           R"(,"boxes":[]}})";
}

TEST_F(DaemonApi, AStoredPresetBeyondTheSwitchersRangesIsListedAndOpenedButNotRecalled) {
    ASSERT_EQ(daemon_->stop(SIGTERM), 0);
    // Three values are out of range, but the error expected below names only the first one found,
    // x of box 0. That x of 99999 lies beyond the limit of 4800.
    Json far = quadBoxes();
    far[0]["x"] = 99999;
    far[1]["size"] = 5000;
    far[3]["source"] = 70000;
    struct Case {
        std::string id;
        std::string file;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d",
         storedFile("1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d", far, 1000),
         "superSource.boxes[0].x must be from -4800 to 4800"},
        {"2a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d",
         storedFile("2a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d", quadBoxes(), 1e15),
         "motion.masterDurationMs must be from 0 to 60000"},
    };
    // Written while no daemon runs, so that the next start finds the files as an existing
    // directory.
    for (const Case& test : cases) {
        writeFile(presets() / (test.id + ".json"), test.file);
    }
    start();
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), cases.size());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.id);
        // The record is answered with its values as stored, neither clamped nor dropped, so a user
        // can still open it and correct it.
        EXPECT_EQ(get(port(), "/api/v1/presets/" + test.id).json(), Json::parse(test.file));
        const HttpResponse recalled =
            send(port(), HttpRequest{.method = "POST", .target = "/api/v1/presets/" + test.id + "/recall"});
        // 409 because the request itself is in order and it is the stored preset that cannot be
        // shown. The error names the preset and the member that is out of range.
        EXPECT_EQ(recalled.status, 409);
        EXPECT_EQ(recalled.json()["error"], "The preset " + test.id + " cannot be recalled: " + test.error);
        // Compared as text: a refused recall must not rewrite the file in a corrected form.
        EXPECT_EQ(readFile(presets() / (test.id + ".json")), test.file);
    }
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], quadBoxes());
    EXPECT_EQ(get(port(), "/api/v1/status").json()["recall"], nullptr) << "no recall was started";
}

TEST_F(DaemonApi, TheSwitcherIsComparedWithTheStoredValuesNeverClampedOnes) {
    Json high = quadBoxes();
    high[0]["y"] = 3000;
    // Goes in through the API, so it has to happen before the daemon is stopped for the file that
    // is written by hand.
    const Json at3000 = create("y 3000", high);
    // An earlier daemon's import stored y 3500, which no switcher shows.
    ASSERT_EQ(daemon_->stop(SIGTERM), 0);
    const std::string beyondId = "3a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";
    Json beyond = quadBoxes();
    beyond[0]["y"] = 3500;
    writeFile(presets() / (beyondId + ".json"), storedFile(beyondId, beyond, 0));
    start();
    // Asks the daemon anew on each call, since the set changes with the switcher.
    auto verified = [&] { return get(port(), "/api/v1/companion/status").json()["verifiedPresetIds"]; };

    Json top = quadBoxes();
    // The switcher is put at 3400, between the two presets. Were the stored 3500 compared after
    // being clamped to 3400, its preset would count as shown; compared as stored, neither 3000 nor
    // 3500 matches.
    top[0]["y"] = 3400;
    const HttpResponse toTop =
        sendJson(port(), "POST", "/api/v1/recalls",
                 Json{{"superSource", layoutJson(top)},
                      {"motion", Json{{"masterDurationMs", 0}, {"boxes", Json::array()}}}});
    ASSERT_EQ(toTop.status, 200) << toTop.body;
    EXPECT_EQ(toTop.json()["plan"]["actions"][0]["to"]["y"], 3400);
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], top);
    EXPECT_EQ(verified(), Json::array()) << "neither y 3000 nor y 3500 is shown";

    const HttpResponse recalled =
        send(port(), HttpRequest{.method = "POST",
                                 .target = "/api/v1/presets/" + at3000["id"].get<std::string>() + "/recall"});
    ASSERT_EQ(recalled.status, 200) << recalled.body;
    EXPECT_EQ(recalled.json()["plan"]["actions"][0]["to"]["y"], 3000);
    // This preset has no motion, so the transition takes the daemon's default time and the test
    // waits for the boxes to arrive. The status is waited for separately, before the verified set
    // is read.
    EXPECT_TRUE(eventually([&] {
        return get(port(), "/api/v1/state").json()["superSources"][0]["boxes"] == high;
    })) << get(port(), "/api/v1/state").body;
    EXPECT_TRUE(
        eventually([&] { return get(port(), "/api/v1/status").json()["recall"]["state"] == "completed"; }));
    EXPECT_EQ(verified(), Json::array({at3000["id"]}));
}

TEST_F(DaemonApi, ArtAndBordersAreStoredAndAnsweredAsGiven) {
    Json body = presetBody("Framed", quadBoxes());
    body["superSource"]["art"] = Json::parse(R"({"fillSource": 3010, "cutSource": 3020,
        "placement": "foreground", "preMultiplied": false, "clip": 0, "gain": 1000, "invertKey": true})");
    body["superSource"]["border"] = Json::parse(R"({"enabled": true, "bevel": "in-out", "outerWidth": 1600,
        "innerWidth": 0, "outerSoftness": 100, "innerSoftness": 0, "bevelSoftness": 7, "bevelPosition": 100,
        "hue": 3599, "saturation": 1000, "luma": 0, "lightSourceDirection": 0, "lightSourceAltitude": 10})");
    // Only box 1 gets a border. The comparison of the whole superSource below then also shows that
    // the other boxes are not given one.
    body["superSource"]["boxes"][1]["border"] = boxBorderJson(true, 1600, 3599);
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", body);
    ASSERT_EQ(created.status, 201) << created.body;
    const Json record = created.json();
    EXPECT_EQ(record["superSource"], body["superSource"]);
    const std::string id = record["id"];
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).json(), record);
    // The list row has them too, to tell which of them a switcher cannot show.
    const Json listed = get(port(), "/api/v1/presets").json()[0];
    // The boxes in the list include the border of box 1, so a row is enough to tell what a preset
    // asks for.
    EXPECT_EQ(listed["boxes"], body["superSource"]["boxes"]);
    EXPECT_EQ(listed["art"], body["superSource"]["art"]);
    EXPECT_EQ(listed["border"], body["superSource"]["border"]);

    // null reads as left out; an update without them drops them.
    body["superSource"]["art"] = nullptr;
    const Json updated = sendJson(port(), "PUT", "/api/v1/presets/" + id, body).json();
    EXPECT_FALSE(updated["superSource"].contains("art"));
    EXPECT_EQ(updated["superSource"]["border"], record["superSource"]["border"]);
    EXPECT_FALSE(get(port(), "/api/v1/presets").json()[0].contains("art"));

    // The list names the SuperSource of a preset that is not for SuperSource 0.
    EXPECT_FALSE(get(port(), "/api/v1/presets").json()[0].contains("superSourceId"));
    // Storing a preset for SuperSource 1 works although the simulated switcher has only
    // SuperSource 0; what the switcher has is no condition for an update. The list then names the
    // 1, while a preset for 0 carries no superSourceId.
    body["superSource"]["id"] = 1;
    ASSERT_EQ(sendJson(port(), "PUT", "/api/v1/presets/" + id, body).status, 200);
    EXPECT_EQ(get(port(), "/api/v1/presets").json()[0]["superSourceId"], 1);
}

TEST_F(DaemonApi, AnOlderPresetFileReadsAndRecallsAsBefore) {
    // A file as the daemon wrote it before layouts held art and borders, with a box that moves.
    ASSERT_EQ(daemon_->stop(SIGTERM), 0);
    const std::string id = "5d0c8a4e-2f1b-4c3d-9e8f-0a1b2c3d4e5f";
    Json boxes = quadBoxes();
    boxes[0]["x"] = -1000;
    // Without art, border or grid members. The duration of 0 lets the state be checked right after
    // the recall.
    const std::string file =
        R"({"schemaVersion":1,"id":")" + id +
        R"(","name":"Old","createdAt":"2024-05-01T10:00:00.000Z","updatedAt":"2024-05-01T10:00:00.000Z",)"
        R"("source":{"mode":"mock","productIdentifier":"Simulated switcher","apiVersion":"v1"},)"
        R"("superSource":)" +
        layoutJson(boxes).dump() + R"(,"motion":{"masterDurationMs":0,"boxes":[]}})";
    writeFile(presets() / (id + ".json"), file);
    start();
    // The record comes back as the file has it, with no defaults added for the members it lacks.
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).json(), Json::parse(file));
    const HttpResponse recalled =
        send(port(), HttpRequest{.method = "POST", .target = "/api/v1/presets/" + id + "/recall"});
    ASSERT_EQ(recalled.status, 200) << recalled.body;
    EXPECT_EQ(recalled.json()["plan"]["actions"][0]["action"], "move");
    EXPECT_EQ(recalled.json()["plan"]["actions"][0]["to"], boxes[0]);
    const Json shown = get(port(), "/api/v1/state").json()["superSources"][0];
    EXPECT_EQ(shown["boxes"], boxes);
    EXPECT_EQ(shown["art"], kPlainArt) << "a layout without art leaves it as it is";
    EXPECT_EQ(shown["border"], kPlainBorder);
    // A layout that has no art or border is compared by its boxes alone, so the preset counts as
    // shown whatever the switcher's art and border are.
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json()["verifiedPresetIds"], Json::array({id}));
    // Neither reading nor recalling brings the file into a newer form.
    EXPECT_EQ(readFile(presets() / (id + ".json")), file);
}

TEST_F(DaemonApi, RecallsMoveTheArtAndTheBorderAndLiveMarksCompareThem) {
    Json art = kPlainArt;
    // The clip goes from 500 to 900, the outer width from 50 to 850 and the hue from 0 to 3500,
    // while fill source, placement and enabled can only switch over. The checks on the way rest on
    // these starting values in kPlainArt and kPlainBorder.
    art["fillSource"] = 5;
    art["clip"] = 900;
    art["placement"] = "foreground";
    Json border = kPlainBorder;
    border["enabled"] = true;
    border["hue"] = 3500;
    border["outerWidth"] = 850;
    Json layout = layoutJson(quadBoxes());
    layout["art"] = art;
    layout["border"] = border;
    Json body = presetBody("Framed", quadBoxes());
    body["superSource"] = layout;
    const std::string framed = sendJson(port(), "POST", "/api/v1/presets", body).json()["id"];
    const std::string bare = create("Boxes only")["id"];
    auto verified = [&] { return get(port(), "/api/v1/companion/status").json()["verifiedPresetIds"]; };
    // The second preset asks for boxes only and matches the quad from the start.
    EXPECT_EQ(verified(), Json::array({bare})) << "the framed preset's art and border are not shown yet";

    // From hue 0 to 3500 the shorter way is down through 3599; the numbers move, switches wait for the
    // midpoint.
    const Json recall{{"live", false},
                      {"superSource", layout},
                      {"motion", Json{{"masterDurationMs", 1200}, {"boxes", Json::array()}}}};
    ASSERT_EQ(sendJson(port(), "POST", "/api/v1/recalls", recall).status, 200);
    auto completed = [&] { return get(port(), "/api/v1/status").json()["recall"]["state"] == "completed"; };
    // Whole states are kept, so that art and border can be compared within one and the same
    // moment.
    std::vector<Json> seen;
    ASSERT_TRUE(eventually([&] {
        seen.push_back(get(port(), "/api/v1/state").json()["superSources"][0]);
        return completed();
    }));
    // Before the midpoint (the clip less than halfway from 500 to 900) the numbers are on their way and the
    // switches (fill, placement, enabled) not yet thrown.
    const auto early = std::find_if(seen.begin(), seen.end(), [](const Json& state) {
        // Above 500 the transition has begun, and below 700, the middle of 500 and 900, the
        // midpoint has not been reached. A state in this range must show moved numbers and the old
        // switches together.
        return state["art"]["clip"].get<int>() > 500 && state["art"]["clip"].get<int>() < 700;
    });
    ASSERT_NE(early, seen.end()) << "the clip was never seen in the first half of its way";
    EXPECT_EQ((*early)["art"]["fillSource"], 1);
    EXPECT_EQ((*early)["art"]["placement"], "background");
    EXPECT_EQ((*early)["border"]["enabled"], false);
    EXPECT_GT((*early)["border"]["outerWidth"].get<int>(), 50);
    // The hue goes the shorter way, down through 3599: never through the numbers between 0 and 3500.
    for (const Json& state : seen) {
        // The hue runs in a circle of 3600 steps: upwards from 0 to 3500 is 3500 steps, downwards
        // through 3599 only 100. So 0 and the values from 3500 to 3599 may be seen, and a 1750
        // would mean the long way round.
        const int hue = state["border"]["hue"];
        EXPECT_TRUE(hue == 0 || hue >= 3500) << state["border"];
    }
    // The loop above would also pass if the hue jumped from 0 to 3500 in one go; this asks for at
    // least one value between the two.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Json& state) {
        return state["border"]["hue"].get<int>() > 3500;
    })) << "the hue was never seen on its way";
    const Json done = get(port(), "/api/v1/state").json()["superSources"][0];
    EXPECT_EQ(done["art"], art);
    EXPECT_EQ(done["border"], border);
    EXPECT_EQ(get(port(), "/api/v1/status").json()["recall"]["state"], "completed");
    EXPECT_EQ(verified(), Json::array({framed, bare}))
        << "the boxes-only preset takes any art and border; in the rundown's order";

    // A recall of the boxes alone leaves art and border where they are.
    ASSERT_EQ(
        send(port(), HttpRequest{.method = "POST", .target = "/api/v1/presets/" + bare + "/recall"}).status,
        200);
    ASSERT_TRUE(eventually([&] {
        // Both members are taken from one answer. The presetId has to be checked too, because the
        // framed recall is already completed and its state alone would end the wait too soon.
        const Json recall = get(port(), "/api/v1/status").json()["recall"];
        return recall["presetId"] == bare && recall["state"] == "completed";
    }));
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["art"], art);
    // Now the stored preset changes and not the switcher. A single different number in the art
    // takes the preset out of the verified set, while the one with boxes only stays.
    art["gain"] = 100;
    layout["art"] = art;
    body["superSource"] = layout;
    ASSERT_EQ(sendJson(port(), "PUT", "/api/v1/presets/" + framed, body).status, 200);
    EXPECT_EQ(verified(), Json::array({bare})) << "a different gain is a different SuperSource";
}

TEST_F(DaemonApi, ThePresetsRevisionChangesWithEveryChangeToThePresets) {
    auto revision = [&] {
        return get(port(), "/api/v1/status").json()["presetsRevision"].get<std::string>();
    };
    std::set<std::string> seen{revision()};
    // insert says whether the revision is new to the set, so a change must give a revision never
    // seen in this test, not just one that differs from the last. When it returns false the set
    // stays as it was.
    auto changed = [&] { return seen.insert(revision()).second; };
    EXPECT_FALSE(changed()) << "reading changes nothing";

    const Json record = create("First");
    EXPECT_TRUE(changed()) << "created";
    const std::string id = record["id"];
    ASSERT_EQ(sendJson(port(), "PUT", "/api/v1/presets/" + id, presetBody("Renamed", quadBoxes())).status,
              200);
    EXPECT_TRUE(changed()) << "updated";
    ASSERT_EQ(sendJson(port(), "POST", "/api/v1/presets/capture", Json{{"name", "Captured"}}).status, 201);
    EXPECT_TRUE(changed()) << "captured";
    ASSERT_EQ(get(port(), "/api/v1/presets").status, 200);
    // A name that is no text is refused with 400, so nothing has been stored and the revision must
    // stay.
    ASSERT_EQ(sendJson(port(), "PUT", "/api/v1/presets/" + id, Json{{"name", 4}}).status, 400);
    EXPECT_FALSE(changed()) << "a listing or a refused change is no change";
    ASSERT_EQ(del(port(), "/api/v1/presets/" + id).status, 204);
    EXPECT_TRUE(changed()) << "deleted";
    // The files are the same as before, but the new process cannot know that, so its revision must
    // not repeat an old one.
    restart();
    EXPECT_TRUE(changed()) << "another daemon may have changed the files";
}

TEST_F(DaemonApi, PresetsAndSettingsOutliveARestart) {
    const Json record = create("Kept");
    ASSERT_EQ(sendBody(port(), "PUT", "/api/v1/settings", R"({"frameRateHz": 25})").status, 200);
    restart();
    // The whole record is compared, so the times must survive the restart unchanged as well.
    EXPECT_EQ(get(port(), "/api/v1/presets/" + record["id"].get<std::string>()).json(), record);
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 1u);
    EXPECT_EQ(get(port(), "/api/v1/settings").json()["frameRateHz"], 25);
}

// The ids in the order of the rundown, as the list answers them.
std::vector<std::string> listedIds(std::uint16_t port) {
    std::vector<std::string> ids;
    for (const Json& summary : get(port, "/api/v1/presets").json()) {
        ids.push_back(summary["id"]);
    }
    return ids;
}

TEST_F(DaemonApi, TheRundownIsSetWholeAndOutlivesARestart) {
    const std::string a = create("A")["id"];
    const std::string b = create("B")["id"];
    const std::string c = create("C")["id"];
    ASSERT_EQ(listedIds(port()), (std::vector<std::string>{a, b, c}));

    // The request names every preset exactly once, here with the last one moved to the front.
    const HttpResponse ordered = sendJson(port(), "PUT", "/api/v1/presets/order", Json{{"ids", {c, a, b}}});
    ASSERT_EQ(ordered.status, 200) << ordered.body;
    EXPECT_EQ(ordered.json()[0]["name"], "C") << "answered with the new listing";
    restart();
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{c, a, b}));
    // A new preset goes behind the order that was set, and a deleted one drops out without
    // disturbing the others.
    const std::string d = create("D")["id"];
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{c, a, b, d}));
    ASSERT_EQ(del(port(), "/api/v1/presets/" + a).status, 204);
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{c, b, d}));
}

TEST_F(DaemonApi, AShowImportAddsWhatIsMissingAndReplacesOnlyWhenAsked) {
    const Json a = create("A");
    const Json b = create("B");
    const std::string aId = a["id"];
    const std::string bId = b["id"];
    // Read before the deletion, to compare with the file that the import writes.
    const std::string aFile = readFile(presets() / (aId + ".json"));
    ASSERT_EQ(del(port(), "/api/v1/presets/" + aId).status, 204);
    // Same id as the stored B but another name, so it can be seen whether the import kept or
    // replaced it.
    Json renamedB = b;
    renamedB["name"] = "B from the show";
    const Json show = Json{{"presets", {a, renamedB}}, {"order", {bId, aId}}};

    const HttpResponse merged = sendJson(port(), "POST", "/api/v1/show/import", show);
    ASSERT_EQ(merged.status, 200) << merged.body;
    // A is missing and gets added; B exists and is skipped although its content differs.
    // Json::array() spells out the empty lists, which empty braces would not.
    EXPECT_EQ(
        merged.json(),
        (Json{
            {"added", {aId}}, {"replaced", Json::array()}, {"skipped", {bId}}, {"damaged", Json::array()}}));
    EXPECT_EQ(readFile(presets() / (aId + ".json")), aFile) << "stored as it was";
    // Only B was left in the rundown, so A goes behind it.
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{bId, aId})) << "added at the end";
    EXPECT_EQ(get(port(), "/api/v1/presets/" + bId).json()["name"], "B");

    Json replacing = show;
    replacing["replaceExisting"] = true;
    const HttpResponse replaced = sendJson(port(), "POST", "/api/v1/show/import", replacing);
    ASSERT_EQ(replaced.status, 200) << replaced.body;
    // Both exist by now. They are reported in the order of the show's presets, A before B, while
    // the rundown still has B first.
    EXPECT_EQ(replaced.json()["replaced"], (Json{aId, bId}));
    EXPECT_EQ(get(port(), "/api/v1/presets/" + bId).json()["name"], "B from the show");
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{bId, aId})) << "replaced presets keep their place";
}

TEST_F(DaemonApi, UnreadablePresetFilesAreSkippedAndLeftAlone) {
    ASSERT_EQ(daemon_->stop(SIGTERM), 0);
    const std::string brokenId = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    // Cut off in the middle of a member, as after a write that was not completed, so it is not
    // valid JSON.
    const std::string broken = "{\"id\": \"" + brokenId + "\", \"name\": ";
    writeFile(presets() / (brokenId + ".json"), broken);
    start();
    const Json record = create("Whole");
    const Json list = get(port(), "/api/v1/presets").json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], record["id"]);
    EXPECT_EQ(get(port(), "/api/v1/presets/" + brokenId).status, 404);
    // Neither an update nor a deletion may reach the file through its id: both answer 404, as if
    // there were no such preset, and the text must be the same at the end.
    EXPECT_EQ(sendJson(port(), "PUT", "/api/v1/presets/" + brokenId, presetBody("x", quadBoxes())).status,
              404);
    EXPECT_EQ(del(port(), "/api/v1/presets/" + brokenId).status, 404);
    EXPECT_EQ(readFile(presets() / (brokenId + ".json")), broken);
}

TEST_F(DaemonApi, AStalledClientTimesOutWithoutHoldingUpOthers) {
    ASSERT_EQ(daemon_->stop(SIGTERM), 0);
    start({{"ORBITCAST_REQUEST_TIMEOUT_MS", "500"}});
    const int stalled = connectTo(port());
    ASSERT_GE(stalled, 0);
    // Announces a body of 100 bytes but sends 4 of them, so the daemon goes on waiting for the
    // rest. The second connection sends nothing at all, not even a request line.
    writeAll(stalled, "POST /api/v1/presets HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                          "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"na");
    const int silent = connectTo(port());
    ASSERT_GE(silent, 0);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(get(port(), "/api/v1/status").status, 200);
    // The limit of 400 ms lies below the request timeout of 500 ms, so an answer that had to wait
    // for a stalled client to time out would come too late.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));

    for (const int fd : {stalled, silent}) {
        // A value means that the daemon closed the connection within 5 seconds, whether or not it
        // sent an answer first; nullopt would mean that it was still open.
        const auto closed = readUntilClosed(fd, std::chrono::seconds(5));
        EXPECT_TRUE(closed.has_value()) << "the daemon closes a stalled connection";
        ::close(fd);
    }
    // The body that was cut off must not have created a preset.
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 0u);
}

TEST_F(DaemonApi, KeepAliveConnectionsServeManyRequests) {
    const int fd = connectTo(port());
    ASSERT_GE(fd, 0);
    const std::string request =
        "GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n";
    // All three requests go out in one write. The third loses its last two bytes, the empty line
    // that ends the headers, so that Connection: close can be added before it; without that header
    // the daemon would keep the connection open and the read would run into its limit.
    writeAll(fd, request + request + request.substr(0, request.size() - 2) + "Connection: close\r\n\r\n");
    const auto answers = readUntilClosed(fd, std::chrono::seconds(10));
    ::close(fd);
    ASSERT_TRUE(answers.has_value());
    std::size_t count = 0;
    for (std::size_t at = answers->find("HTTP/1.1 200"); at != std::string::npos;
         at = answers->find("HTTP/1.1 200", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u);
}

// Sends raw bytes on a new connection and reads every answer until the daemon closes it.
std::string exchangeRaw(std::uint16_t port, const std::string& bytes) {
    const int fd = connectTo(port);
    if (fd < 0) {
        throw std::runtime_error("cannot connect");
    }
    writeAll(fd, bytes);
    auto answers = readUntilClosed(fd, std::chrono::seconds(20));
    ::close(fd);
    if (!answers) {
        throw std::runtime_error("the daemon kept the connection open");
    }
    return *answers;
}

// Counts status lines with any status, so refusals are included.
std::size_t countAnswers(const std::string& answers) {
    std::size_t count = 0;
    for (std::size_t at = answers.find("HTTP/1.1 "); at != std::string::npos;
         at = answers.find("HTTP/1.1 ", at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(DaemonApi, RequestsWhoseEndIsInDoubtAreRefusedAndWhatFollowsNeverRuns) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
    // Ends after a complete header line and without the empty line, so that each case can add its
    // own headers and end them itself.
    const std::string head =
        "POST /api/v1/presets HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n";
    const std::string notChunked =
        "Transfer-Encoding must be chunked and nothing else; send other bodies with Content-Length";
    const std::string both = "A request must not have both Transfer-Encoding and Content-Length";
    struct Case {
        std::string request;
        std::string error;
    };
    // The cases with both headers expect the message about both even when the encoding is
    // identity, so that check comes before the one on the value. An empty Transfer-Encoding counts
    // as present, and so does a repeated one. In the last case the headers are in order and the
    // chunk size zz, which is no hexadecimal number, is at fault.
    const std::vector<Case> cases = {
        {head + "Transfer-Encoding: gzip, chunked\r\n\r\n", notChunked},
        {head + "Transfer-Encoding: chunked, identity\r\n\r\n", notChunked},
        {head + "Transfer-Encoding: xchunked\r\n\r\n", notChunked},
        {head + "Transfer-Encoding: identity\r\n\r\n", notChunked},
        {head + "Transfer-Encoding:\r\n\r\n", notChunked},
        {head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", notChunked},
        {head + "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n\r\n", both},
        {head + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n", both},
        {head + "Transfer-Encoding: identity\r\nContent-Length: 0\r\n\r\n", both},
        {head + "Transfer-Encoding: identity\r\n chunked\r\n\r\n",
         "Header fields must not be folded onto a following line"},
        {"GET /api/v1/status HTTP/1.1\r\n" + host + host + "\r\n",
         "A request must not have more than one Host header"},
        {"GET /api/v1/status HTTP/1.1\r\n" + host +
             "Origin: orbitcast://localhost\r\norigin: orbitcast://localhost\r\n\r\n",
         "A request must not have more than one Origin header"},
        {head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", "The request body is not valid chunked encoding"},
    };
    for (const Case& test : cases) {
        // A fresh preset for each case, so that a deletion in one round cannot affect the next.
        const std::string id = create("Kept")["id"];
        // Read as a request of its own, this would delete the preset.
        const std::string hidden = "DELETE /api/v1/presets/" + id + " HTTP/1.1\r\n" + host + "\r\n";
        // Sent as one piece, so the DELETE lies directly behind the doubtful request. If the
        // daemon took that request to end there and read on, the DELETE would run.
        const std::string answers = exchangeRaw(port(), test.request + hidden);
        EXPECT_EQ(get(port(), "/api/v1/presets/" + id).status, 200) << test.request;
        // Two answers would mean that the DELETE was read as a request, none that the connection
        // was closed without a word. In the latter case there is nothing to parse and the loop
        // moves on.
        EXPECT_EQ(countAnswers(answers), 1u) << test.request << answers;
        if (countAnswers(answers) == 0) {
            continue;
        }
        const HttpResponse answer = parseResponse(answers);
        EXPECT_EQ(answer.status, 400) << test.request;
        // After a request whose end is in doubt the daemon cannot tell where the next one begins,
        // so it has to close the connection.
        EXPECT_EQ(answer.header("connection"), "close") << test.request;
        EXPECT_EQ(answer.json(), (Json{{"error", test.error}})) << test.request;
    }

    // Chunked alone, in any case and with spaces around it, is fine.
    const std::string body = presetBody("Chunked", quadBoxes()).dump();
    std::ostringstream size;
    // Chunk sizes are written in hexadecimal: a body of 300 bytes is announced as 12c.
    size << std::hex << body.size();
    // One chunk with the whole body, then a chunk of size 0 that ends it. Connection: close is
    // needed because exchangeRaw reads until the daemon closes.
    const HttpResponse created =
        parseResponse(exchangeRaw(port(), head + "Transfer-Encoding:  Chunked \r\nConnection: close\r\n\r\n" +
                                              size.str() + "\r\n" + body + "\r\n0\r\n\r\n"));
    EXPECT_EQ(created.status, 201) << created.body;
}

} // namespace
} // namespace orbitcast::testing
