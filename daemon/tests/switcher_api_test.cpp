// The daemon's API while it drives the switcher emulator over UDP on loopback, as the page uses it.
#include "emulator/testing/emulator_process.hpp"
#include "testing/boxes.hpp"
#include "testing/daemon_process.hpp"

#include <algorithm>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <thread>

namespace orbitcast::testing {
namespace {

using namespace std::chrono_literals;
using emulator::testing::EmulatorProcess;

// The emulator's SuperSource art and SuperSource-wide border until something changes them.
const Json kFactoryArt = Json::parse(R"({"fillSource": 1, "cutSource": 1, "placement": "background",
    "preMultiplied": true, "clip": 500, "gain": 700, "invertKey": false})");
// In the API's form, with the bevel as a word. LoggedSuperSource::inSwitcherUnits() turns it into
// the number the change log uses, here "none" into 0.
const Json kFactoryBorder = Json::parse(R"({"enabled": false, "bevel": "none", "outerWidth": 50,
    "innerWidth": 0, "outerSoftness": 0, "innerSoftness": 0, "bevelSoftness": 0, "bevelPosition": 50,
    "hue": 0, "saturation": 0, "luma": 1000, "lightSourceDirection": 360, "lightSourceAltitude": 25})");
// Holds only numbers and flags, so it compares with the change log as it is, without conversion.
const Json kFactoryBoxBorder = Json::parse(R"({"enabled": false, "outerVertical": 50, "outerHorizontal": 50,
    "innerLeft": 0, "innerRight": 0, "innerTop": 0, "innerBottom": 0, "hue": 0, "saturation": 0,
    "luma": 1000})");

// A SuperSource of the emulator as it starts: the quad, its art and its SuperSource-wide border.
Json factorySuperSource(int id) {
    // Fits the models with one border round all boxes. The "grand" model has a border on each box
    // and no "border" member here, so its test compares the parts one by one.
    return Json{{"id", id}, {"boxes", quadBoxes()}, {"art", kFactoryArt}, {"border", kFactoryBorder}};
}

// A test starts an emulator, then a daemon pointed at the emulator's UDP port, and then connects
// the two through the API. The daemon's directory lasts for the whole test, so a second daemon
// started in the same test finds the settings and presets of the first, including the stored host,
// to which it connects by itself.
class SwitcherApi : public ::testing::Test {
protected:
    // Taken by value because the port is added here. Other variables of the caller are kept, but a
    // switcher port among them would be overwritten.
    void startDaemon(std::uint16_t switcherPort, std::map<std::string, std::string> environment = {}) {
        environment["ORBITCAST_SWITCHER_PORT"] = std::to_string(switcherPort);
        // No port is given, so port() asks the process for the one it uses. A test that starts
        // several daemons resets daemon_ first, because the assignment builds the new process
        // before it destroys the old one.
        daemon_ = std::make_unique<DaemonProcess>(DaemonOptions{
            .presetDirectory = dir_.path() / "presets",
            .settingsPath = dir_.path() / "settings.json",
            .extraEnvironment = std::move(environment),
            .pipeOutput = false,
        });
        ASSERT_TRUE(daemon_->waitUntilListening());
    }

    std::uint16_t port() const { return daemon_->port(); }

    // The UDP port is not part of the request; the daemon has it from its environment. The answer
    // is left to the caller, since under packet loss the first attempt may fail while the daemon
    // keeps trying.
    HttpResponse connect() {
        return sendJson(port(), "POST", "/api/v1/connection", Json{{"host", "127.0.0.1"}});
    }

    Json status() { return get(port(), "/api/v1/status").json(); }

    // Polls the status until its connection reads `wanted`, for at most `limit`.
    bool waitForConnection(const std::string& wanted, std::chrono::milliseconds limit) {
        // Asks at least once for any limit above zero, then every 50 ms. The steady clock keeps a
        // change of the system time from stretching or cutting the wait.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (status()["connection"] == wanted) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The latest recall's outcome once it is no longer running, for at most `limit`.
    Json waitForRecallOutcome(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Call it after a recall was accepted, or the outcome may belong to an earlier one. When
        // the limit passes, the outcome still reads "running", so the caller's check of the state
        // fails with the full outcome at hand. Before any recall there is no object to wait for,
        // and the value is returned at once.
        Json outcome = status()["recall"];
        while (outcome.is_object() && outcome["state"] == "running" &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            outcome = status()["recall"];
        }
        return outcome;
    }

    // Sends the layout itself instead of a preset's id, so the outcome carries a null presetId.
    // The motion has a duration and no plan for single boxes; a duration of 0 asks for the layout
    // at once.
    HttpResponse recall(const Json& boxes, int durationMs, bool live = true) {
        return sendJson(port(), "POST", "/api/v1/recalls",
                        Json{{"presetId", nullptr},
                             {"live", live},
                             {"superSource", layoutJson(boxes)},
                             {"motion", Json{{"masterDurationMs", durationMs}, {"boxes", Json::array()}}}});
    }

    TempDir dir_;
    // Destroyed before dir_, so the daemon has ended when its directory is removed.
    std::unique_ptr<DaemonProcess> daemon_;
};

// A box change as the emulator logged it: the masked fields only.
struct LoggedDatagram {
    // The emulator's monotonic clock; only the differences between two entries are used.
    std::chrono::nanoseconds at;
    std::size_t size;
    Json changes;
};

// SuperSource 0 as the emulator's change log tells: every applied change folded over the factory quad.
class LoggedBoxes {
public:
    LoggedBoxes() {
        // The log holds changes alone, so the fold needs the layout the emulator starts with. The
        // crop flag is kept beside the API's fields because the switcher turns cropping on and off
        // apart from the four crop values.
        for (const Json& box : quadBoxes()) {
            boxes_[box["id"]] = box;
            boxes_[box["id"]]["cropped"] = false;
        }
    }

    /// Folds in the lines logged so far.
    void read(EmulatorProcess& emulator) {
        // Stops after 100 ms without a line. Each line is consumed, so a later call goes on where
        // this one ended, and one object can follow several recalls of the same emulator.
        while (auto line = emulator.readLine(100ms)) {
            const Json entry = Json::parse(*line);
            for (const Json& change : entry["changes"]) {
                if (change["superSource"] != 0) {
                    continue;
                }
                for (const auto& [field, value] : change.items()) {
                    // These three say where a change belongs and which fields it carries; the rest
                    // are values. A later value replaces an earlier one, so the lines must be
                    // folded in the order they were logged.
                    if (field != "superSource" && field != "box" && field != "mask") {
                        boxes_[change["box"]][field] = value;
                    }
                }
            }
        }
    }

