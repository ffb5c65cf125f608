// The API of the real daemon, over HTTP, on a free port with its own data directory.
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

std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

Json presetBody(const std::string& name, const Json& boxes) {
    return Json{{"name", name}, {"superSource", layoutJson(boxes)}};
}

// The simulated switcher's art and SuperSource-wide border until something changes them.
const Json kPlainArt = Json::parse(R"({"fillSource": 1, "cutSource": 1, "placement": "background",
    "preMultiplied": true, "clip": 500, "gain": 700, "invertKey": false})");
const Json kPlainBorder = Json::parse(R"({"enabled": false, "bevel": "none", "outerWidth": 50,
    "innerWidth": 0, "outerSoftness": 0, "innerSoftness": 0, "bevelSoftness": 0, "bevelPosition": 50,
    "hue": 0, "saturation": 0, "luma": 1000, "lightSourceDirection": 360, "lightSourceAltitude": 25})");

Json boxBorderJson(bool enabled, int width, int hue) {
    return Json{{"enabled", enabled},       {"outerVertical", width},
                {"outerHorizontal", width}, {"innerLeft", 0},
                {"innerRight", 0},          {"innerTop", 0},
                {"innerBottom", 0},         {"hue", hue},
                {"saturation", 500},        {"luma", 800}};
}

class DaemonApi : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // The development origins are trusted as the page's browser tests need; a test may say otherwise.
    void start(std::map<std::string, std::string> extra = {}) {
        extra.try_emplace("ORBITCAST_DEV_ORIGINS", "1");
        daemon_ = std::make_unique<DaemonProcess>(DaemonOptions{
            .presetDirectory = presets(),
            .settingsPath = settingsPath(),
            .port = port_,
            .extraEnvironment = std::move(extra),
            .pipeOutput = false,
        });
        ASSERT_TRUE(daemon_->waitUntilListening());
    }

    void restart() {
        ASSERT_EQ(daemon_->stop(SIGTERM), 0);
        start();
    }

    fs::path presets() const { return dir_.path() / "presets"; }
    fs::path settingsPath() const { return dir_.path() / "settings.json"; }
    std::uint16_t port() const { return port_; }

    Json create(const std::string& name, const Json& boxes = quadBoxes()) {
        const HttpResponse created = sendJson(port_, "POST", "/api/v1/presets", presetBody(name, boxes));
        EXPECT_EQ(created.status, 201) << created.body;
        return created.json();
    }

    TempDir dir_;
    std::uint16_t port_ = freePort();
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
    EXPECT_TRUE(std::regex_match(body["updatedAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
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
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 1000, 2001, 2002, 3010, 3020}));
    ASSERT_EQ(state["superSources"].size(), 1u);
    EXPECT_EQ(state["superSources"][0],
              (Json{{"id", 0}, {"boxes", quadBoxes()}, {"art", kPlainArt}, {"border", kPlainBorder}}));
}

TEST_F(DaemonApi, PresetsAreCreatedListedReadUpdatedAndDeleted) {
    Json body = presetBody("Interview", quadBoxes());
    body["motion"] = Json{{"masterDurationMs", 1000}, {"boxes", Json::array()}};
    body["widescreenGridSubdivisions"] = 16;
    body["squareGridSubdivisions"] = 8;
    body["squareGrid"] = true;
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", body);
    ASSERT_EQ(created.status, 201) << created.body;
    const Json record = created.json();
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
    EXPECT_TRUE(std::regex_match(
        id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).json(), record);

    const Json second = create("Wide shot");
    const Json list = get(port(), "/api/v1/presets").json();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["id"], second["id"]) << "a new preset goes to the end of the rundown";
    EXPECT_EQ(keysOf(list[1]), (std::vector<std::string>{"id", "name", "createdAt", "source", "boxes"}));
    EXPECT_EQ(list[1]["boxes"], quadBoxes());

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
    EXPECT_EQ(del(port(), "/api/v1/presets/" + id).status, 404);
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 1u);
    EXPECT_FALSE(fs::exists(presets() / (id + ".json")));
}

TEST_F(DaemonApi, APresetFileIsOneLineAtMostTwiceTheSizeOfItsRequest) {
    // Members of a motion plan that the daemon does not know are kept; this one nests 62 arrays deep, so
    // an indented file would hold about 130 bytes for each of its 2 bytes "0,".
    std::string deep = std::string(62, '[') + "0";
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
    const HttpResponse updated = sendBody(port(), "PUT", "/api/v1/presets/" + id, text);
    ASSERT_EQ(updated.status, 200) << updated.body;
    for (const HttpResponse& answer : {created, updated}) {
        EXPECT_EQ(answer.json()["motion"], body["motion"]);
    }
    const std::string stored = readFile(file);
    EXPECT_LE(stored.size(), 2 * text.size());
    EXPECT_EQ(stored.find('\n'), stored.size() - 1) << "one line and a newline";
    EXPECT_EQ(Json::parse(stored), updated.json());
    EXPECT_EQ(keysOf(Json::parse(stored)), keysOf(updated.json()));
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).json(), updated.json());
    EXPECT_EQ(send(port(), {.method = "POST", .target = "/api/v1/presets/" + id + "/recall"}).status, 200);
}

