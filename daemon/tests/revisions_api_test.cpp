// Revisions and idempotency keys of presets over HTTP, against the real daemon: what keeps two windows from
// losing each other's work, and a page that sends its offline work again from storing it twice.
#include "testing/boxes.hpp"
#include "testing/daemon_process.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace orbitcast::testing {
namespace {

namespace fs = std::filesystem;

using Headers = std::vector<std::pair<std::string, std::string>>;

// Drives the real daemon over HTTP to check how preset revisions and idempotency keys guard stored
// work. A revision travels as an ETag: a test keeps the one from an answer and sends it back in
// If-Match, and a write onto an outdated one must be refused without touching the preset's file. A
// key sent with a create or capture must lead back to the preset it first made, even after a
// restart, a rename or a deletion. The fixture keeps one directory and one port for the whole
// test, so a restarted daemon finds the same presets at the same address.
Json presetBody(const std::string& name, int x = -800) {
    Json boxes = quadBoxes();
    boxes[0]["x"] = x;
    return Json{{"name", name}, {"superSource", layoutJson(boxes)}};
}

// An ETag as the daemon sends it: a revision of 16 hexadecimal digits in double quotes.
bool isEntityTag(const std::string& text) {
    // 18 characters are 16 digits and two quotes. The search starts behind the opening quote, so a
    // first non-hexadecimal character at index 17 means indices 1 to 16 are all lower-case digits
    // and only the closing quote stopped it.
    return text.size() == 18 && text.front() == '"' && text.back() == '"' &&
           text.find_first_not_of("0123456789abcdef", 1) == 17;
}

// Holds what must survive a restart, the directory and the port, apart from the daemon process,
// which is replaced.
class PresetRevisions : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // The new process is constructed before the assignment destroys the old one, so a daemon that
    // still runs would hold the port; restart() therefore stops it first.
    void start() {
        daemon_ = std::make_unique<DaemonProcess>(DaemonOptions{
            .presetDirectory = presets(),
            .settingsPath = dir_.path() / "settings.json",
            .port = port_,
            .extraEnvironment = {{"ORBITCAST_DEV_ORIGINS", "1"}},
            .pipeOutput = false,
        });
        ASSERT_TRUE(daemon_->waitUntilListening());
    }

    // The clean stop with status 0 is part of the check. A failed assertion here returns from this
    // helper only, not from the test that called it.
    void restart() {
        ASSERT_EQ(daemon_->stop(SIGTERM), 0);
        start();
    }

    fs::path presets() const { return dir_.path() / "presets"; }
    fs::path fileOf(const std::string& id) const { return presets() / (id + ".json"); }
    std::uint16_t port() const { return port_; }

    // The headers are taken by value, so adding Content-Type leaves the caller's list as it was
    // and a test can send the same key list many times.
    HttpResponse write(const std::string& method, const std::string& target, const Json& body,
                       Headers headers = {}) {
        headers.emplace_back("Content-Type", "application/json");
        return send(port_, {.method = method, .target = target, .body = body.dump(), .headers = headers});
    }

    TempDir dir_;
    std::uint16_t port_ = freePort();
    // Declared last and so destroyed first: the daemon object goes before the directory it works
    // in.
    std::unique_ptr<DaemonProcess> daemon_;
};

TEST_F(PresetRevisions, AWriteOntoARevisionReadBeforeAnotherWriteIsRefusedWithTheStoredPreset) {
    const HttpResponse created = write("POST", "/api/v1/presets", presetBody("Interview"));
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.json()["id"];
    const std::string target = "/api/v1/presets/" + id;
    const std::string loaded = created.header("etag");
    EXPECT_TRUE(isEntityTag(loaded)) << loaded;
    EXPECT_EQ(get(port(), target).header("etag"), loaded);

    // Windows A and B both loaded it; A moves box 1 and saves.
    const HttpResponse a = write("PUT", target, presetBody("Interview", -700), {{"If-Match", loaded}});
    ASSERT_EQ(a.status, 200) << a.body;
    const std::string afterA = a.header("etag");
    EXPECT_TRUE(isEntityTag(afterA)) << afterA;
    EXPECT_NE(afterA, loaded);
    EXPECT_EQ(get(port(), target).header("etag"), afterA);

    // B moves box 2 and saves: refused, told of A's version, and A's work is still there.
    const std::string stored = readFile(fileOf(id));
    // B's body starts from the preset as first loaded, with box 1 still at x -800. Had it been
    // accepted, A's -700 would be gone although B only moved box 2.
    Json moved = presetBody("Interview");
    moved["superSource"]["boxes"][1]["x"] = 900;
    const HttpResponse b = write("PUT", target, moved, {{"If-Match", loaded}});
    ASSERT_EQ(b.status, 409) << b.body;
    const Json conflict = b.json();
    EXPECT_EQ(conflict["error"], "The preset " + id +
                                     " has changed since you read it: it is now at revision " + afterA +
                                     ". Its current record is in preset; make your change to that and " +
                                     "send it with If-Match: " + afterA);
    EXPECT_EQ(conflict["preset"], get(port(), target).json());
    // The JSON field carries the bare digits, the header the same digits in quotes.
    EXPECT_EQ("\"" + conflict["revision"].get<std::string>() + "\"", afterA);
    EXPECT_EQ(b.header("etag"), afterA);
    EXPECT_EQ(readFile(fileOf(id)), stored) << "a refused write changes nothing";

    const HttpResponse deleted = del(port(), target);
    ASSERT_EQ(deleted.status, 204) << "without If-Match the last writer wins, as before";
    // Creating still works after the delete.
    ASSERT_EQ(write("POST", "/api/v1/presets", presetBody("Other")).status, 201);
}