    /// The box in the API's flat form; the crop of an uncropped box reads as none, as the switcher shows it.
    Json shown(int id) const {
        // A copy, because the crop values of an uncropped box have to stay in the fold: with
        // cropLeft 4000 and the flag off this shows 0, and once the flag is on again it shows 4000
        // without a new value being sent.
        Json box = boxes_.at(id);
        if (!box["cropped"].get<bool>()) {
            for (const char* crop : {"cropTop", "cropRight", "cropBottom", "cropLeft"}) {
                box[crop] = 0;
            }
        }
        // The API's boxes have no such member, so leaving it in would spoil a comparison of whole
        // boxes.
        box.erase("cropped");
        return box;
    }

    /// The ways box `wanted` is not shown: empty when the switcher shows the same picture.
    std::string differences(const Json& wanted) const {
        const Json box = shown(wanted["id"]);
        // A box that is on where it should be off, or the other way round, is a difference by
        // itself and is reported alone.
        if (box["enabled"] != wanted["enabled"]) {
            return "enabled " + box["enabled"].dump();
        }
        std::string differing;
        for (const char* field :
             {"source", "x", "y", "size", "cropTop", "cropRight", "cropBottom", "cropLeft"}) {
            // A box that is meant to be off is not seen, so its other values may differ. For one
            // that is on, each differing field is named with the value the switcher has: source 5
            // where 7 is wanted gives "source 5 ".
            if (wanted["enabled"].get<bool>() && box[field] != wanted[field]) {
                differing += std::string(field) + " " + box[field].dump() + " ";
            }
        }
        return differing;
    }

private:
    std::map<int, Json> boxes_;
};

std::vector<LoggedDatagram> readChangeLog(EmulatorProcess& emulator, std::chrono::milliseconds quiet) {
    std::vector<LoggedDatagram> log;
    // Reads until no line has come for `quiet`, so that must be longer than the longest pause
    // within a recall, and a call takes at least that long. The lines are consumed and can't be
    // read again by LoggedBoxes or LoggedSuperSource.
    while (auto line = emulator.readLine(quiet)) {
        const Json entry = Json::parse(*line);
        log.push_back({std::chrono::nanoseconds(entry["monotonicNs"].get<long long>()),
                       entry["size"].get<std::size_t>(), entry["changes"]});
    }
    return log;
}

TEST_F(SwitcherApi, ConnectsReadsTheStateCapturesAndVerifiesPresets) {
    EmulatorProcess emulator({"--model", "studio"});
    startDaemon(emulator.port());

    const HttpResponse connected = connect();
    ASSERT_EQ(connected.status, 200) << connected.body;
    EXPECT_EQ(connected.json()["mode"], "connected");
    EXPECT_EQ(connected.json()["connection"], "connected");
    EXPECT_EQ(connected.json()["productIdentifier"], "Corvane Studio 4K");
    // Connecting also stored the host, which is what lets a restarted daemon connect by itself.
    EXPECT_EQ(get(port(), "/api/v1/settings").json()["atemHost"], "127.0.0.1");

    const Json state = get(port(), "/api/v1/state").json();
    std::vector<int> ids;
    for (const Json& input : state["inputs"]) {
        ids.push_back(input["id"]);
    }
    // Only sources a box may show: cameras, black, bars, colours, media players; not the SuperSource itself.
    EXPECT_TRUE(std::ranges::find(ids, 1) != ids.end() && std::ranges::find(ids, 10) != ids.end());
    EXPECT_TRUE(std::ranges::find(ids, 6000) == ids.end());
    EXPECT_EQ(state["inputs"][1], (Json{{"id", 1}, {"shortName", "CAM1"}, {"longName", "Camera 1"}}));
    ASSERT_EQ(state["superSources"].size(), 1u);
    EXPECT_EQ(state["superSources"][0], factorySuperSource(0));

    // No layout is sent along: the daemon takes it from the switcher, so the preset must equal the
    // emulator's starting state, art and border included.
    const HttpResponse captured =
        sendJson(port(), "POST", "/api/v1/presets/capture", Json{{"name", "Live quad"}});
    ASSERT_EQ(captured.status, 201) << captured.body;
    EXPECT_EQ(captured.json()["superSource"], factorySuperSource(0));
    EXPECT_EQ(
        captured.json()["source"],
        (Json{{"mode", "connected"}, {"productIdentifier", "Corvane Studio 4K"}, {"apiVersion", "v1"}}));
    // Differs from the live quad in one coordinate, enough to keep this preset from being verified
    // until its layout is on the switcher.
    Json moved = quadBoxes();
    moved[0]["x"] = 0;
    const Json other = sendJson(port(), "POST", "/api/v1/presets",
                                Json{{"name", "Moved"}, {"superSource", layoutJson(moved)}})
                           .json();
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json(),
              (Json{{"verifiedPresetIds", Json::array({captured.json()["id"]})}}));

    // The recall names no preset, yet "Moved" becomes the verified one: presets are matched by
    // their layout and not by which one was recalled.
    ASSERT_EQ(recall(moved, 0).status, 200);
    // Verified once the switcher has confirmed the recall's frame.
    EXPECT_TRUE(eventually([&] {
        return get(port(), "/api/v1/companion/status").json() ==
               Json{{"verifiedPresetIds", Json::array({other["id"]})}};
    })) << get(port(), "/api/v1/companion/status").json();

    // Recalled by its id without a body, a preset goes to the connected switcher.
    const std::string byId = "/api/v1/presets/" + captured.json()["id"].get<std::string>() + "/recall";
    // While a switcher is connected, a recall that is expressly not live is a conflict. Without a
    // body, the request below is taken as live.
    EXPECT_EQ(sendJson(port(), "POST", byId, Json{{"live", false}}).status, 409);
    const HttpResponse recalled = send(port(), HttpRequest{.method = "POST", .target = byId});
    ASSERT_EQ(recalled.status, 200) << recalled.body;
    EXPECT_EQ(recalled.json()["live"], true);
    // No motion plan: one second. The outcome must be this recall's, not the one before it.
    EXPECT_TRUE(eventually([&] {
        // The recall before this one had no preset id, so checking the id tells the two outcomes
        // apart.
        const Json outcome = status()["recall"];
        return outcome["presetId"] == captured.json()["id"] && outcome["state"] == "completed";
    })) << status()["recall"];
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json(),
              (Json{{"verifiedPresetIds", Json::array({captured.json()["id"]})}}));
}

