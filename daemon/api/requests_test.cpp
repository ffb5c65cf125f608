// The API's answers to requests it refuses, and to what changes nothing: asked of the handlers in this
// process, as the daemon's event loop asks them, on a data directory of the test's own.
#include "testing/api_bodies.hpp"
#include "testing/boxes.hpp"
#include "testing/in_process_api.hpp"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace orbitcast::testing {
namespace {

namespace fs = std::filesystem;

// Sends requests to the API through port() and pins the exact status and error text of the
// refusals. The tests mostly take a valid body, spoil one thing in it and send it, then compare
// the listing, the files on disk or the switcher's state with what they were before. Files are
// read straight from the data directory, so a refusal is judged by what is stored and not by the
// answer alone. The switcher in use is the simulated one, and its SuperSource 0 starts out with
// the quadBoxes() layout that several tests expect to find again.
class ApiRequests : public InProcessApi {
protected:
    // Returns the record as the daemon answered it, so callers can take the id it was given. The
    // status is checked with EXPECT because gtest's ASSERT macros need a function that returns
    // void; a failed create therefore still goes on to parse the body.
    Json create(const std::string& name, const Json& boxes = quadBoxes()) {
        const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", presetBody(name, boxes));
        EXPECT_EQ(created.status, 201) << created.body;
        return created.json();
    }
};

// Each bad body goes out twice, as a new preset and as an update of the stored one, so both ways
// of writing a preset must refuse it.
TEST_F(ApiRequests, BadPresetBodiesAreRefusedAndChangeNothing) {
    const Json existing = create("Keep me");
    // The raw text of the file is kept rather than the parsed record, so any rewrite that alters
    // the text shows up at the end of the test.
    const std::string before = readFile(presets() / (existing["id"].get<std::string>() + ".json"));
    // The outer object is the first level, so 64 opening brackets inside it reach level 65, one
    // more than the limit of 64.
    std::string deep = R"({"name":"x","superSource":)" + std::string(64, '[') + std::string(64, ']') + "}";
    // The two boxes differ in their source but share id 1, and it is the id that may not repeat.
    Json twice =
        presetBody("x", Json::array({boxJson(1, true, 1, 0, 0, 400), boxJson(1, true, 2, 0, 0, 400)}));
    Json textX = presetBody("x", quadBoxes());
    textX["superSource"]["boxes"][2]["x"] = "12";
    Json noCrop = presetBody("x", quadBoxes());
    noCrop["superSource"]["boxes"][0].erase("cropLeft");
    Json badMotion = presetBody("x", quadBoxes());
    // The motion entry has a delay but no live box. The missing member must be named by its path,
    // with the entry counted from zero.
    badMotion["motion"] = Json{{"masterDurationMs", 1000}, {"boxes", Json::array({Json{{"delayMs", 10}}})}};
    Json negativeDelay = presetBody("x", quadBoxes());
    // A whole live box is given here, so the check gets past that member and reaches the delay,
    // which is one below the lowest allowed value of 0.
    negativeDelay["motion"] = Json{{"masterDurationMs", 1000},
                                   {"boxes", Json::array({Json{{"live", quadBoxes()[0]}, {"delayMs", -1}}})}};

    // Bodies are held as text because some of them cannot be built as Json at all. The first is 9
    // bytes long and breaks off, so the error is reported at byte 10, just past its end. In the
    // second, C3 opens a two-byte UTF-8 sequence that 28 cannot continue. The number 1e999 is
    // valid JSON but beyond the largest double, about 1.8e308.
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
    // Every round starts from a fresh body with complete art and borders, so the one value put in
    // is the one thing wrong and the message can be matched in full.
    for (const auto& [pointer, value, message] : parts) {
        Json body = presetBody("x", quadBoxes());
        body["superSource"]["art"] = kPlainArt;
        body["superSource"]["border"] = kPlainBorder;
        body["superSource"]["boxes"][2]["border"] = boxBorderJson(true, 100, 0);
        // The pointer replaces whatever stands at that path, a single value or, for
        // /superSource/art, the whole object. Its box index counts from zero, as the index in the
        // message does: boxes/2 is reported as boxes[2].
        body[Json::json_pointer(pointer)] = value;
        cases.emplace_back(body.dump(), message);
    }
    // Art that is given must be given whole: a member left out is refused and not filled with a
    // default. The loop variable is a std::string so that it can be joined to the literals in the
    // message.
    for (const std::string member : {"preMultiplied", "cutSource"}) {
        Json body = presetBody("x", quadBoxes());
        body["superSource"]["art"] = kPlainArt;
        body["superSource"]["art"].erase(member);
        cases.emplace_back(body.dump(), "superSource.art." + member + " is missing");
    }
    for (const auto& [body, message] : cases) {
        // The text goes out as it stands, because building it through Json would fail for the
        // malformed cases.
        const HttpResponse refused = sendBody(port(), "POST", "/api/v1/presets", body);
        EXPECT_EQ(refused.status, 400) << body;
        EXPECT_EQ(refused.json()["error"], message) << body;
        // The update aims at the preset made at the start. Were one of these bodies accepted, it
        // would overwrite that file and the last comparison would fail.
        const HttpResponse refusedUpdate =
            sendBody(port(), "PUT", "/api/v1/presets/" + existing["id"].get<std::string>(), body);
        EXPECT_EQ(refusedUpdate.status, 400) << body;
    }
    // A count of one shows that no refused POST left a preset behind; the file comparison after it
    // covers the refused PUTs.
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 1u);
    EXPECT_EQ(readFile(presets() / (existing["id"].get<std::string>() + ".json")), before);
}