TEST_F(PresetRevisions, IfMatchNamesRevisionsToWriteOntoOrAsksNothing) {
    const HttpResponse created = write("POST", "/api/v1/presets", presetBody("Wide"));
    const std::string id = created.json()["id"];
    const std::string target = "/api/v1/presets/" + id;
    std::string current = created.header("etag");
    const std::string older = current;
    // Each accepted write moves current on to the new tag, so the next call names the latest
    // revision, while older stays at the one from the create. Call order therefore matters in the
    // checks below.
    auto update = [&](const Headers& headers) {
        const HttpResponse answer = write("PUT", target, presetBody("Wide", -600), headers);
        if (answer.status == 200) {
            current = answer.header("etag");
        }
        return answer.status;
    };
    EXPECT_EQ(update({{"If-Match", current}}), 200);
    EXPECT_EQ(update({{"If-Match", older + ", " + current}}), 200) << "one of several";
    EXPECT_EQ(update({{"If-Match", older}, {"If-Match", current}}), 200) << "one field on each line";
    EXPECT_EQ(update({{"If-Match", "*"}}), 200);
    EXPECT_EQ(update({}), 200);
    // The only tag named is the create's, which the accepted updates have left behind.
    EXPECT_EQ(update({{"If-Match", older}}), 409);

    const std::string form =
        "If-Match takes the ETag of a preset as the daemon sent it, such as "
        "\"0123456789abcdef\" with its double quotes, several of them separated by commas, "
        "or *";
    const std::string stored = readFile(fileOf(id));
    // Four malformed values: the tag stripped of its quotes, an empty field, a list that ends in a
    // comma, and a weak tag, which gets a message of its own. They answer 400, not 409, because
    // the header itself cannot be used.
    for (const auto& [header, error] : std::vector<std::pair<std::string, std::string>>{
             {current.substr(1, 16), form},
             {"", form},
             {current + ",", form},
             {"W/" + current,
              "If-Match takes strong entity tags only, as the daemon sends them, not the weak "
              "tag W/" +
                  current},
         }) {
        // x 0 differs from the stored -600, so a write that slipped through would show in the file
        // comparison after the loop.
        const HttpResponse put = write("PUT", target, presetBody("Wide", 0), {{"If-Match", header}});
        EXPECT_EQ(put.status, 400) << header;
        EXPECT_EQ(put.json()["error"], error) << header;
        // A delete must refuse the same headers, or a malformed condition would remove the preset
        // as if none had been sent.
        const HttpResponse removed =
            send(port(), {.method = "DELETE", .target = target, .headers = {{"If-Match", header}}});
        EXPECT_EQ(removed.status, 400) << header;
    }
    EXPECT_EQ(readFile(fileOf(id)), stored);

    // An outdated delete is refused like an outdated write, but its message says how to delete the
    // preset anyway instead of how to redo a change.
    const HttpResponse refused =
        send(port(), {.method = "DELETE", .target = target, .headers = {{"If-Match", older}}});
    ASSERT_EQ(refused.status, 409);
    EXPECT_EQ(refused.json()["error"],
              "The preset " + id + " has changed since you read it: it is now at revision " + current +
                  ". Its current record is in preset; to delete it all the " +
                  "same, send the delete with If-Match: " + current);
    EXPECT_TRUE(fs::exists(fileOf(id)));
    EXPECT_EQ(send(port(), {.method = "DELETE", .target = target, .headers = {{"If-Match", current}}}).status,
              204);
    // The tag was valid until the delete, yet the answer is 404: a missing preset is not reported
    // as a conflict, and the write does not bring it back.
    EXPECT_EQ(write("PUT", target, presetBody("Gone"), {{"If-Match", current}}).status, 404);
}

// Checks that a revision belongs to what is stored on disk and not to the running process.
TEST_F(PresetRevisions, ARevisionOutlivesARestartAndAnEditOfTheFileIsANewOne) {
    const HttpResponse created = write("POST", "/api/v1/presets", presetBody("Kept"));
    const std::string id = created.json()["id"];
    const std::string target = "/api/v1/presets/" + id;
    const std::string revision = created.header("etag");
    restart();
    EXPECT_EQ(get(port(), target).header("etag"), revision);

    // Another program rewrites the file, indented: the same record, other bytes.
    writeFile(fileOf(id), Json::parse(readFile(fileOf(id))).dump(2) + "\n");
    const HttpResponse edited = get(port(), target);
    EXPECT_EQ(edited.json(), created.json());
    // The parsed record is equal but the tag is not, so a client that read before the edit has to
    // read again: its write gets 409 below, and one with the new tag gets 200.
    EXPECT_NE(edited.header("etag"), revision);
    EXPECT_EQ(write("PUT", target, presetBody("Over it"), {{"If-Match", revision}}).status, 409);
    EXPECT_EQ(write("PUT", target, presetBody("Onto it"), {{"If-Match", edited.header("etag")}}).status, 200);
}