TEST_F(DaemonApi, BadPresetBodiesAreRefusedAndChangeNothing) {
    const Json existing = create("Keep me");
    const std::string before = readFile(presets() / (existing["id"].get<std::string>() + ".json"));
    std::string deep = R"({"name":"x","superSource":)" + std::string(64, '[') + std::string(64, ']') + "}";
    Json twice =
        presetBody("x", Json::array({boxJson(1, true, 1, 0, 0, 400), boxJson(1, true, 2, 0, 0, 400)}));
    Json textX = presetBody("x", quadBoxes());
    textX["superSource"]["boxes"][2]["x"] = "12";
    Json noCrop = presetBody("x", quadBoxes());
    noCrop["superSource"]["boxes"][0].erase("cropLeft");
    Json badMotion = presetBody("x", quadBoxes());
    badMotion["motion"] = Json{{"masterDurationMs", 1000}, {"boxes", Json::array({Json{{"delayMs", 10}}})}};
    Json negativeDelay = presetBody("x", quadBoxes());
    negativeDelay["motion"] = Json{{"masterDurationMs", 1000},
                                   {"boxes", Json::array({Json{{"live", quadBoxes()[0]}, {"delayMs", -1}}})}};

    std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"name\": ", "The request body is not valid JSON (at byte 10)"},
        {"{\"name\": \"\xC3\x28\"}", "The request body is not valid UTF-8 text"},
        {deep, "The request body nests arrays or objects deeper than 64 levels"},
        {R"({"name":"x","superSource":{"id":0,"boxes":[{"id":0,"enabled":true,"source":1,"x":1e999}]}})",
         "The request body holds a number too large to represent"},
        {"[1, 2]", "The request body must be a JSON object"},
        {R"({"superSource":{"id":0,"boxes":[]}})", "name is missing"},
        {R"({"name":7})", "name must be text"},
        {R"({"name":"x"})", "superSource is missing"},
        {presetBody("x", Json::array()).dump(), "superSource.boxes must be a list of one to four boxes"},
        {twice.dump(), "superSource.boxes holds box 1 twice"},
        {textX.dump(), "superSource.boxes[2].x must be a number"},
        {noCrop.dump(), "superSource.boxes[0].cropLeft is missing"},
        {badMotion.dump(), "motion.boxes[0].live is missing"},
        {negativeDelay.dump(), "motion.boxes[0].delayMs must be from 0 to 60000"},
    };
    // Art and borders: every member named, whole numbers within the switcher's ranges.
    const std::vector<std::tuple<std::string, Json, std::string>> parts = {
        {"/superSource/art/clip", 1001, "superSource.art.clip must be a whole number from 0 to 1000"},
        {"/superSource/art/gain", 2.5, "superSource.art.gain must be a whole number"},
        {"/superSource/art/fillSource", 65536,
         "superSource.art.fillSource must be a source id from 0 to 65535"},
        {"/superSource/art/placement", "behind",
         "superSource.art.placement must be \"background\" or \"foreground\""},
        {"/superSource/art/invertKey", 0, "superSource.art.invertKey must be true or false"},
        {"/superSource/border/bevel", "round",
         "superSource.border.bevel must be \"none\", \"in-out\", \"in\" or \"out\""},
        {"/superSource/border/outerWidth", 1601,
         "superSource.border.outerWidth must be a whole number from 0 to 1600"},
        {"/superSource/border/hue", 3600, "superSource.border.hue must be a whole number from 0 to 3599"},
        {"/superSource/border/lightSourceAltitude", 9,
         "superSource.border.lightSourceAltitude must be a whole number from 10 to 100"},
        {"/superSource/border/bevelPosition", -1,
         "superSource.border.bevelPosition must be a whole number from 0 to 100"},
        {"/superSource/boxes/2/border/innerTop", 1700,
         "superSource.boxes[2].border.innerTop must be a whole number from 0 to 1600"},
        {"/superSource/boxes/2/border/luma", "bright",
         "superSource.boxes[2].border.luma must be a whole number"},
        {"/superSource/art", 3, "superSource.art must be an object"},
    };
    for (const auto& [pointer, value, message] : parts) {
        Json body = presetBody("x", quadBoxes());
        body["superSource"]["art"] = kPlainArt;
        body["superSource"]["border"] = kPlainBorder;
        body["superSource"]["boxes"][2]["border"] = boxBorderJson(true, 100, 0);
        body[Json::json_pointer(pointer)] = value;
        cases.emplace_back(body.dump(), message);
    }
    for (const std::string member : {"preMultiplied", "cutSource"}) {
        Json body = presetBody("x", quadBoxes());
        body["superSource"]["art"] = kPlainArt;
        body["superSource"]["art"].erase(member);
        cases.emplace_back(body.dump(), "superSource.art." + member + " is missing");
    }
    for (const auto& [body, message] : cases) {
        const HttpResponse refused = sendBody(port(), "POST", "/api/v1/presets", body);
        EXPECT_EQ(refused.status, 400) << body;
        EXPECT_EQ(refused.json()["error"], message) << body;
        const HttpResponse refusedUpdate =
            sendBody(port(), "PUT", "/api/v1/presets/" + existing["id"].get<std::string>(), body);
        EXPECT_EQ(refusedUpdate.status, 400) << body;
    }
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 1u);
    EXPECT_EQ(readFile(presets() / (existing["id"].get<std::string>() + ".json")), before);
}

TEST_F(DaemonApi, RequestsOutsideTheApiGetTheirStatusCodes) {
    const std::string valid = presetBody("x", quadBoxes()).dump();
    struct Case {
        HttpRequest request;
        int status;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{.method = "POST", .target = "/api/v1/presets", .body = valid},
         415,
         "Send the request body as JSON with the content type application/json"},
        {{.method = "POST",
          .target = "/api/v1/presets",
          .body = valid,
          .headers = {{"Content-Type", "text/plain"}}},
         415,
         "Send the request body as JSON with the content type application/json"},
        {{.method = "PATCH", .target = "/api/v1/presets"}, 405, "PATCH is not allowed here; use GET, POST"},
        {{.method = "DELETE", .target = "/api/v1/status"}, 405, "DELETE is not allowed here; use GET"},
        {{.target = "/api/v1/nothing"}, 404, "There is no endpoint /api/v1/nothing"},
        {{.target = "/"}, 404, "There is no endpoint /"},
        {{.method = "POST",
          .target = "/api/v1/presets",
          .body = std::string(1024 * 1024 + 1, ' '),
          .headers = {{"Content-Type", "application/json"}}},
         413,
         "The request body is larger than 1 MiB"},
        {{.method = "OPTIONS", .target = "/api/v1/state", .body = std::string(1024 * 1024 + 1, ' ')},
         413,
         "The request body is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        const HttpResponse answer = send(port(), c.request);
        EXPECT_EQ(answer.status, c.status) << c.request.method << " " << c.request.target;
        EXPECT_EQ(answer.json()["error"], c.error);
    }
    // A type with parameters is still JSON.
    const HttpResponse charset =
        send(port(), {.method = "POST",
                      .target = "/api/v1/presets",
                      .body = valid,
                      .headers = {{"Content-Type", "Application/JSON; charset=utf-8"}}});
    EXPECT_EQ(charset.status, 201);
}

TEST_F(DaemonApi, OnlyCanonicalVersion4IdsReachTheStore) {
    const std::string id = create("Real")["id"];
    std::string upper = id;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    writeFile(dir_.path() / "secret.json", R"({"id":"x"})");
    for (const std::string& text :
         {upper, std::string("../secret"), std::string("..%2Fsecret"), id + "x", std::string("capture2"),
          std::string("123e4567-e89b-12d3-a456-426614174000"), id.substr(0, 35)}) {
        const HttpResponse answer = get(port(), "/api/v1/presets/" + text);
        EXPECT_EQ(answer.status, 404) << text;
        EXPECT_EQ(answer.json()["error"], "No preset has the id " + text);
        EXPECT_EQ(del(port(), "/api/v1/presets/" + text).status, 404) << text;
    }
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).status, 200);
    EXPECT_TRUE(fs::exists(dir_.path() / "secret.json"));
}