// These refusals concern the request's form (method, path, content type, size) and not the values
// inside a body.
TEST_F(ApiRequests, RequestsOutsideTheApiGetTheirStatusCodes) {
    // The body is a valid preset, so in the 415 cases the content type is the only reason left to
    // refuse it.
    const std::string valid = presetBody("x", quadBoxes()).dump();
    struct Case {
        HttpRequest request;
        int status;
        std::string error;
    };
    // The first case has no content type and the second has a wrong one, and both get the same
    // answer. A wrong method gives 405 with the methods that path does take, even though no
    // content type was sent. The large bodies hold 1048577 bytes, one more than 1 MiB, and the
    // limit holds for OPTIONS as well as POST.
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
    // The header also mixes upper and lower case, so the type has to be matched without regard to
    // case. Status 201 shows that the body was really read and stored.
    EXPECT_EQ(charset.status, 201);
}

// An id that is not in the exact form the daemon writes must get the same 404 as an unknown one,
// for reading and for deleting.
TEST_F(ApiRequests, OnlyCanonicalVersion4IdsReachTheStore) {
    const std::string id = create("Real")["id"];
    std::string upper = id;
    for (char& c : upper) {
        // std::toupper is undefined for negative values other than EOF, and a plain char may be
        // negative, so the character passes through unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Gives the ids that climb with ".." a real file to aim at, so the end of the test can show
    // that no DELETE removed it.
    writeFile(dir_.path() / "secret.json", R"({"id":"x"})");
    // Each text misses the form in its own way: upper case, a path, an encoded slash, one
    // character too many, a plain word, version digit 1 where a 4 belongs, and 35 characters in
    // place of 36.
    for (const std::string& text :
         {upper, std::string("../secret"), std::string("..%2Fsecret"), id + "x", std::string("capture2"),
          std::string("123e4567-e89b-12d3-a456-426614174000"), id.substr(0, 35)}) {
        const HttpResponse answer = get(port(), "/api/v1/presets/" + text);
        EXPECT_EQ(answer.status, 404) << text;
        // The message repeats the id just as it was sent, so "..%2Fsecret" comes back with its %2F
        // still encoded.
        EXPECT_EQ(answer.json()["error"], "No preset has the id " + text);
        EXPECT_EQ(del(port(), "/api/v1/presets/" + text).status, 404) << text;
    }
    // The upper-case, lengthened and shortened forms all derive from this id, so its survival
    // shows that none of those deletes was matched loosely to it.
    EXPECT_EQ(get(port(), "/api/v1/presets/" + id).status, 200);
    EXPECT_TRUE(fs::exists(dir_.path() / "secret.json"));
}

TEST_F(ApiRequests, SettingsKeepUnknownMembersAndRefuseBadValues) {
    // With nothing stored, the answer holds the default rate of 50 and no atemHost member at all,
    // since the whole object is compared.
    EXPECT_EQ(get(port(), "/api/v1/settings").json(), (Json{{"frameRateHz", 50}}));
    // The daemon is stopped while the file is replaced, so that the next start reads the new
    // contents and no running daemon is holding older settings.
    stop();
    writeFile(settingsPath(), R"({"theme": "dark", "frameRateHz": 25})");
    start();
    // The unknown "theme" member stays in the file but is not served.
    EXPECT_EQ(get(port(), "/api/v1/settings").json(), (Json{{"frameRateHz", 25}}));

    const HttpResponse changed = sendBody(port(), "PUT", "/api/v1/settings", R"({"frameRateHz": 29.97})");
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(changed.json(), (Json{{"frameRateHz", 29.97}}));
    // Changing one setting must carry over members the daemon does not know. Writing back just the
    // known settings would lose "theme" here.
    EXPECT_EQ(Json::parse(readFile(settingsPath())), (Json{{"theme", "dark"}, {"frameRateHz", 29.97}}));

    const std::string stored = readFile(settingsPath());
    // 0 and 61 lie just outside the range of 1 to 60. The body with "theme" also holds a valid
    // rate of 30, which must not be applied: one bad member refuses the whole request.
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
    // Compares the file's text, so neither the refused rates nor the valid 30 sent beside "theme"
    // may have reached it.
    EXPECT_EQ(readFile(settingsPath()), stored);
}

TEST_F(ApiRequests, ConnectionRefusesWhatIsNotAHostAndKeepsTheStoredOne) {
    // Stored through the settings, which do not connect: these tests send nothing to a switcher.
    ASSERT_EQ(sendBody(port(), "PUT", "/api/v1/settings", R"({"atemHost": "atem-studio.local"})").status,
              200);

    // A dotted number that is not a full IPv4 address must not pass as a host name either: 256
    // exceeds an octet's 255, "10.0.0" has three parts, and "010" has a leading zero, which some
    // parsers read as octal. A URL, an IPv6 address and a name starting with a hyphen are refused
    // too, while a host of blanks gets a message of its own.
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
    // A refused connection must leave the host stored earlier in place, not clear it or replace
    // it.
    EXPECT_EQ(get(port(), "/api/v1/settings").json()["atemHost"], "atem-studio.local");
}

// Covers both headers that decide who may ask: Origin, which names the page, and Host, which names
// the address the request was sent to.
TEST_F(ApiRequests, ThePageOriginsGetCorsAndOthersAreRefused) {
    for (const std::string origin :
         {"orbitcast://localhost", "http://localhost:5173", "http://127.0.0.1:5173"}) {
        // This is the request a browser sends by itself before a cross-origin POST with a JSON
        // body. Without a fitting answer to it, the POST is never sent.
        const HttpResponse preflight =
            send(port(), {.method = "OPTIONS",
                          .target = "/api/v1/presets",
                          .headers = {{"Origin", origin},
                                      {"Access-Control-Request-Method", "POST"},
                                      {"Access-Control-Request-Headers", "content-type"}}});
        EXPECT_EQ(preflight.status, 204) << origin;
        // The answer names the very origin that asked and not a wildcard, so it differs from one
        // origin to the next.
        EXPECT_EQ(preflight.header("access-control-allow-origin"), origin);
        EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET, POST, PUT, DELETE");
        EXPECT_EQ(preflight.header("access-control-allow-headers"),
                  "content-type, if-match, idempotency-key");
        // Because the answer depends on Origin, a cache must be told so, or it could hand one
        // origin's answer to another.
        EXPECT_EQ(preflight.header("vary"), "Origin");
        EXPECT_FALSE(preflight.hasHeader("access-control-allow-credentials"));

        const HttpResponse status =
            send(port(), {.target = "/api/v1/status", .headers = {{"Origin", origin}}});
        EXPECT_EQ(status.status, 200);
        EXPECT_EQ(status.header("access-control-allow-origin"), origin);
        // Scripts can read just a few headers of a cross-origin answer by default, and ETag is not
        // among them, so it has to be listed.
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
        // Both methods are tried because a plain GET has no preflight before it, so the refusal
        // cannot rest on OPTIONS alone.
        for (const std::string method : {"GET", "OPTIONS"}) {
            const HttpResponse refused =
                send(port(), {.method = method, .target = "/api/v1/status", .headers = {{"Origin", origin}}});
            EXPECT_EQ(refused.status, 403) << origin;
            EXPECT_FALSE(refused.hasHeader("access-control-allow-origin")) << origin;
            EXPECT_EQ(refused.json()["error"], "Requests from the origin " + origin + " are not allowed");
        }
    }

    // The port is not fixed in the test, so the expected hosts and the error text are built from
    // the one in use.
    const std::string p = std::to_string(port());
    // Host names are matched without regard to case, and the IPv6 loopback address stands in
    // brackets, as it must when a port follows.
    for (const std::string& host : {"localhost:" + p, "LocalHost:" + p, "[::1]:" + p}) {
        EXPECT_EQ(send(port(), {.target = "/api/v1/status", .host = host}).status, 200) << host;
    }
    // The vector type is spelled out because the list mixes literals with std::string values, from
    // which no single element type can be deduced. A right address with no port, or with the next
    // port up, is refused as well.
    for (const std::string& host :
         std::vector<std::string>{"evil.example:" + p, "127.0.0.1", "127.0.0.1:" + std::to_string(port() + 1),
                                  "localhost.evil.example:" + p, std::string()}) {
        // An allowed origin is sent along, so the host alone causes the refusal, and a good origin
        // does not earn the CORS header when the host is wrong.
        const HttpResponse refused = send(
            port(),
            {.target = "/api/v1/status", .headers = {{"Origin", "orbitcast://localhost"}}, .host = host});
        EXPECT_EQ(refused.status, 403) << host;
        EXPECT_FALSE(refused.hasHeader("access-control-allow-origin")) << host;
        EXPECT_EQ(refused.json()["error"],
                  "Requests must be addressed to 127.0.0.1:" + p + ", localhost:" + p + " or [::1]:" + p);
    }
}

TEST_F(ApiRequests, BadRecallsAreRefusedAndMoveNothing) {
    // The body is well formed, so it passes readRecallRequest and is turned away in startRecall,
    // where live is compared with the switcher in use. That is why the answer is 409 and not 400.
    Json live{{"presetId", "x"}, {"live", true}, {"superSource", layoutJson(quadBoxes())}};
    const HttpResponse refused = sendJson(port(), "POST", "/api/v1/recalls", live);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.json()["error"],
              "A live recall needs a switcher on the network; the simulated switcher is "
              "active, so recall with live set to false");
    Json boxes = quadBoxes();
    // The layout asked for puts the first box at x 0, so that a recall that got through could be
    // seen in the state read at the end.
    boxes[0]["x"] = 0;
    // These fail while the body is read, before the switcher is asked for anything. The last case
    // shows that a message names a box by its place in the list: the box with id 2 stands second
    // and is reported as boxes[1].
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
    // Any whole number is accepted as an id when the body is read, even -1. The refusal comes from
    // reading that SuperSource from the switcher, hence 409. No live member is given, and the
    // recall still passes as one for the simulated switcher.
    for (const int id : {1, -1}) {
        const HttpResponse elsewhere = sendJson(port(), "POST", "/api/v1/recalls",
                                                Json{{"superSource", Json{{"id", id}, {"boxes", boxes}}}});
        EXPECT_EQ(elsewhere.status, 409);
        EXPECT_EQ(elsewhere.json()["error"],
                  "The switcher has no SuperSource " + std::to_string(id) + "; it has SuperSource 0 only");
    }
    // startRecall reads the SuperSource before it starts the animator, so every refusal above must
    // leave the boxes as they were.
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], quadBoxes());
}