TEST_F(PresetRevisions, ACreateSentAgainWithItsKeyAnswersThePresetItMade) {
    const Headers key = {{"Idempotency-Key", "5a7e0c1e-9d4a-4e6b-8a1c-2b3d4e5f6a7b"}};
    const HttpResponse first = write("POST", "/api/v1/presets", presetBody("Made offline"), key);
    ASSERT_EQ(first.status, 201) << first.body;
    const std::string id = first.json()["id"];

    // The page went away before it took the answer in; the next one sends the same request again.
    const HttpResponse again = write("POST", "/api/v1/presets", presetBody("Made offline"), key);
    // 201 stands for a preset made now, 200 for one that the key had already made; record and tag
    // are those of the first answer.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json(), first.json());
    EXPECT_EQ(again.header("etag"), first.header("etag"));
    restart();
    // The key must be remembered beyond the process, or this request would make a second preset
    // and the count below would be 2.
    EXPECT_EQ(write("POST", "/api/v1/presets", presetBody("Made offline"), key).status, 200);
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 1u);

    // Changed since: the preset as it is now.
    const HttpResponse renamed = write("PUT", "/api/v1/presets/" + id, presetBody("Renamed"));
    // The body sent is still the original one, named "Made offline". The answer is the renamed
    // record, so a repeat neither undoes the rename nor returns an outdated copy.
    const HttpResponse afterRename = write("POST", "/api/v1/presets", presetBody("Made offline"), key);
    EXPECT_EQ(afterRename.status, 200);
    EXPECT_EQ(afterRename.json(), renamed.json());
    EXPECT_EQ(afterRename.header("etag"), renamed.header("etag"));

    // The key with another body, or at another endpoint, is another request.
    const std::string reused = "The Idempotency-Key " + key[0].second +
                               " came with another request, which made the preset " + id +
                               "; send each new request with a key of its own";
    // The first case differs from the original only in box 1's x, 100 instead of -800; the second
    // goes to the capture endpoint. Both run before the delete, since afterwards the key answers
    // 410 whatever the body.
    for (const auto& [target, body] : std::vector<std::pair<std::string, Json>>{
             {"/api/v1/presets", presetBody("Made offline", 100)},
             {"/api/v1/presets/capture", Json{{"name", "Made offline"}}},
         }) {
        const HttpResponse other = write("POST", target, body, key);
        EXPECT_EQ(other.status, 409) << target;
        EXPECT_EQ(other.json()["error"], reused) << target;
        EXPECT_EQ(other.json()["preset"], renamed.json()) << target;
    }

    // Deleted since: not made again.
    ASSERT_EQ(del(port(), "/api/v1/presets/" + id).status, 204);
    // Storing it again would bring back a preset that someone deleted on purpose after the first
    // request had succeeded.
    const HttpResponse gone = write("POST", "/api/v1/presets", presetBody("Made offline"), key);
    EXPECT_EQ(gone.status, 410);
    EXPECT_EQ(gone.json()["error"],
              "The preset " + id +
                  " that this Idempotency-Key made has been deleted since, so nothing was "
                  "stored; to store it again, send the request with a new key");
    EXPECT_EQ(write("POST", "/api/v1/presets", presetBody("Edited offline since", 100), key).status, 410)
        << "whatever the body";
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 0u);

    // The space makes the key invalid, and the list must stay empty: the request is refused, not
    // stored as if it had no key.
    const HttpResponse spaced =
        write("POST", "/api/v1/presets", presetBody("x"), {{"Idempotency-Key", "a b"}});
    EXPECT_EQ(spaced.status, 400);
    EXPECT_EQ(spaced.json()["error"],
              "Idempotency-Key must be 1 to 128 visible ASCII characters without spaces, "
              "such as a random UUID made for the request");
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 0u);
}

TEST_F(PresetRevisions, ACaptureSentAgainWithItsKeyIsStoredOnce) {
    const Headers key = {{"Idempotency-Key", "capture-1"}};
    const HttpResponse first = write("POST", "/api/v1/presets/capture", Json{{"name", "On air"}}, key);
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_TRUE(isEntityTag(first.header("etag")));
    const HttpResponse again = write("POST", "/api/v1/presets/capture", Json{{"name", "On air"}}, key);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json(), first.json());
    EXPECT_EQ(write("POST", "/api/v1/presets/capture", Json{{"name", "On air"}}).status, 201)
        << "without a key every capture is a new preset";
    // Three captures were sent: the two with the key count once, the one without it adds the
    // second.
    EXPECT_EQ(get(port(), "/api/v1/presets").json().size(), 2u);
}

} // namespace
} // namespace orbitcast::testing