TEST_F(DaemonApi, SettingsKeepUnknownMembersAndRefuseBadValues) {
    EXPECT_EQ(get(port(), "/api/v1/settings").json(), (Json{{"frameRateHz", 50}}));
    ASSERT_EQ(daemon_->stop(SIGTERM), 0);
    writeFile(settingsPath(), R"({"theme": "dark", "frameRateHz": 25})");
    start();
    EXPECT_EQ(get(port(), "/api/v1/settings").json(), (Json{{"frameRateHz", 25}}));

    const HttpResponse changed = sendBody(port(), "PUT", "/api/v1/settings", R"({"frameRateHz": 29.97})");
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(changed.json(), (Json{{"frameRateHz", 29.97}}));
    EXPECT_EQ(Json::parse(readFile(settingsPath())), (Json{{"theme", "dark"}, {"frameRateHz", 29.97}}));

    const std::string stored = readFile(settingsPath());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"frameRateHz": 0})", "frameRateHz must be a number from 1 to 60"},
        {R"({"frameRateHz": 61})", "frameRateHz must be a number from 1 to 60"},
        {R"({"frameRateHz": null})", "frameRateHz must be a number from 1 to 60"},
        {R"({"frameRateHz": "50"})", "frameRateHz must be a number from 1 to 60"},
        {R"({"frameRateHz": 30, "theme": "light"})",
         "\"theme\" is not a setting; only frameRateHz and atemHost can be changed"},
        {R"({"atemHost": 5})", "atemHost must be text"},
        {R"({"atemHost": "not a host"})", "\"not a host\" is not an IPv4 address or a host name"},
    };
    for (const auto& [body, message] : cases) {
        const HttpResponse refused = sendBody(port(), "PUT", "/api/v1/settings", body);
        EXPECT_EQ(refused.status, 400) << body;
        EXPECT_EQ(refused.json()["error"], message) << body;
    }
    EXPECT_EQ(readFile(settingsPath()), stored);
}

TEST_F(DaemonApi, ConnectionRefusesWhatIsNotAHostAndKeepsTheStoredOne) {
    // Stored through the settings, which do not connect: these tests send nothing to a switcher.
    ASSERT_EQ(sendBody(port(), "PUT", "/api/v1/settings", R"({"atemHost": "atem-studio.local"})").status,
              200);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"host": "   "})", "Enter the switcher's IP address or host name"},
        {R"({"host": "256.1.2.3"})", "\"256.1.2.3\" is not an IPv4 address or a host name"},
        {R"({"host": "10.0.0"})", "\"10.0.0\" is not an IPv4 address or a host name"},
        {R"({"host": "010.0.0.1"})", "\"010.0.0.1\" is not an IPv4 address or a host name"},
        {R"({"host": "http://10.0.0.1"})", "\"http://10.0.0.1\" is not an IPv4 address or a host name"},
        {R"({"host": "::1"})", "\"::1\" is not an IPv4 address or a host name"},
        {R"({"host": "-bad.example"})", "\"-bad.example\" is not an IPv4 address or a host name"},
        {R"({"host": 10})", "host must be text"},
        {R"({})", "host is missing"},
    };
    for (const auto& [body, message] : cases) {
        const HttpResponse refused = sendBody(port(), "POST", "/api/v1/connection", body);
        EXPECT_EQ(refused.status, 400) << body;
        EXPECT_EQ(refused.json()["error"], message) << body;
    }
    EXPECT_EQ(get(port(), "/api/v1/settings").json()["atemHost"], "atem-studio.local");
}

TEST_F(DaemonApi, ThePageOriginsGetCorsAndOthersAreRefused) {
    for (const std::string origin :
         {"orbitcast://localhost", "http://localhost:5173", "http://127.0.0.1:5173"}) {
        const HttpResponse preflight =
            send(port(), {.method = "OPTIONS",
                          .target = "/api/v1/presets",
                          .headers = {{"Origin", origin},
                                      {"Access-Control-Request-Method", "POST"},
                                      {"Access-Control-Request-Headers", "content-type"}}});
        EXPECT_EQ(preflight.status, 204) << origin;
        EXPECT_EQ(preflight.header("access-control-allow-origin"), origin);
        EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET, POST, PUT, DELETE");
        EXPECT_EQ(preflight.header("access-control-allow-headers"),
                  "content-type, if-match, idempotency-key");
        EXPECT_EQ(preflight.header("vary"), "Origin");
        EXPECT_FALSE(preflight.hasHeader("access-control-allow-credentials"));

        const HttpResponse status =
            send(port(), {.target = "/api/v1/status", .headers = {{"Origin", origin}}});
        EXPECT_EQ(status.status, 200);
        EXPECT_EQ(status.header("access-control-allow-origin"), origin);
        EXPECT_EQ(status.header("access-control-expose-headers"), "ETag") << "a preset's revision";
        EXPECT_EQ(status.header("vary"), "Origin");
        // Error answers carry them too, or the page could not read them.
        const HttpResponse missing = send(
            port(), {.target = "/api/v1/presets/" + std::string(36, 'a'), .headers = {{"Origin", origin}}});
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(missing.header("access-control-allow-origin"), origin);
    }
    EXPECT_FALSE(get(port(), "/api/v1/status").hasHeader("access-control-allow-origin"))
        << "no Origin, no CORS";

    for (const std::string origin :
         {"http://evil.example", "null", "orbitcast://localhost.evil", "http://localhost:5174"}) {
        for (const std::string method : {"GET", "OPTIONS"}) {
            const HttpResponse refused =
                send(port(), {.method = method, .target = "/api/v1/status", .headers = {{"Origin", origin}}});
            EXPECT_EQ(refused.status, 403) << origin;
            EXPECT_FALSE(refused.hasHeader("access-control-allow-origin")) << origin;
            EXPECT_EQ(refused.json()["error"], "Requests from the origin " + origin + " are not allowed");
        }
    }

    const std::string p = std::to_string(port());
    for (const std::string& host : {"localhost:" + p, "LocalHost:" + p, "[::1]:" + p}) {
        EXPECT_EQ(send(port(), {.target = "/api/v1/status", .host = host}).status, 200) << host;
    }
    for (const std::string& host :
         std::vector<std::string>{"evil.example:" + p, "127.0.0.1", "127.0.0.1:" + std::to_string(port() + 1),
                                  "localhost.evil.example:" + p, std::string()}) {
        const HttpResponse refused = send(
            port(),
            {.target = "/api/v1/status", .headers = {{"Origin", "orbitcast://localhost"}}, .host = host});
        EXPECT_EQ(refused.status, 403) << host;
        EXPECT_FALSE(refused.hasHeader("access-control-allow-origin")) << host;
        EXPECT_EQ(refused.json()["error"],
                  "Requests must be addressed to 127.0.0.1:" + p + ", localhost:" + p + " or [::1]:" + p);
    }
}