// The same promise for recallPreset, which checks the body's members, then live, then reads the
// preset, and then hands over to the same recall code as POST /recalls.
TEST_F(ApiRequests, BadRecallsByIdAreRefusedAndMoveNothing) {
    const std::string target = "/api/v1/presets/" +
                               create("Moved",
                                      [] {
                                          // The lambda is called on the spot, which lets target be
                                          // const. One box gets size 300 so that the stored layout
                                          // is meant to differ from the one on the switcher.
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
    // The live case goes the whole way through the stored preset to startRecall and gets the same
    // 409 as a recall by body. The long id is well formed but belongs to no preset. "../settings"
    // is taken as the id between the two parts of the path and does not lead to the settings.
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
    // Storing does not ask which SuperSources the switcher has, so this preset is accepted with
    // 201 and fails later, when it is recalled.
    elsewhere["superSource"]["id"] = 1;
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", elsewhere);
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.json()["id"];
    // With no body, recallPreset takes live from the switcher itself. The live check therefore
    // passes, and the missing SuperSource is what remains to refuse.
    const HttpResponse refused =
        send(port(), HttpRequest{.method = "POST", .target = "/api/v1/presets/" + id + "/recall"});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.json()["error"], "The switcher has no SuperSource 1; it has SuperSource 0 only");
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], quadBoxes());
}