TEST_F(SwitcherApi, LiveRecallSendsFramesAtTheFrameRateAndEndsAtThePreset) {
    struct Case {
        std::vector<std::string> emulatorOptions;
        double frameRateHz;
    };
    // 600 ms are about 30 frames at 50 Hz and 36 at 60 Hz. The second case also loses packets, and
    // the values and the spacing of the frames have to hold all the same.
    for (const Case& test : {Case{{}, 50}, Case{{"--drop", "10", "--seed", "7"}, 60}}) {
        SCOPED_TRACE(::testing::PrintToString(test.emulatorOptions));
        std::vector<std::string> options{"--model", "duo", "--log-changes", "-"};
        options.insert(options.end(), test.emulatorOptions.begin(), test.emulatorOptions.end());
        EmulatorProcess emulator(options);
        startDaemon(emulator.port());
        // Set before connecting; on the second round the daemon reads the first round's rate from
        // the same settings file and needs the new one.
        ASSERT_EQ(sendJson(port(), "PUT", "/api/v1/settings", Json{{"frameRateHz", test.frameRateHz}}).status,
                  200);
        ASSERT_EQ(connect().status, 200);

        // Box 1 changes its source, place, size and crop, box 3 only goes off, and boxes 0 and 2
        // keep their values, which the check of the changed boxes below relies on.
        Json target = quadBoxes();
        target[1] = boxJson(1, true, 7, -1234, 567, 300);
        target[1]["cropLeft"] = 4000;
        target[3]["enabled"] = false;
        const HttpResponse answer = recall(target, 600);
        ASSERT_EQ(answer.status, 200) << answer.body;
        // The quiet time is longer than the whole 600 ms recall, so a gap left by lost packets
        // does not end the reading early.
        const std::vector<LoggedDatagram> log = readChangeLog(emulator, 800ms);
        ASSERT_GT(log.size(), 5u);

        // Folding every logged change over the factory quad gives the preset's values exactly.
        std::map<int, Json> boxes;
        for (const Json& box : quadBoxes()) {
            boxes[box["id"]] = box;
        }
        // Only the keys are used, to pick the fields to fold. Members such as the mask or the crop
        // flag have no counterpart in the API's boxes and are passed over.
        const std::map<std::string, std::string> names{
            {"enabled", "enabled"}, {"source", "source"},    {"x", "x"}, {"y", "y"},
            {"size", "size"},       {"cropLeft", "cropLeft"}};
        for (const LoggedDatagram& datagram : log) {
            // The bound comes to 12 + 384 = 396 bytes.
            EXPECT_LE(datagram.size, 12u + 4 * 3 * 32) << "one datagram per frame, changed fields only";
            for (const Json& change : datagram.changes) {
                EXPECT_EQ(change["superSource"], 0);
                for (const auto& [field, value] : change.items()) {
                    if (names.contains(field)) {
                        boxes[change["box"]][field] = value;
                    }
                }
            }
        }
        for (const Json& box : target) {
            EXPECT_EQ(boxes[box["id"]]["x"], box["x"]) << box;
            EXPECT_EQ(boxes[box["id"]]["y"], box["y"]) << box;
            EXPECT_EQ(boxes[box["id"]]["size"], box["size"]) << box;
            EXPECT_EQ(boxes[box["id"]]["enabled"], box["enabled"]) << box;
            EXPECT_EQ(boxes[box["id"]]["source"], box["source"]) << box;
            EXPECT_EQ(boxes[box["id"]]["cropLeft"], box["cropLeft"]) << box;
        }
        // Boxes 0 and 2 stay: nothing is sent for them.
        for (const LoggedDatagram& datagram : log) {
            for (const Json& change : datagram.changes) {
                EXPECT_TRUE(change["box"] == 1 || change["box"] == 3) << change;
            }
        }
        // Frames follow the frame rate: the median interval is one frame.
        std::vector<double> intervals;
        for (std::size_t n = 1; n < log.size(); ++n) {
            intervals.push_back(std::chrono::duration<double, std::milli>(log[n].at - log[n - 1].at).count());
        }
        // Sorted for the median, which a few late or resent frames hardly move, as they would an
        // average. The log has more than five entries, so there are intervals to take it from.
        std::ranges::sort(intervals);
        // One frame is 20 ms at 50 Hz and about 16.7 ms at 60 Hz, so medians from 18 to 22 ms and
        // from about 14.7 to 18.7 ms pass.
        EXPECT_NEAR(intervals[intervals.size() / 2], 1000.0 / test.frameRateHz, 2.0);
        // The daemon's own picture of the switcher has to have followed the recall too, not just
        // the emulator.
        EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"][1], target[1]);
        // The emulator ends with this round while daemon_ belongs to the fixture, so the daemon is
        // stopped here, before its switcher goes away and before the next round starts another.
        daemon_.reset();
    }
}

TEST_F(SwitcherApi, BothBoxLayoutsAreReadAndDriven) {
    // classic speaks the layout without SuperSource ids and sends its border with the art, duo the layout
    // with them and the border apart.
    for (const std::string model : {"classic", "duo"}) {
        SCOPED_TRACE(model);
        EmulatorProcess emulator({"--model", model, "--log-changes", "-"});
        startDaemon(emulator.port());
        ASSERT_EQ(connect().status, 200);
        // Both layouts must give the same API form, even though the border travels with the art in
        // one and apart in the other.
        EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0], factorySuperSource(0));
        Json target = quadBoxes();
        target[2] = boxJson(2, true, 1000, 4800, -2700, 70);
        target[2]["cropBottom"] = 18000;
        ASSERT_EQ(recall(target, 0).status, 200);
        // Only the first logged line is read, so a recall with no duration has to bring all the
        // values of the box in one datagram.
        const std::optional<std::string> line = emulator.readLine(2s);
        ASSERT_TRUE(line);
        const Json changes = Json::parse(*line)["changes"];
        Json applied = quadBoxes()[2];
        for (const Json& change : changes) {
            EXPECT_EQ(change["box"], 2);
            for (const auto& [field, value] : change.items()) {
                // Folds only what an API box has, so the mask, the crop flag and the addressing
                // fields are left out of the comparison.
                if (applied.contains(field)) {
                    applied[field] = value;
                }
            }
        }
        EXPECT_EQ(applied, target[2]);
        daemon_.reset();
    }
}