TEST_F(DaemonApi, TheDevelopmentOriginsAreTrustedOnlyWhenAskedFor) {
    for (const std::string setting : {"0", ""}) {
        ASSERT_EQ(daemon_->stop(SIGTERM), 0);
        start({{"ORBITCAST_DEV_ORIGINS", setting}});
        for (const std::string origin : {"http://localhost:5173", "http://127.0.0.1:5173"}) {
            for (const std::string method : {"GET", "OPTIONS"}) {
                const HttpResponse refused = send(
                    port(), {.method = method, .target = "/api/v1/status", .headers = {{"Origin", origin}}});
                EXPECT_EQ(refused.status, 403) << setting << " " << origin << " " << method;
                EXPECT_FALSE(refused.hasHeader("access-control-allow-origin")) << origin;
                EXPECT_EQ(refused.json()["error"], "Requests from the origin " + origin + " are not allowed");
            }
        }
        const HttpResponse application =
            send(port(), {.target = "/api/v1/status", .headers = {{"Origin", "orbitcast://localhost"}}});
        EXPECT_EQ(application.status, 200) << setting;
        EXPECT_EQ(application.header("access-control-allow-origin"), "orbitcast://localhost");
    }
}

TEST_F(DaemonApi, CaptureStoresTheSwitcherAndVerifiedPresetsFollowIt) {
    const Json other =
        create("Other", Json::array({boxJson(0, true, 5, 0, 0, 1000), boxJson(1, false, 2, 0, 0, 400),
                                     boxJson(2, false, 3, 0, 0, 400), boxJson(3, false, 4, 0, 0, 400)}));
    const HttpResponse captured =
        sendBody(port(), "POST", "/api/v1/presets/capture",
                 R"({"name": "Quad", "widescreenGridSubdivisions": 12, "squareGrid": false})");
    ASSERT_EQ(captured.status, 201) << captured.body;
    const Json record = captured.json();
    EXPECT_EQ(record["name"], "Quad");
    Json whole = layoutJson(quadBoxes());
    whole["art"] = kPlainArt;
    whole["border"] = kPlainBorder;
    EXPECT_EQ(record["superSource"], whole) << "the art and the border are captured too";
    EXPECT_EQ(record["widescreenGridSubdivisions"], 12);
    EXPECT_EQ(record["squareGrid"], false);
    EXPECT_FALSE(record.contains("squareGridSubdivisions"));
    EXPECT_EQ(record["source"]["mode"], "mock");
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json(),
              (Json{{"verifiedPresetIds", Json::array({record["id"]})}}));

    EXPECT_EQ(sendBody(port(), "POST", "/api/v1/presets/capture", R"({"name": 3})").json()["error"],
              "name must be text");
    EXPECT_EQ(sendBody(port(), "POST", "/api/v1/presets/capture", R"({"name": "x", "squareGrid": 1})").status,
              400);
    const HttpResponse named =
        sendBody(port(), "POST", "/api/v1/presets/capture", R"({"name": "Zero", "superSourceId": 0})");
    ASSERT_EQ(named.status, 201);
    EXPECT_EQ(named.json()["superSource"], whole);
    const HttpResponse elsewhere =
        sendBody(port(), "POST", "/api/v1/presets/capture", R"({"name": "One", "superSourceId": 1})");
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
    boxes[1]["x"] = 0;
    boxes[2]["enabled"] = false;
    boxes[3]["enabled"] = false;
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
    EXPECT_EQ(actions, (std::vector<std::string>{"unchanged", "move", "exit", "exit"}));
    EXPECT_EQ(result["plan"]["actions"][1]["from"], quadBoxes()[1]);
    EXPECT_EQ(result["plan"]["actions"][1]["to"], boxes[1]);

    const Json running = get(port(), "/api/v1/status").json()["recall"];
    EXPECT_EQ(running["state"], "running");
    EXPECT_EQ(running["presetId"], nullptr);
    EXPECT_EQ(running["finishedAt"], nullptr);
    // Every state seen while it runs: box 1 on its way, box 0 where it stays.
    std::vector<Json> seen;
    ASSERT_TRUE(eventually([&] {
        seen.push_back(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"]);
        return get(port(), "/api/v1/status").json()["recall"]["state"] == "completed";
    }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const Json& midway) {
        return midway[1]["x"].get<int>() > 0 && midway[1]["x"].get<int>() < 800;
    })) << "box 1 was never seen between its two places";
    for (const Json& midway : seen) {
        EXPECT_EQ(midway[0], boxes[0]);
    }
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], boxes);
    const Json completed = get(port(), "/api/v1/status").json()["recall"];
    EXPECT_EQ(completed["state"], "completed");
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
    EXPECT_EQ(get(port(), "/api/v1/status").json()["recall"]["warnings"], warnings);
}

TEST_F(DaemonApi, BadRecallsAreRefusedAndMoveNothing) {
    Json live{{"presetId", "x"}, {"live", true}, {"superSource", layoutJson(quadBoxes())}};
    const HttpResponse refused = sendJson(port(), "POST", "/api/v1/recalls", live);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.json()["error"],
              "A live recall needs a switcher on the network; the simulated switcher is "
              "active, so recall with live set to false");
    Json boxes = quadBoxes();
    boxes[0]["x"] = 0;
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"live", "no"}, {"superSource", layoutJson(boxes)}}, "live must be true or false"},
        {Json{{"presetId", 4}, {"superSource", layoutJson(boxes)}}, "presetId must be text"},
        {Json{{"live", false}}, "superSource is missing"},
        {Json{{"superSource", Json{{"id", 0}, {"boxes", boxes}, {"art", Json{{"clip", 5}}}}}},
         "superSource.art.fillSource is missing"},
        {Json{{"superSource", layoutJson(boxes)}, {"motion", Json{{"boxes", Json::array()}}}},
         "motion.masterDurationMs is missing"},
        {Json{{"superSource", layoutJson(boxes)},
              {"motion", Json{{"masterDurationMs", 10},
                              {"boxes", Json::array({Json{{"live", boxes[0]}, {"easing", 3}}})}}}},
         "motion.boxes[0].easing must be text"},
        // A switcher holds a source id in 16 bits: 65537 would be shown as 65535 or 1.
        {Json{{"superSource", layoutJson(Json::array(
                                  {boxJson(0, true, 1, 0, 0, 500), boxJson(2, true, 65537, 0, 0, 500)}))}},
         "superSource.boxes[1].source must be a source id the switcher can show, from 0 to 65535"},
    };
    for (const auto& [body, message] : cases) {
        const HttpResponse answer = sendJson(port(), "POST", "/api/v1/recalls", body);
        EXPECT_EQ(answer.status, 400) << body.dump();
        EXPECT_EQ(answer.json()["error"], message);
    }
    for (const int id : {1, -1}) {
        const HttpResponse elsewhere = sendJson(port(), "POST", "/api/v1/recalls",
                                                Json{{"superSource", Json{{"id", id}, {"boxes", boxes}}}});
        EXPECT_EQ(elsewhere.status, 409);
        EXPECT_EQ(elsewhere.json()["error"],
                  "The switcher has no SuperSource " + std::to_string(id) + "; it has SuperSource 0 only");
    }
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], quadBoxes());
}