// A preset body whose every value lies at an end of the switcher's ranges, with a motion plan and grid
// settings.
Json bodyAtTheEnds() {
    // The first two boxes sit at opposite ends: source 65535, x -4800, y 3400 and size 70 against
    // source 0, x 4800, y -3400 and size 1000.
    Json boxes =
        Json::array({boxJson(0, true, 65535, -4800, 3400, 70), boxJson(1, true, 0, 4800, -3400, 1000),
                     boxJson(2, true, 3, 0, 0, 500), boxJson(3, false, 4, 0, 0, 500)});
    // All four crops are at their maximum at once. Each is held to its own range and not to a sum:
    // top and bottom come to 36000 together and are still accepted.
    boxes[2]["cropTop"] = 18000;
    boxes[2]["cropBottom"] = 18000;
    boxes[2]["cropLeft"] = 32000;
    boxes[2]["cropRight"] = 32000;
    Json body = presetBody("At the ends", boxes);
    // The two entries swap the extremes, a delay of 60000 with a duration of 0 and the reverse, so
    // both ends of both ranges are used.
    body["motion"] =
        Json{{"masterDurationMs", 60000},
             {"boxes", Json::array({Json{{"live", boxes[0]}, {"delayMs", 60000}, {"durationMs", 0}},
                                    Json{{"live", boxes[1]}, {"delayMs", 0}, {"durationMs", 60000}}})}};
    body["widescreenGridSubdivisions"] = 64;
    body["squareGridSubdivisions"] = 1;
    return body;
}