TEST_F(SwitcherApi, SwitcherVanishingMidRecallIsReportedAndReconnected) {
    EmulatorProcess emulator({"--model", "studio"});
    startDaemon(emulator.port());
    ASSERT_EQ(connect().status, 200);
    Json target = quadBoxes();
    target[0]["x"] = 0;
    // Three seconds long, so that the silence right after it falls within the transition.
    ASSERT_EQ(recall(target, 3000).status, 200);
    emulator.toggleSilence();
    ASSERT_TRUE(waitForConnection("connecting", 5s));
    // "mode" tells a real switcher from the simulated one and stays as it is while the link is
    // down; "connection" is what shows the loss.
    EXPECT_EQ(status()["mode"], "connected");

    // A new live recall is refused at once instead of being queued, and so is a capture, since
    // neither can be done without the switcher.
    const HttpResponse refused = recall(quadBoxes(), 100);
    EXPECT_EQ(refused.status, 502);
    EXPECT_EQ(refused.json()["error"],
              "The switcher at 127.0.0.1 (UDP port " + std::to_string(emulator.port()) +
                  ") is not answering; check that it is on and reachable, the daemon keeps trying");
    EXPECT_EQ(sendJson(port(), "POST", "/api/v1/presets/capture", Json{{"name", "x"}}).status, 502);

    // The second call ends the silence. The daemon reconnects without a new connection request.
    emulator.toggleSilence();
    EXPECT_TRUE(waitForConnection("connected", 6s));
    EXPECT_EQ(recall(quadBoxes(), 0).status, 200);
}

// Layouts a show might step through: boxes leave and come back, change source, move and crop.
std::vector<Json> showLayouts() {
    // Neighbouring layouts differ, also from the last back to the first, so stepping through them
    // in a circle gives each recall something to send. Tests that need one demanding target take
    // the second: it has a box that is off, a full-size box, new sources and a crop on two sides.
    Json one = quadBoxes();
    one[1] = boxJson(1, true, 1000, -1234, 567, 300);
    one[3]["enabled"] = false;
    Json two = quadBoxes();
    two[0] = boxJson(0, true, 5, 0, 0, 1000);
    two[2]["enabled"] = false;
    two[3] = boxJson(3, true, 2001, 1600, -900, 250);
    two[3]["cropLeft"] = 4000;
    two[3]["cropTop"] = 1800;
    Json three = quadBoxes();
    three[0]["enabled"] = false;
    three[1]["enabled"] = false;
    three[2] = boxJson(2, true, 7, -2000, 1000, 700);
    return {one, two, three, quadBoxes()};
}

// One SuperSource as the emulator's change log tells: every applied change to it folded over how the
// emulator starts, in the switcher's units (placement and bevel as numbers). Changes to other SuperSources
// are counted.
class LoggedSuperSource {
public:
    explicit LoggedSuperSource(int id, bool boxBorders) : id_(id) {
        // A null Json indexed by a number turns into an array, so "boxes" and "boxBorders" are
        // arrays with the box id as the index.
        for (const Json& box : quadBoxes()) {
            state_["boxes"][box["id"].get<int>()] = box;
            state_["boxes"][box["id"].get<int>()]["cropped"] = false;
            // The switcher has borders either on each box or round all of them, so just one of the
            // two members is set up here. Tests rely on the other one being absent unless a change
            // for it was logged.
            if (boxBorders) {
                state_["boxBorders"][box["id"].get<int>()] = kFactoryBoxBorder;
            }
        }
        state_["art"] = inSwitcherUnits(kFactoryArt);
        if (!boxBorders) {
            state_["border"] = inSwitcherUnits(kFactoryBorder);
        }
    }

    // Works on a copy and leaves parts without these names as they are: "foreground" becomes 1 and
    // the bevel "in" becomes 2. A word that is not in the table throws instead of comparing
    // wrongly.
    static Json inSwitcherUnits(Json part) {
        const std::map<std::string, int> numbers{{"background", 0}, {"foreground", 1}, {"none", 0},
                                                 {"in-out", 1},     {"in", 2},         {"out", 3}};
        for (const char* name : {"placement", "bevel"}) {
            if (part.contains(name)) {
                part[name] = numbers.at(part[name].get<std::string>());
            }
        }
        return part;
    }

    void read(EmulatorProcess& emulator) {
        // Ends after 300 ms without a line. An entry may lack art or border changes, so a missing
        // list counts as empty.
        while (auto line = emulator.readLine(300ms)) {
            const Json entry = Json::parse(*line);
            fold(entry["changes"], "boxes");
            fold(entry.value("art", Json::array()), "art");
            fold(entry.value("borders", Json::array()), "border");
            fold(entry.value("boxBorders", Json::array()), "boxBorders");
        }
    }

    const Json& state() const { return state_; }
    int otherChanges() const { return otherChanges_; }

private:
    void fold(const Json& changes, const char* part) {
        for (const Json& change : changes) {
            // Counted and left out of the state. A test that expects the other SuperSource to be
            // left alone checks that the count is 0; each change counts, not each datagram.
            if (change["superSource"] != id_) {
                ++otherChanges_;
                continue;
            }
            // A change with a box goes to that box's element of the part, one without to the part
            // itself. A part that is not there yet is created, which is how a border the switcher
            // should not have been sent would become visible.
            Json& target = change.contains("box") ? state_[part][change["box"].get<int>()] : state_[part];
            for (const auto& [field, value] : change.items()) {
                if (field != "superSource" && field != "box" && field != "mask") {
                    target[field] = value;
                }
            }
        }
    }

    int id_;
    Json state_;
    int otherChanges_ = 0;
};