TEST_F(DaemonApi, PresetsAreRecalledByIdWithThePlanOfAFullRecall) {
    Json moved = quadBoxes();
    moved[0]["x"] = -300;
    moved[1]["enabled"] = false;
    const Json motion{
        {"masterDurationMs", 600},
        {"boxes", Json::array({Json{
                      {"live", moved[0]}, {"delayMs", 100}, {"durationMs", 200}, {"easing", "linear"}}})}};
    Json withMotion = presetBody("With motion", moved);
    withMotion["motion"] = motion;
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", withMotion);
    ASSERT_EQ(created.status, 201) << created.body;
    const std::vector<Json> presets = {created.json(), create("Without motion", moved)};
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
        Json full{{"presetId", id}, {"live", false}, {"superSource", preset["superSource"]}};
        if (preset.contains("motion")) {
            full["motion"] = preset["motion"];
        }
        const HttpResponse fullAnswer = sendJson(port(), "POST", "/api/v1/recalls", full);
        ASSERT_EQ(fullAnswer.status, 200) << fullAnswer.body;
        EXPECT_EQ(byId.json(), fullAnswer.json()) << preset["name"];

        ASSERT_EQ(sendJson(port(), "POST", "/api/v1/recalls", quadRecall).status, 200);
        const HttpResponse explicitMock =
            sendJson(port(), "POST", "/api/v1/presets/" + id + "/recall", Json{{"live", false}});
        EXPECT_EQ(explicitMock.status, 200) << explicitMock.body;
        EXPECT_EQ(explicitMock.json(), fullAnswer.json());
    }
    EXPECT_EQ(presets[0]["motion"], motion);
}

TEST_F(DaemonApi, BadRecallsByIdAreRefusedAndMoveNothing) {
    const std::string target = "/api/v1/presets/" +
                               create("Moved",
                                      [] {
                                          Json boxes = quadBoxes();
                                          boxes[2]["size"] = 300;
                                          return boxes;
                                      }())["id"]
                                   .get<std::string>() +
                               "/recall";
    struct Case {
        HttpRequest request;
        int status;
        std::string error;
    };
    const std::vector<std::pair<std::string, std::string>> json = {{"Content-Type", "application/json"}};
    const std::vector<Case> cases = {
        {{.method = "POST", .target = target, .body = R"({"live":true})", .headers = json},
         409,
         "A live recall needs a switcher on the network; the simulated switcher is active, so recall with "
         "live set to false"},
        {{.method = "POST", .target = target, .body = R"({"live":"yes"})", .headers = json},
         400,
         "live must be true or false"},
        {{.method = "POST", .target = target, .body = R"({"live":false,"name":"x"})", .headers = json},
         400,
         "\"name\" is not a member of a recall by id; only live can be given"},
        {{.method = "POST", .target = target, .body = "[]", .headers = json},
         400,
         "The request body must be a JSON object"},
        {{.method = "POST",
          .target = target,
          .body = R"({"live":false})",
          .headers = {{"Content-Type", "text/plain"}}},
         415,
         "Send the request body as JSON with the content type application/json"},
        {{.method = "GET", .target = target}, 405, "GET is not allowed here; use POST"},
        {{.method = "POST", .target = "/api/v1/presets/8c0e4b6e-4b7a-4d8e-9f3a-2b1c0d9e8f7a/recall"},
         404,
         "No preset has the id 8c0e4b6e-4b7a-4d8e-9f3a-2b1c0d9e8f7a"},
        {{.method = "POST", .target = "/api/v1/presets/../settings/recall"},
         404,
         "No preset has the id ../settings"},
    };
    for (const Case& test : cases) {
        const HttpResponse answer = send(port(), test.request);
        EXPECT_EQ(answer.status, test.status) << test.request.method << " " << test.request.body;
        EXPECT_EQ(answer.json()["error"], test.error) << test.request.body;
    }

    // A bare request is fine; a stored layout for another SuperSource is what cannot be recalled.
    Json elsewhere = presetBody("SuperSource 1", quadBoxes());
    elsewhere["superSource"]["id"] = 1;
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", elsewhere);
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.json()["id"];
    const HttpResponse refused =
        send(port(), HttpRequest{.method = "POST", .target = "/api/v1/presets/" + id + "/recall"});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.json()["error"], "The switcher has no SuperSource 1; it has SuperSource 0 only");
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], quadBoxes());
}

// A preset body whose every value lies at an end of the switcher's ranges, with a motion plan and grid
// settings.
Json bodyAtTheEnds() {
    Json boxes =
        Json::array({boxJson(0, true, 65535, -4800, 3400, 70), boxJson(1, true, 0, 4800, -3400, 1000),
                     boxJson(2, true, 3, 0, 0, 500), boxJson(3, false, 4, 0, 0, 500)});
    boxes[2]["cropTop"] = 18000;
    boxes[2]["cropBottom"] = 18000;
    boxes[2]["cropLeft"] = 32000;
    boxes[2]["cropRight"] = 32000;
    Json body = presetBody("At the ends", boxes);
    body["motion"] =
        Json{{"masterDurationMs", 60000},
             {"boxes", Json::array({Json{{"live", boxes[0]}, {"delayMs", 60000}, {"durationMs", 0}},
                                    Json{{"live", boxes[1]}, {"delayMs", 0}, {"durationMs", 60000}}})}};
    body["widescreenGridSubdivisions"] = 64;
    body["squareGridSubdivisions"] = 1;
    return body;
}