// First shows that the end values themselves are accepted, then moves one value at a time out of
// range and offers it to every way in that takes it: create, update, import, and recall or
// capture.
TEST_F(ApiRequests, ValuesBeyondTheSwitchersRangesAreRefusedWhereTheyEnter) {
    const Json ends = bodyAtTheEnds();
    const HttpResponse created = sendJson(port(), "POST", "/api/v1/presets", ends);
    ASSERT_EQ(created.status, 201) << created.body;
    const Json record = created.json();
    const std::string id = record["id"];
    // The layout must come back exactly as sent, with no value rounded or clamped.
    EXPECT_EQ(record["superSource"], ends["superSource"]);
    EXPECT_EQ(sendJson(port(), "PUT", "/api/v1/presets/" + id, ends).status, 200);
    // Read after the PUT, which may rewrite the file, so the comparison at the end is with the
    // last accepted version.
    const std::string file = readFile(presets() / (id + ".json"));
    Json recallAtTheEnds{{"live", false}, {"superSource", ends["superSource"]}, {"motion", ends["motion"]}};
    // The preset already covers the upper end of 60000, so the recall takes the lower end, 0.
    recallAtTheEnds["motion"]["masterDurationMs"] = 0;
    EXPECT_EQ(sendJson(port(), "POST", "/api/v1/recalls", recallAtTheEnds).status, 200);
    // Moves the boxes back to the quad layout, so the state saved next differs from what
    // recallAtTheEnds asks for and a bad recall that got through would show.
    const Json quadRecall{{"superSource", layoutJson(quadBoxes())},
                          {"motion", Json{{"masterDurationMs", 0}, {"boxes", Json::array()}}}};
    EXPECT_EQ(sendJson(port(), "POST", "/api/v1/recalls", quadRecall).status, 200);
    const Json quadState = get(port(), "/api/v1/state").json();

    struct Case {
        std::string pointer;
        Json value;
        std::string error;
    };
    // 3400.5 and 69.9 miss their limits by a fraction, so the check must use the number as given
    // and not after rounding: rounded, 69.9 would be 70 and pass. Most others are one step
    // outside.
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
        // Works on a copy of the accepted body, so the changed value is the sole cause of the
        // error.
        body[Json::json_pointer(test.pointer)] = test.value;
        const HttpResponse create = sendJson(port(), "POST", "/api/v1/presets", body);
        EXPECT_EQ(create.status, 400);
        EXPECT_EQ(create.json()["error"], test.error);
        const HttpResponse update = sendJson(port(), "PUT", "/api/v1/presets/" + id, body);
        EXPECT_EQ(update.status, 400);
        EXPECT_EQ(update.json()["error"], test.error);

        // An import needs a whole record with the members the daemon adds, so it starts from the
        // stored record and not from the request body.
        Json imported = record;
        imported[Json::json_pointer(test.pointer)] = test.value;
        // Tried as a new preset under an unused id and as a replacement for the stored one, since
        // the two may not differ in what they let in.
        for (const bool replace : {false, true}) {
            imported["id"] = replace ? id : "7c1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d5e";
            const HttpResponse import = sendJson(port(), "POST", "/api/v1/show/import",
                                                 Json{{"presets", {imported}}, {"replaceExisting", replace}});
            EXPECT_EQ(import.status, 400);
            // The import adds which preset of the show is at fault, counted from 1, and then gives
            // the same text as the other requests.
            EXPECT_EQ(import.json()["error"], "Preset 1 of the show is not a whole preset: " + test.error);
        }

        // A recall takes a layout and a motion plan but no grid settings. Those enter through a
        // capture instead, whose body here holds a name and the grid value.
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
    // The one preset left must be the first one: neither a create, an import under the new id nor
    // a capture may have added another.
    const Json list = get(port(), "/api/v1/presets").json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], id);
    EXPECT_EQ(readFile(presets() / (id + ".json")), file);
    EXPECT_EQ(get(port(), "/api/v1/state").json(), quadState);
}