TEST_F(SwitcherApi, APresetForTheSecondSuperSourceMovesItAloneArtAndBorderIncludedUnderLoss) {
    EmulatorProcess emulator({"--model", "duo", "--log-changes", "-", "--drop", "10", "--seed", "3"});
    startDaemon(emulator.port());
    // The answer is not checked: with packets being lost the request may fail although the daemon
    // goes on trying, so the status decides.
    connect();
    ASSERT_TRUE(waitForConnection("connected", 10s));
    const Json state = get(port(), "/api/v1/state").json();
    ASSERT_EQ(state["superSources"].size(), 2u);
    EXPECT_EQ(state["superSources"][1], factorySuperSource(1));

    Json boxes = showLayouts()[1];
    Json superSource{{"id", 1}, {"boxes", boxes}};
    superSource["art"] = Json::parse(R"({"fillSource": 3010, "cutSource": 3011, "placement": "foreground",
        "preMultiplied": false, "clip": 250, "gain": 900, "invertKey": true})");
    superSource["border"] = Json::parse(R"({"enabled": true, "bevel": "in", "outerWidth": 400,
        "innerWidth": 120, "outerSoftness": 30, "innerSoftness": 10, "bevelSoftness": 40, "bevelPosition": 70,
        "hue": 3300, "saturation": 800, "luma": 600, "lightSourceDirection": 900, "lightSourceAltitude": 60})");
    const HttpResponse created =
        sendJson(port(), "POST", "/api/v1/presets",
                 Json{{"name", "Second"},
                      {"superSource", superSource},
                      {"motion", Json{{"masterDurationMs", 600}, {"boxes", Json::array()}}}});
    // The preset carries the id of its SuperSource, so the recall by preset id below has no target
    // to name.
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.json()["id"];
    const HttpResponse recalled =
        send(port(), HttpRequest{.method = "POST", .target = "/api/v1/presets/" + id + "/recall"});
    ASSERT_EQ(recalled.status, 200) << recalled.body;
    const Json outcome = waitForRecallOutcome(8s);
    EXPECT_EQ(outcome["state"], "completed") << outcome;

    // What the switcher applied ends exactly at the preset, and SuperSource 0 was never sent anything.
    LoggedSuperSource logged(1, false);
    logged.read(emulator);
    EXPECT_EQ(logged.otherChanges(), 0);
    EXPECT_EQ(logged.state()["art"], LoggedSuperSource::inSwitcherUnits(superSource["art"]));
    EXPECT_EQ(logged.state()["border"], LoggedSuperSource::inSwitcherUnits(superSource["border"]));
    for (const Json& box : boxes) {
        const Json& shown = logged.state()["boxes"][box["id"].get<int>()];
        for (const char* field : {"enabled", "source", "x", "y", "size"}) {
            // The second layout has box 2 off, and for a box that is off only that flag has to
            // match.
            if (box["enabled"].get<bool>() || std::string(field) == "enabled") {
                EXPECT_EQ(shown[field], box[field]) << "box " << box["id"] << " " << field;
            }
        }
    }

    // The daemon's state is checked beside the emulator's log: the first shows what the daemon
    // believes, the second what was applied.
    const Json after = get(port(), "/api/v1/state").json();
    EXPECT_EQ(after["superSources"][0], factorySuperSource(0));
    EXPECT_EQ(after["superSources"][1]["art"], superSource["art"]);
    EXPECT_EQ(after["superSources"][1]["border"], superSource["border"]);
    EXPECT_EQ(after["superSources"][1]["boxes"], boxes);
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json()["verifiedPresetIds"], Json::array({id}));
}

TEST_F(SwitcherApi, APerBoxBorderRecallLandsOnASwitcherWithBordersPerBox) {
    EmulatorProcess emulator({"--model", "grand", "--log-changes", "-"});
    startDaemon(emulator.port());
    ASSERT_EQ(connect().status, 200);
    const Json state = get(port(), "/api/v1/state").json();
    ASSERT_EQ(state["superSources"].size(), 2u);
    EXPECT_EQ(state["superSources"][0]["art"], kFactoryArt);
    EXPECT_FALSE(state["superSources"][0].contains("border")) << "this range has borders per box only";
    EXPECT_EQ(state["superSources"][0]["boxes"][2]["border"], kFactoryBoxBorder);

    // Only box 2 is given a border. The others name none, which must mean "leave it" and not
    // "reset it".
    Json boxes = quadBoxes();
    boxes[2]["x"] = -700;
    boxes[2]["border"] = Json::parse(R"({"enabled": true, "outerVertical": 1600, "outerHorizontal": 333,
        "innerLeft": 10, "innerRight": 20, "innerTop": 30, "innerBottom": 40, "hue": 3599, "saturation": 900,
        "luma": 100})");
    ASSERT_EQ(recall(boxes, 400).status, 200);
    EXPECT_EQ(waitForRecallOutcome(6s)["state"], "completed");

    LoggedSuperSource logged(0, true);
    logged.read(emulator);
    EXPECT_EQ(logged.otherChanges(), 0);
    EXPECT_EQ(logged.state()["boxBorders"][2], boxes[2]["border"]);
    EXPECT_EQ(logged.state()["boxBorders"][1], kFactoryBoxBorder) << "other boxes' borders are left alone";
    const Json after = get(port(), "/api/v1/state").json()["superSources"][0];
    EXPECT_EQ(after["boxes"][2], boxes[2]);
    EXPECT_EQ(after["boxes"][1]["border"], kFactoryBoxBorder);
}

TEST_F(SwitcherApi, APresetAtTheEndsOfTheRangesLandsAsStoredAndIsMarkedLive) {
    EmulatorProcess emulator({"--model", "studio", "--log-changes", "-"});
    startDaemon(emulator.port());
    ASSERT_EQ(connect().status, 200);
    // The corners of the ranges for place and size: box 0 at -4800 and 3400 with size 70, box 1 at
    // the opposite corner with size 1000. Boxes 2 and 3 take the largest crops below, each on two
    // sides.
    Json boxes = Json::array({boxJson(0, true, 1, -4800, 3400, 70), boxJson(1, true, 2, 4800, -3400, 1000),
                              boxJson(2, true, 3, 0, 3000, 500), boxJson(3, true, 4, 800, -3300, 500)});
    boxes[2]["cropTop"] = 18000;
    boxes[2]["cropLeft"] = 32000;
    boxes[3]["cropBottom"] = 18000;
    boxes[3]["cropRight"] = 32000;
    const HttpResponse created =
        sendJson(port(), "POST", "/api/v1/presets",
                 Json{{"name", "Ends"},
                      {"superSource", layoutJson(boxes)},
                      {"motion", Json{{"masterDurationMs", 300}, {"boxes", Json::array()}}}});
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.json()["id"];
    const HttpResponse recalled =
        send(port(), HttpRequest{.method = "POST", .target = "/api/v1/presets/" + id + "/recall"});
    ASSERT_EQ(recalled.status, 200) << recalled.body;
    EXPECT_EQ(waitForRecallOutcome(6s)["state"], "completed");

    LoggedBoxes logged;
    logged.read(emulator);
    // The values have to arrive unrounded and unclamped: one that was off by a single unit would
    // show here, and would also keep the preset from being listed as verified.
    for (const Json& box : boxes) {
        EXPECT_EQ(logged.differences(box), "") << "box " << box["id"] << " as the switcher has it";
    }
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], boxes);
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json()["verifiedPresetIds"], Json::array({id}));
}