TEST_F(DaemonApi, ValuesBeyondTheSwitchersRangesAreRefusedWhereTheyEnter) {
    const Json ends = bodyAtTheEnds();
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", ends);
    ASSERT_EQ(created.status, 201) << created.body;
    const Json record = created.json();
    const std::string id = record["id"];
    EXPECT_EQ(record["superSource"], ends["superSource"]);
    EXPECT_EQ(sendJson(port(), "PUT", "/api/v1/presets/" + id, ends).status, 200);
    const std::string file = readFile(presets() / (id + ".json"));
    Json recallAtTheEnds{{"live", false}, {"superSource", ends["superSource"]}, {"motion", ends["motion"]}};
    recallAtTheEnds["motion"]["masterDurationMs"] = 0;
    EXPECT_EQ(sendJson(port(), "POST", "/api/v1/recalls", recallAtTheEnds).status, 200);
    const Json quadRecall{{"superSource", layoutJson(quadBoxes())},
                          {"motion", Json{{"masterDurationMs", 0}, {"boxes", Json::array()}}}};
    EXPECT_EQ(sendJson(port(), "POST", "/api/v1/recalls", quadRecall).status, 200);
    const Json quadState = get(port(), "/api/v1/state").json();

    struct Case {
        std::string pointer;
        Json value;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"/superSource/boxes/0/y", 3400.5, "superSource.boxes[0].y must be from -3400 to 3400"},
        {"/superSource/boxes/1/y", -3401, "superSource.boxes[1].y must be from -3400 to 3400"},
        {"/superSource/boxes/1/x", 99999, "superSource.boxes[1].x must be from -4800 to 4800"},
        {"/superSource/boxes/2/size", 5000, "superSource.boxes[2].size must be from 70 to 1000"},
        {"/superSource/boxes/2/size", 69.9, "superSource.boxes[2].size must be from 70 to 1000"},
        {"/superSource/boxes/2/cropBottom", 18001, "superSource.boxes[2].cropBottom must be from 0 to 18000"},
        {"/superSource/boxes/2/cropLeft", -1, "superSource.boxes[2].cropLeft must be from 0 to 32000"},
        // A disabled box is held to them too: enabling it later must not need another check.
        {"/superSource/boxes/3/cropRight", 32001, "superSource.boxes[3].cropRight must be from 0 to 32000"},
        {"/superSource/boxes/3/source", 70000,
         "superSource.boxes[3].source must be a source id the switcher can show, from 0 to 65535"},
        {"/motion/masterDurationMs", 1e15, "motion.masterDurationMs must be from 0 to 60000"},
        {"/motion/boxes/0/delayMs", 60001, "motion.boxes[0].delayMs must be from 0 to 60000"},
        {"/motion/boxes/1/durationMs", 1e15, "motion.boxes[1].durationMs must be from 0 to 60000"},
        {"/widescreenGridSubdivisions", 100000,
         "widescreenGridSubdivisions must be a whole number from 1 to 64"},
        {"/squareGridSubdivisions", 65, "squareGridSubdivisions must be a whole number from 1 to 64"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.pointer + " " + test.value.dump());
        Json body = ends;
        body[Json::json_pointer(test.pointer)] = test.value;
        const HttpResponse create = sendJson(port(), "POST", "/api/v1/presets", body);
        EXPECT_EQ(create.status, 400);
        EXPECT_EQ(create.json()["error"], test.error);
        const HttpResponse update = sendJson(port(), "PUT", "/api/v1/presets/" + id, body);
        EXPECT_EQ(update.status, 400);
        EXPECT_EQ(update.json()["error"], test.error);

        Json imported = record;
        imported[Json::json_pointer(test.pointer)] = test.value;
        for (const bool replace : {false, true}) {
            imported["id"] = replace ? id : "7c1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d5e";
            const HttpResponse import = sendJson(port(), "POST", "/api/v1/show/import",
                                                 Json{{"presets", {imported}}, {"replaceExisting", replace}});
            EXPECT_EQ(import.status, 400);
            EXPECT_EQ(import.json()["error"], "Preset 1 of the show is not a whole preset: " + test.error);
        }

        if (test.pointer.starts_with("/superSource") || test.pointer.starts_with("/motion")) {
            Json recall = recallAtTheEnds;
            recall[Json::json_pointer(test.pointer)] = test.value;
            const HttpResponse recalled = sendJson(port(), "POST", "/api/v1/recalls", recall);
            EXPECT_EQ(recalled.status, 400);
            EXPECT_EQ(recalled.json()["error"], test.error);
        } else {
            Json capture{{"name", "Captured"}};
            capture[Json::json_pointer(test.pointer)] = test.value;
            const HttpResponse captured = sendJson(port(), "POST", "/api/v1/presets/capture", capture);
            EXPECT_EQ(captured.status, 400);
            EXPECT_EQ(captured.json()["error"], test.error);
        }
    }
    const Json list = get(port(), "/api/v1/presets").json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], id);
    EXPECT_EQ(readFile(presets() / (id + ".json")), file);
    EXPECT_EQ(get(port(), "/api/v1/state").json(), quadState);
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
    for (const Case& test : cases) {
        writeFile(presets() / (test.id + ".json"), test.file);
    }
    start();
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), cases.size());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.id);
        EXPECT_EQ(get(port(), "/api/v1/presets/" + test.id).json(), Json::parse(test.file));
        const HttpResponse recalled =
            send(port(), HttpRequest{.method = "POST", .target = "/api/v1/presets/" + test.id + "/recall"});
        EXPECT_EQ(recalled.status, 409);
        EXPECT_EQ(recalled.json()["error"], "The preset " + test.id + " cannot be recalled: " + test.error);
        EXPECT_EQ(readFile(presets() / (test.id + ".json")), test.file);
    }
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], quadBoxes());
    EXPECT_EQ(get(port(), "/api/v1/status").json()["recall"], nullptr) << "no recall was started";
}

TEST_F(DaemonApi, TheSwitcherIsComparedWithTheStoredValuesNeverClampedOnes) {
    Json high = quadBoxes();
    high[0]["y"] = 3000;
    const Json at3000 = create("y 3000", high);
    // An earlier daemon's import stored y 3500, which no switcher shows.
    ASSERT_EQ(daemon_->stop(SIGTERM), 0);
    const std::string beyondId = "3a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";
    Json beyond = quadBoxes();
    beyond[0]["y"] = 3500;
    writeFile(presets() / (beyondId + ".json"), storedFile(beyondId, beyond, 0));
    start();
    auto verified = [&] { return get(port(), "/api/v1/companion/status").json()["verifiedPresetIds"]; };

    Json top = quadBoxes();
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
    body["superSource"]["boxes"][1]["border"] = boxBorderJson(true, 1600, 3599);
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", body);
    ASSERT_EQ(created.status, 201) << created.body;
    const Json record = created.json();
    EXPECT_EQ(record["superSource"], body["superSource"]);
    const std::string id = record["id"];
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).json(), record);
    // The list row has them too, to tell which of them a switcher cannot show.
    const Json listed = get(port(), "/api/v1/presets").json()[0];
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
    const std::string file =
        R"({"schemaVersion":1,"id":")" + id +
        R"(","name":"Old","createdAt":"2024-05-01T10:00:00.000Z","updatedAt":"2024-05-01T10:00:00.000Z",)"
        R"("source":{"mode":"mock","productIdentifier":"Simulated switcher","apiVersion":"v1"},)"
        R"("superSource":)" +
        layoutJson(boxes).dump() + R"(,"motion":{"masterDurationMs":0,"boxes":[]}})";
    writeFile(presets() / (id + ".json"), file);
    start();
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
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json()["verifiedPresetIds"], Json::array({id}));
    EXPECT_EQ(readFile(presets() / (id + ".json")), file);
}