TEST_F(ApiRequests, AnOrderThatIsNotExactlyThePresetsIsRefusedAndChangesNothing) {
    const std::string a = create("A")["id"];
    const std::string b = create("B")["id"];
    // A well-formed id that no preset has, so it is refused as unknown and not as malformed.
    const std::string gone = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    const std::string listing = get(port(), "/api/v1/presets").body;
    // The order is checked in two places after each refusal, in the served listing and in this
    // file.
    const std::string rundown = readFile(presets() / "rundown.json");
    struct Case {
        std::string body;
        unsigned status;
        std::string error;
    };
    // Status 409 is for a proper list that does not match the stored presets, where listing them
    // again helps; 400 is for a list that is wrong in itself. Form is judged first: the list with
    // "../x" also lacks a preset, and so does the empty list sent with "first", yet both get 400.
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
    // A 405 and not a 404 shows that "order" is a path of its own and is not looked up as a preset
    // id.
    EXPECT_EQ(get(port(), "/api/v1/presets/order").status, 405);
}

TEST_F(ApiRequests, AShowWithOneBrokenPresetStoresNothing) {
    // Creating a preset and deleting it again yields a complete record as the daemon writes it,
    // while leaving no preset in the store that an import could clash with.
    const Json a = create("A");
    const std::string aId = a["id"];
    ASSERT_EQ(del(port(), "/api/v1/presets/" + aId).status, 204);
    Json noLayout = a;
    noLayout.erase("superSource");
    // The spoiled records get ids of their own, since one sharing the id of the good record before
    // it could be refused as a duplicate instead.
    noLayout["id"] = "0b0e6f3c-1111-4aaa-8bbb-123456789abc";
    Json badMotion = a;
    badMotion["id"] = "1b0e6f3c-1111-4aaa-8bbb-123456789abc";
    badMotion["motion"] = Json{{"masterDurationMs", -5}, {"boxes", Json::array()}};
    Json noSource = a;
    noSource.erase("source");
    noSource["id"] = "2b0e6f3c-1111-4aaa-8bbb-123456789abc";
    Json month13 = a;
    // This record keeps the id of the good one because it is sent alone, where nothing can clash
    // with it.
    month13["createdAt"] = "2025-13-01T00:00:00.000Z";
    Json nullGrid = a;
    // A null is not treated as a member left out: the refusal asks for it to be omitted.
    nullGrid["squareGrid"] = nullptr;
    nullGrid["id"] = "3b0e6f3c-1111-4aaa-8bbb-123456789abc";
    struct Case {
        Json body;
        std::string error;
    };
    // In most cases the good record comes first, so storing records one by one as they are checked
    // would leave it behind when the second fails. The whole show has to pass before anything is
    // written.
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
        // With the preset deleted, rundown.json is the one file in the directory, so any other
        // name would be a record that a refused import had stored.
        EXPECT_EQ(namesIn(presets()), std::vector<std::string>{"rundown.json"}) << refused.body;
    }
    const HttpResponse motion =
        sendJson(port(), "POST", "/api/v1/show/import", Json{{"presets", {a, badMotion}}});
    EXPECT_EQ(motion.status, 400);
    // Finding the text at position 0 means the message starts with it. The part after it, which
    // tells what is wrong with the motion plan, is left open here.
    EXPECT_EQ(motion.json()["error"].get<std::string>().find("Preset 2 of the show is not a whole preset: "),
              0u)
        << motion.body;
    EXPECT_EQ(namesIn(presets()), std::vector<std::string>{"rundown.json"});
}

} // namespace
} // namespace orbitcast::testing