TEST_F(SwitcherApi, EveryLiveRecallLandsOrSaysItFailedUnderLoss) {
    // Half of what the switcher sends lost: its reports of the frames trail them, and come after gaps.
    for (const std::vector<std::string>& loss : {std::vector<std::string>{"--drop", "20", "--seed", "11"},
                                                 {"--drop-in", "50", "--seed", "12"},
                                                 {"--drop-out", "50", "--seed", "13"}}) {
        SCOPED_TRACE(::testing::PrintToString(loss));
        std::vector<std::string> options{"--model", "studio", "--log-changes", "-"};
        options.insert(options.end(), loss.begin(), loss.end());
        EmulatorProcess emulator(options);
        startDaemon(emulator.port());
        connect();
        ASSERT_TRUE(waitForConnection("connected", 10s));
        // Lives through all rounds of one emulator, because the log holds changes alone and each
        // round builds on what the earlier ones left.
        LoggedBoxes logged;
        const std::vector<Json> layouts = showLayouts();
        // So much loss can cost the session itself (ten resends of one packet lost): a recall is then
        // refused (502) until the daemon has reconnected, and one under way may fail.
        auto startRecall = [&](const Json& boxes) {
            HttpResponse answer = recall(boxes, 400);
            // Tries once more after a reconnection. Any other status, or a second refusal, goes
            // back to the caller and fails its assertion.
            if (answer.status == 502 && waitForConnection("connected", 10s)) {
                answer = recall(boxes, 400);
            }
            return answer.status;
        };
        std::size_t completed = 0;
        // Each round recalls one layout and, as its 400 ms end, the next: first to second, second
        // to third, and in the last round the quad and then the first again.
        for (std::size_t round = 0; round < layouts.size(); ++round) {
            SCOPED_TRACE(round);
            // Back to back: the next recall starts as the first ends, while echoes of its frames trail.
            ASSERT_EQ(startRecall(layouts[round]), 200);
            std::this_thread::sleep_for(400ms);
            const Json& target = layouts[(round + 1) % layouts.size()];
            ASSERT_EQ(startRecall(target), 200);
            const Json outcome = waitForRecallOutcome(8s);
            logged.read(emulator);
            // Loss this heavy may end a recall, but then it has to say so with a reason. What is
            // ruled out is a recall that reports success while the switcher shows something else.
            if (outcome["state"] != "completed") {
                EXPECT_EQ(outcome["state"], "failed") << outcome;
                EXPECT_TRUE(outcome["error"].is_string() && !outcome["error"].get<std::string>().empty())
                    << outcome;
                continue;
            }
            ++completed;
            for (const Json& box : target) {
                EXPECT_EQ(logged.differences(box), "") << "box " << box["id"] << " as the switcher has it";
            }
        }
        // At least two of the four rounds have to complete; otherwise the test would pass with
        // nothing but failures.
        EXPECT_GE(completed, layouts.size() / 2) << "most recalls land";
        daemon_.reset();
    }
}

TEST_F(SwitcherApi, ARecallInterruptedByAReconnectLandsOnceTheSwitcherIsBack) {
    EmulatorProcess emulator({"--model", "studio", "--log-changes", "-"});
    startDaemon(emulator.port());
    ASSERT_EQ(connect().status, 200);
    const Json target = showLayouts()[1];
    ASSERT_EQ(recall(target, 2000).status, 200);
    // Lets the transition get under way, so the silence leaves the switcher with a layout between
    // the old and the new one.
    std::this_thread::sleep_for(300ms);
    emulator.toggleSilence();
    ASSERT_TRUE(waitForConnection("connecting", 5s)) << "the daemon gives the session up";
    emulator.toggleSilence();

    const Json outcome = waitForRecallOutcome(6s);
    EXPECT_EQ(outcome["state"], "completed") << outcome;
    EXPECT_EQ(outcome["error"], nullptr);
    // The fold starts at the factory quad and takes in the whole log, the frames before the loss
    // and those after the reconnection, so it shows where the switcher ended up.
    LoggedBoxes logged;
    logged.read(emulator);
    for (const Json& box : target) {
        EXPECT_EQ(logged.differences(box), "") << "box " << box["id"];
    }
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], target);
}

TEST_F(SwitcherApi, ARecallTheSwitcherNeverConfirmsFailsWithTheCause) {
    EmulatorProcess emulator({"--model", "studio"});
    startDaemon(emulator.port());
    ASSERT_EQ(connect().status, 200);
    // Silenced just before the recall, so the daemon has not noticed yet: it accepts the recall
    // and can only report the failure later.
    emulator.toggleSilence();
    const auto started = std::chrono::steady_clock::now();
    const HttpResponse answer = recall(showLayouts()[0], 400);
    ASSERT_EQ(answer.status, 200) << "the daemon cannot know yet";
    EXPECT_EQ(status()["recall"]["state"], "running");

    // The link is lost on the way: the target is held for 10 s after the transition's end, not 3.
    std::this_thread::sleep_until(started + 6s);
    EXPECT_EQ(status()["recall"]["state"], "running");
    const Json outcome = waitForRecallOutcome(10s);
    // Measured from before the recall, so this holds only if the target was kept for about the
    // full 10 s.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(outcome["state"], "failed");
    EXPECT_EQ(outcome["presetId"], nullptr);
    EXPECT_EQ(outcome["error"], "The switcher at 127.0.0.1 (UDP port " + std::to_string(emulator.port()) +
                                    ") is not answering; the connection to the switcher was lost during the "
                                    "recall, and the recall gave up 10 seconds after the transition ended");
    EXPECT_TRUE(outcome["finishedAt"].is_string());
}

TEST_F(SwitcherApi, ARecallCutOffByAShortLinkLossIsFinishedOnceTheLinkIsBack) {
    EmulatorProcess emulator({"--model", "studio", "--log-changes", "-"});
    startDaemon(emulator.port());
    ASSERT_EQ(connect().status, 200);
    const Json target = showLayouts()[1];
    // The cable out for 2.5 s from 0.3 s into a 1 s transition: the daemon is back after the 3 s it would
    // otherwise wait for the switcher's confirmation.
    const auto started = std::chrono::steady_clock::now();
    // Without the loss, the wait for the confirmation would end at about 1 + 3 = 4 s. The link is
    // back at 2.8 s and the daemon still has to reconnect, which can take it past that.
    ASSERT_EQ(recall(target, 1000).status, 200);
    // Both toggles are timed from `started`, so the time the request took does not shift or
    // lengthen the gap.
    std::this_thread::sleep_until(started + 300ms);
    emulator.toggleSilence();
    std::this_thread::sleep_until(started + 2800ms);
    emulator.toggleSilence();

    const Json outcome = waitForRecallOutcome(12s);
    EXPECT_EQ(outcome["state"], "completed") << outcome;
    EXPECT_EQ(outcome["error"], nullptr);
    // The layout arrived but the motion was cut short, so the recall counts as completed and tells
    // of it in a warning instead of an error.
    EXPECT_EQ(
        outcome["warnings"],
        Json::array({"The connection to the switcher was lost during the recall: the layout was finished "
                     "once the daemon had reconnected, so the transition did not play in full"}));
    LoggedBoxes logged;
    logged.read(emulator);
    for (const Json& box : target) {
        EXPECT_EQ(logged.differences(box), "") << "box " << box["id"] << " as the switcher applied it";
    }
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"][0]["boxes"], target);
}