TEST_F(DaemonApi, RecallsMoveTheArtAndTheBorderAndLiveMarksCompareThem) {
    Json art = kPlainArt;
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
    EXPECT_EQ(verified(), Json::array({bare})) << "the framed preset's art and border are not shown yet";

    // From hue 0 to 3500 the shorter way is down through 3599; the numbers move, switches wait for the
    // midpoint.
    const Json recall{{"live", false},
                      {"superSource", layout},
                      {"motion", Json{{"masterDurationMs", 1200}, {"boxes", Json::array()}}}};
    ASSERT_EQ(sendJson(port(), "POST", "/api/v1/recalls", recall).status, 200);
    auto completed = [&] { return get(port(), "/api/v1/status").json()["recall"]["state"] == "completed"; };
    std::vector<Json> seen;
    ASSERT_TRUE(eventually([&] {
        seen.push_back(get(port(), "/api/v1/state").json()["superSources"][0]);
        return completed();
    }));
    // Before the midpoint (the clip less than halfway from 500 to 900) the numbers are on their way and the
    // switches (fill, placement, enabled) not yet thrown.
    const auto early = std::find_if(seen.begin(), seen.end(), [](const Json& state) {
        return state["art"]["clip"].get<int>() > 500 && state["art"]["clip"].get<int>() < 700;
    });
    ASSERT_NE(early, seen.end()) << "the clip was never seen in the first half of its way";
    EXPECT_EQ((*early)["art"]["fillSource"], 1);
    EXPECT_EQ((*early)["art"]["placement"], "background");
    EXPECT_EQ((*early)["border"]["enabled"], false);
    EXPECT_GT((*early)["border"]["outerWidth"].get<int>(), 50);
    // The hue goes the shorter way, down through 3599: never through the numbers between 0 and 3500.
    for (const Json& state : seen) {
        const int hue = state["border"]["hue"];
        EXPECT_TRUE(hue == 0 || hue >= 3500) << state["border"];
    }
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
        const Json recall = get(port(), "/api/v1/status").json()["recall"];
        return recall["presetId"] == bare && recall["state"] == "completed";
    }));
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["art"], art);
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
    ASSERT_EQ(sendJson(port(), "PUT", "/api/v1/presets/" + id, Json{{"name", 4}}).status, 400);
    EXPECT_FALSE(changed()) << "a listing or a refused change is no change";
    ASSERT_EQ(del(port(), "/api/v1/presets/" + id).status, 204);
    EXPECT_TRUE(changed()) << "deleted";
    restart();
    EXPECT_TRUE(changed()) << "another daemon may have changed the files";
}

TEST_F(DaemonApi, PresetsAndSettingsOutliveARestart) {
    const Json record = create("Kept");
    ASSERT_EQ(sendBody(port(), "PUT", "/api/v1/settings", R"({"frameRateHz": 25})").status, 200);
    restart();
    EXPECT_EQ(get(port(), "/api/v1/presets/" + record["id"].get<std::string>()).json(), record);
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 1u);
    EXPECT_EQ(get(port(), "/api/v1/settings").json()["frameRateHz"], 25);
}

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

    const HttpResponse ordered = sendJson(port(), "PUT", "/api/v1/presets/order", Json{{"ids", {c, a, b}}});
    ASSERT_EQ(ordered.status, 200) << ordered.body;
    EXPECT_EQ(ordered.json()[0]["name"], "C") << "answered with the new listing";
    restart();
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{c, a, b}));
    const std::string d = create("D")["id"];
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{c, a, b, d}));
    ASSERT_EQ(del(port(), "/api/v1/presets/" + a).status, 204);
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{c, b, d}));
}

TEST_F(DaemonApi, AnOrderThatIsNotExactlyThePresetsIsRefusedAndChangesNothing) {
    const std::string a = create("A")["id"];
    const std::string b = create("B")["id"];
    const std::string gone = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string listing = get(port(), "/api/v1/presets").body;
    const std::string rundown = readFile(presets() / "rundown.json");
    struct Case {
        std::string body;
        unsigned status;
        std::string error;
    };
    const std::vector<Case> cases = {
        {R"({"ids": [")" + b + R"("]})", 409,
         "The presets changed since they were listed: ids lacks " + a +
             "; list the presets again and send the whole order"},
        {R"({"ids": [")" + b + R"(", ")" + a + R"(", ")" + gone + R"("]})", 409,
         "The presets changed since they were listed: no preset has the id " + gone +
             "; list the presets again and send the whole order"},
        {R"({"ids": [")" + b + R"(", ")" + b + R"(", ")" + a + R"("]})", 400,
         "ids names the preset " + b + " more than once"},
        {R"({"ids": [")" + b + R"(", "../x"]})", 400, "\"../x\" in ids is not a preset id"},
        {R"({"ids": [")" + b + R"(", 7]})", 400, "ids must hold preset ids as strings, not 7"},
        {R"({"ids": "all"})", 400, "ids must be a list of preset ids, every preset once, first to last"},
        {R"({})", 400, "ids must be a list of preset ids, every preset once, first to last"},
        {R"({"ids": [], "first": true})", 400,
         "\"first\" is not a member of an order; give ids, or move and before"},
    };
    for (const Case& refused : cases) {
        const HttpResponse answer = sendBody(port(), "PUT", "/api/v1/presets/order", refused.body);
        EXPECT_EQ(answer.status, refused.status) << refused.body;
        EXPECT_EQ(answer.json()["error"], refused.error) << refused.body;
        EXPECT_EQ(get(port(), "/api/v1/presets").body, listing) << refused.body;
        EXPECT_EQ(readFile(presets() / "rundown.json"), rundown) << refused.body;
    }
    EXPECT_EQ(get(port(), "/api/v1/presets/order").status, 405);
}

TEST_F(DaemonApi, AShowImportAddsWhatIsMissingAndReplacesOnlyWhenAsked) {
    const Json a = create("A");
    const Json b = create("B");
    const std::string aId = a["id"];
    const std::string bId = b["id"];
    const std::string aFile = readFile(presets() / (aId + ".json"));
    ASSERT_EQ(del(port(), "/api/v1/presets/" + aId).status, 204);
    Json renamedB = b;
    renamedB["name"] = "B from the show";
    const Json show = Json{{"presets", {a, renamedB}}, {"order", {bId, aId}}};

    const HttpResponse merged = sendJson(port(), "POST", "/api/v1/show/import", show);
    ASSERT_EQ(merged.status, 200) << merged.body;
    EXPECT_EQ(
        merged.json(),
        (Json{
            {"added", {aId}}, {"replaced", Json::array()}, {"skipped", {bId}}, {"damaged", Json::array()}}));
    EXPECT_EQ(readFile(presets() / (aId + ".json")), aFile) << "stored as it was";
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{bId, aId})) << "added at the end";
    EXPECT_EQ(get(port(), "/api/v1/presets/" + bId).json()["name"], "B");

    Json replacing = show;
    replacing["replaceExisting"] = true;
    const HttpResponse replaced = sendJson(port(), "POST", "/api/v1/show/import", replacing);
    ASSERT_EQ(replaced.status, 200) << replaced.body;
    EXPECT_EQ(replaced.json()["replaced"], (Json{aId, bId}));
    EXPECT_EQ(get(port(), "/api/v1/presets/" + bId).json()["name"], "B from the show");
    EXPECT_EQ(listedIds(port()), (std::vector<std::string>{bId, aId})) << "replaced presets keep their place";
}