TEST_F(SwitcherApi, ARecallSaysWhatTheSwitcherCannotShow) {
    const Json boxBorder = Json::parse(R"({"enabled": true, "outerVertical": 1600, "outerHorizontal": 333,
        "innerLeft": 10, "innerRight": 20, "innerTop": 30, "innerBottom": 40, "hue": 3599, "saturation": 900,
        "luma": 100})");
    const Json border = Json::parse(R"({"enabled": true, "bevel": "in", "outerWidth": 400, "innerWidth": 120,
        "outerSoftness": 30, "innerSoftness": 10, "bevelSoftness": 40, "bevelPosition": 70, "hue": 3300,
        "saturation": 800, "luma": 600, "lightSourceDirection": 900, "lightSourceAltitude": 60})");
    // Asks for both kinds of border at once, so each model has one it can show and one it can't.
    // `moved` has no borders on its boxes and is the case in which nothing is lost.
    Json framed = quadBoxes();
    framed[1]["x"] = 0;
    framed[1]["border"] = boxBorder;
    Json moved = quadBoxes();
    moved[1]["x"] = 0;
    struct Case {
        std::string model;
        Json superSource;
        Json warnings;
    };
    // The warning list is empty, not null, when the switcher can show everything.
    const std::vector<Case> cases{
        {"studio",
         {{"id", 0}, {"boxes", framed}, {"border", border}},
         Json::array({"This switcher has no border on each box: the boxes' borders are not shown"})},
        {"grand",
         {{"id", 0}, {"boxes", framed}, {"border", border}},
         Json::array({"This switcher has a border on each box instead of one round all the boxes: the "
                      "SuperSource's border is not shown"})},
        {"studio", {{"id", 0}, {"boxes", moved}, {"border", border}}, Json::array()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.model + " " + test.warnings.dump());
        EmulatorProcess emulator({"--model", test.model, "--log-changes", "-"});
        // From the second round on, the daemon finds the stored host and the earlier presets in
        // the fixture's directory. Each round creates its own preset and recalls that one by its
        // id.
        startDaemon(emulator.port());
        ASSERT_EQ(connect().status, 200);
        const HttpResponse created =
            sendJson(port(), "POST", "/api/v1/presets",
                     Json{{"name", "Framed"},
                          {"superSource", test.superSource},
                          {"motion", Json{{"masterDurationMs", 200}, {"boxes", Json::array()}}}});
        ASSERT_EQ(created.status, 201) << created.body;
        // Recalled by id, as a button panel does: the answer says it at once.
        const HttpResponse answer =
            send(port(), HttpRequest{.method = "POST",
                                     .target = "/api/v1/presets/" + created.json()["id"].get<std::string>() +
                                               "/recall"});
        ASSERT_EQ(answer.status, 200) << answer.body;
        // What can't be shown is known before the first frame, so the same list must stand in the
        // answer, in the running recall and in its outcome. It does not make the recall fail.
        EXPECT_EQ(answer.json()["warnings"], test.warnings);
        EXPECT_EQ(status()["recall"]["warnings"], test.warnings) << "while it runs";
        const Json outcome = waitForRecallOutcome(6s);
        EXPECT_EQ(outcome["state"], "completed") << outcome;
        EXPECT_EQ(outcome["warnings"], test.warnings);

        // What the switcher has of it landed; what it has not was never sent.
        const bool boxBorders = test.model == "grand";
        // The flag picks which kind of border the fold begins with. The other member appears only
        // if such a change was logged, so its absence below proves that the daemon did not send
        // it.
        LoggedSuperSource logged(0, boxBorders);
        logged.read(emulator);
        EXPECT_EQ(logged.state()["boxes"][1]["x"], 0);
        if (boxBorders) {
            EXPECT_EQ(logged.state()["boxBorders"][1], boxBorder);
            EXPECT_FALSE(logged.state().contains("border"));
        } else {
            EXPECT_EQ(logged.state()["border"], LoggedSuperSource::inSwitcherUnits(border));
            EXPECT_FALSE(logged.state().contains("boxBorders"));
        }
        daemon_.reset();
    }
}

TEST_F(SwitcherApi, TwoDaemonsOnOneSwitcherFollowEachOthersChanges) {
    EmulatorProcess emulator({"--model", "duo"});
    startDaemon(emulator.port());
    TempDir otherDir;
    // Has its own directory, so the two daemons share nothing but the switcher, and what one
    // learns of the other has to come from there.
    DaemonProcess other(
        DaemonOptions{.presetDirectory = otherDir.path() / "presets",
                      .settingsPath = otherDir.path() / "settings.json",
                      .extraEnvironment = {{"ORBITCAST_SWITCHER_PORT", std::to_string(emulator.port())}},
                      .pipeOutput = false});
    ASSERT_TRUE(other.waitUntilListening());
    const std::uint16_t otherPort = other.port();
    ASSERT_EQ(connect().status, 200);
    ASSERT_EQ(sendJson(otherPort, "POST", "/api/v1/connection", Json{{"host", "127.0.0.1"}}).status, 200);

    const Json layout = showLayouts()[1];
    // Stored in the other daemon, not in the one that makes the recall, so it can be verified only
    // through the change the switcher reports.
    const Json preset = sendJson(otherPort, "POST", "/api/v1/presets",
                                 Json{{"name", "Two"}, {"superSource", layoutJson(layout)}})
                            .json();
    ASSERT_EQ(recall(layout, 0).status, 200);
    EXPECT_EQ(waitForRecallOutcome(3s)["state"], "completed");

    // The other daemon hears of the change: its state, its verified presets and its next plan follow.
    const auto end = std::chrono::steady_clock::now() + 3s;
    // The first daemon's recall is complete, but the news may reach the other a little later, so
    // its state is polled for up to 3 s and then checked once more.
    while (get(otherPort, "/api/v1/state").json()["superSources"][0]["boxes"] != layout &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(get(otherPort, "/api/v1/state").json()["superSources"][0]["boxes"], layout);
    EXPECT_EQ(get(otherPort, "/api/v1/companion/status").json()["verifiedPresetIds"],
              Json::array({preset["id"]}));
    const HttpResponse back =
        sendJson(otherPort, "POST", "/api/v1/recalls",
                 Json{{"presetId", nullptr},
                      {"live", true},
                      {"superSource", layoutJson(quadBoxes())},
                      {"motion", Json{{"masterDurationMs", 0}, {"boxes", Json::array()}}}});
    ASSERT_EQ(back.status, 200);
    // Copied out of the answer, so the loop walks a plan that outlives the parsed body.
    const Json plan = back.json()["plan"];
    for (const Json& action : plan["actions"]) {
        // The plan has to start from the layout the first daemon set. A daemon that had missed the
        // change would plan from the quad it read when it connected. The layout is ordered by box
        // id, so the id serves as the index.
        EXPECT_EQ(action["from"], layout[action["box"].get<int>()]);
    }
}

TEST_F(SwitcherApi, DisconnectGoesBackToTheSimulatedSwitcher) {
    EmulatorProcess emulator({"--model", "duo"});
    startDaemon(emulator.port());
    ASSERT_EQ(connect().status, 200);
    // This model has two SuperSources and the simulated switcher one, so the count tells below
    // which of them the state comes from.
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"].size(), 2u);

    const HttpResponse closed = del(port(), "/api/v1/connection");
    ASSERT_EQ(closed.status, 200);
    EXPECT_EQ(closed.json()["mode"], "mock");
    EXPECT_EQ(status()["mode"], "mock");
    EXPECT_EQ(get(port(), "/api/v1/state").json()["inputs"][1]["longName"], "Camera 1");
    EXPECT_EQ(get(port(), "/api/v1/state").json()["superSources"].size(), 1u);
    // With no switcher connected, a recall that is not live is accepted.
    EXPECT_EQ(recall(quadBoxes(), 0, false).status, 200);
}

TEST_F(SwitcherApi, AModelWithoutSuperSourceListsInputsAndRefusesCaptureAndLiveRecall) {
    EmulatorProcess emulator({"--model", "mini", "--log-changes", "-"});
    startDaemon(emulator.port());
    const HttpResponse connected = connect();
    ASSERT_EQ(connected.status, 200);
    const std::string product = connected.json()["productIdentifier"];
    const Json state = get(port(), "/api/v1/state").json();
    EXPECT_FALSE(state["inputs"].empty());
    // An empty list, so a client can go through it as with other models. The inputs are still
    // listed.
    EXPECT_EQ(state["superSources"], Json::array());

    const std::string message = "The switcher " + product + " has no SuperSource";
    const HttpResponse capture = sendJson(port(), "POST", "/api/v1/presets/capture", Json{{"name", "x"}});
    EXPECT_EQ(capture.status, 409);
    EXPECT_EQ(capture.json()["error"], message);
    // Refused with 409, a conflict with this model, and not with the 502 that stands for a
    // switcher out of reach: trying again would not help.
    const HttpResponse live = recall(quadBoxes(), 200);
    EXPECT_EQ(live.status, 409);
    EXPECT_EQ(live.json()["error"], message);
    // The emulator logs the changes it applies, so 300 ms without a line show that the refusal
    // came before anything was sent.
    EXPECT_EQ(emulator.readLine(300ms), std::nullopt) << "nothing sent";
    EXPECT_EQ(get(port(), "/api/v1/companion/status").json()["verifiedPresetIds"], Json::array());
}

TEST_F(SwitcherApi, ARefusedOrMissingSwitcherGetsItsOwnAnswer) {
    // Another daemon takes the only slot.
    EmulatorProcess full({"--slots", "1"});
    TempDir otherDir;
    DaemonProcess other(
        DaemonOptions{.presetDirectory = otherDir.path() / "presets",
                      .settingsPath = otherDir.path() / "settings.json",
                      .extraEnvironment = {{"ORBITCAST_SWITCHER_PORT", std::to_string(full.port())}},
                      .pipeOutput = false});
    ASSERT_TRUE(other.waitUntilListening());
    const std::uint16_t otherPort = other.port();
    // Has to be connected before the fixture's daemon asks, since the emulator has a single slot
    // to give.
    ASSERT_EQ(sendJson(otherPort, "POST", "/api/v1/connection", Json{{"host", "127.0.0.1"}}).status, 200);
    startDaemon(full.port());
    const HttpResponse rejected = connect();
    EXPECT_EQ(rejected.status, 502);
    EXPECT_EQ(rejected.json()["error"],
              "The switcher at 127.0.0.1 refused the connection: all its connection slots are in use. Close "
              "another program that controls it, then connect again");
    full.stop();
    daemon_.reset();

    // The limit of the answer at a tenth of its 5 s, which is quicker to wait out.
    const std::uint16_t nobody = freePort();
    startDaemon(nobody, {{"ORBITCAST_CONNECTION_ANSWER_MS", "500"}});
    const auto started = std::chrono::steady_clock::now();
    const HttpResponse missing = connect();
    EXPECT_EQ(missing.status, 504);
    // A lower bound, so that an early error can't pass for the time limit running out.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
    const std::string udpPort = std::to_string(nobody);
    EXPECT_EQ(missing.json()["error"], "No switcher answered at 127.0.0.1 on UDP port " + udpPort +
                                           " within 0.5 seconds. Check the address, that the switcher is on "
                                           "and on this network, and that no "
                                           "firewall blocks UDP port " +
                                           udpPort + "; the daemon keeps trying in the background");
    // The 504 ends the request but not the attempt: the daemon goes on trying, and the host is
    // stored although no switcher was found there.
    EXPECT_EQ(status()["connection"], "connecting");
    EXPECT_EQ(get(port(), "/api/v1/settings").json()["atemHost"], "127.0.0.1");

    // With the limit it has when none is set, which only the disconnection below beats.
    daemon_.reset();
    startDaemon(nobody);

    // Disconnecting while a connection request waits answers that request at once. The request to another
    // host is waiting once its host is stored: the daemon stores it and starts waiting in one step.
    const auto askedAt = std::chrono::steady_clock::now();
    // Runs on a thread of its own, because the request blocks until the daemon answers and this
    // thread has to disconnect meanwhile. If an assertion ends the test early, the future's
    // destructor still waits for that thread.
    auto waiting = std::async(std::launch::async, [&] {
        return sendJson(port(), "POST", "/api/v1/connection", Json{{"host", "127.0.0.2"}});
    });
    ASSERT_TRUE(
        eventually([&] { return get(port(), "/api/v1/settings").json()["atemHost"] == "127.0.0.2"; }));
    EXPECT_EQ(del(port(), "/api/v1/connection").status, 200);
    const HttpResponse abandoned = waiting.get();
    EXPECT_EQ(abandoned.status, 409);
    // The default limit is 5 s, so a shorter wait shows that the disconnection brought the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - askedAt, 5s)
        << "answered at the disconnection, not at the limit";
    EXPECT_EQ(abandoned.json()["error"],
              "The connection to 127.0.0.2 was closed or replaced before the switcher answered");
    ASSERT_EQ(sendJson(port(), "PUT", "/api/v1/settings", Json{{"atemHost", "127.0.0.1"}}).status, 200);

    // A restarted daemon connects to the stored host by itself once the switcher is there.
    daemon_.reset();
    EmulatorProcess late({"--model", "studio"});
    // No connection request follows: the stored host alone has to bring the daemon to the
    // emulator.
    startDaemon(late.port());
    EXPECT_TRUE(waitForConnection("connected", 3s));
}

} // namespace
} // namespace orbitcast::testing