TEST_F(DaemonApi, AShowWithOneBrokenPresetStoresNothing) {
    const Json a = create("A");
    const std::string aId = a["id"];
    ASSERT_EQ(del(port(), "/api/v1/presets/" + aId).status, 204);
    Json noLayout = a;
    noLayout.erase("superSource");
    noLayout["id"] = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    Json badMotion = a;
    badMotion["id"] = "1b0e6f3c-1111-4aaa-8bbb-123456789abc";
    badMotion["motion"] = Json{{"masterDurationMs", -5}, {"boxes", Json::array()}};
    Json noSource = a;
    noSource.erase("source");
    noSource["id"] = "2b0e6f3c-1111-4aaa-8bbb-123456789abc";
    Json month13 = a;
    month13["createdAt"] = "2025-13-01T00:00:00.000Z";
    Json nullGrid = a;
    nullGrid["squareGrid"] = nullptr;
    nullGrid["id"] = "3b0e6f3c-1111-4aaa-8bbb-123456789abc";
    struct Case {
        Json body;
        std::string error;
    };
    const std::vector<Case> cases = {
        {Json{{"presets", {a, noLayout}}},
         "Preset 2 of the show is not a whole preset: superSource is missing"},
        {Json{{"presets", {a, a}}}, "Preset 2 of the show has the id " + aId + " of an earlier one"},
        // Files of earlier versions may lack these; a record to be stored is as the daemon writes it.
        {Json{{"presets", {a, noSource}}}, "Preset 2 of the show is not a whole preset: source must hold "
                                           "mode, productIdentifier and apiVersion "
                                           "as the daemon writes them"},
        {Json{{"presets", {month13}}}, "Preset 1 of the show is not a whole preset: createdAt must be a time "
                                       "such as 2025-03-01T19:04:05.123Z"},
        {Json{{"presets", {nullGrid}}},
         "Preset 1 of the show is not a whole preset: squareGrid is null; leave it out "
         "instead"},
        {Json{{"presets", {a, Json{{"name", "x"}}}}}, "Preset 2 of the show has no preset id"},
        {Json{{"presets", "all"}}, "presets must be a list of preset records"},
        {Json{{"presets", {a}}, {"order", {1}}}, "order must be a list of preset ids"},
        {Json{{"presets", {a}}, {"settings", Json::object()}},
         "\"settings\" is not a member of an import; give presets, order and replaceExisting"},
    };
    for (const Case& refused : cases) {
        const HttpResponse answer = sendJson(port(), "POST", "/api/v1/show/import", refused.body);
        EXPECT_EQ(answer.status, 400) << refused.body;
        EXPECT_EQ(answer.json()["error"], refused.error) << refused.body;
        EXPECT_EQ(namesIn(presets()), std::vector<std::string>{"rundown.json"}) << refused.body;
    }
    const HttpResponse motion =
        sendJson(port(), "POST", "/api/v1/show/import", Json{{"presets", {a, badMotion}}});
    EXPECT_EQ(motion.status, 400);
    EXPECT_EQ(motion.json()["error"].get<std::string>().find("Preset 2 of the show is not a whole preset: "),
              0u)
        << motion.body;
    EXPECT_EQ(namesIn(presets()), std::vector<std::string>{"rundown.json"});
}

TEST_F(DaemonApi, UnreadablePresetFilesAreSkippedAndLeftAlone) {
    ASSERT_EQ(daemon_->stop(SIGTERM), 0);
    const std::string brokenId = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string broken = "{\"id\": \"" + brokenId + "\", \"name\": ";
    writeFile(presets() / (brokenId + ".json"), broken);
    start();
    const Json record = create("Whole");
    const Json list = get(port(), "/api/v1/presets").json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], record["id"]);
    EXPECT_EQ(get(port(), "/api/v1/presets/" + brokenId).status, 404);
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
    writeAll(stalled, "POST /api/v1/presets HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                          "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"na");
    const int silent = connectTo(port());
    ASSERT_GE(silent, 0);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(get(port(), "/api/v1/status").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));

    for (const int fd : {stalled, silent}) {
        const auto closed = readUntilClosed(fd, std::chrono::seconds(5));
        EXPECT_TRUE(closed.has_value()) << "the daemon closes a stalled connection";
        ::close(fd);
    }
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 0u);
}

TEST_F(DaemonApi, KeepAliveConnectionsServeManyRequests) {
    const int fd = connectTo(port());
    ASSERT_GE(fd, 0);
    const std::string request =
        "GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n";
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
    const std::string head =
        "POST /api/v1/presets HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n";
    const std::string notChunked =
        "Transfer-Encoding must be chunked and nothing else; send other bodies with Content-Length";
    const std::string both = "A request must not have both Transfer-Encoding and Content-Length";
    struct Case {
        std::string request;
        std::string error;
    };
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
        const std::string id = create("Kept")["id"];
        // Read as a request of its own, this would delete the preset.
        const std::string hidden = "DELETE /api/v1/presets/" + id + " HTTP/1.1\r\n" + host + "\r\n";
        const std::string answers = exchangeRaw(port(), test.request + hidden);
        EXPECT_EQ(get(port(), "/api/v1/presets/" + id).status, 200) << test.request;
        EXPECT_EQ(countAnswers(answers), 1u) << test.request << answers;
        if (countAnswers(answers) == 0) {
            continue;
        }
        const HttpResponse answer = parseResponse(answers);
        EXPECT_EQ(answer.status, 400) << test.request;
        EXPECT_EQ(answer.header("connection"), "close") << test.request;
        EXPECT_EQ(answer.json(), (Json{{"error", test.error}})) << test.request;
    }

    // Chunked alone, in any case and with spaces around it, is fine.
    const std::string body = presetBody("Chunked", quadBoxes()).dump();
    std::ostringstream size;
    size << std::hex << body.size();
    const HttpResponse created =
        parseResponse(exchangeRaw(port(), head + "Transfer-Encoding:  Chunked \r\nConnection: close\r\n\r\n" +
                                              size.str() + "\r\n" + body + "\r\n0\r\n\r\n"));
    EXPECT_EQ(created.status, 201) << created.body;
}

} // namespace
} // namespace orbitcast::testing
