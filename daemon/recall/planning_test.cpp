// Recall planning, and the animation on a clock stepped by hand.
#include "recall/animator.hpp"
#include "recall/motion.hpp"
#include "switcher/simulated_switcher.hpp"
#include "testing/boxes.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orbitcast {
namespace {

using namespace std::chrono_literals;
using testing::box;

// The settings not given here are left out of the entry, so they take their defaults unless a test
// adds them. When the settings are read, the live box serves for its id alone; the pose a box
// starts from comes from the state given to planRecall.
Json motionEntry(const Box& live, double delayMs, double durationMs) {
    return Json{{"live", boxToJson(live)}, {"delayMs", delayMs}, {"durationMs", durationMs}};
}

// The boxes go through JSON and readRecallRequest, so the tests plan from requests that passed the
// same checks as a real body. A rejected body makes value() throw and fails the test. The layout
// id is fixed at 0, and a null motion leaves the member out altogether, which is a different path
// through the reader than a plan without entries.
RecallRequest request(const std::vector<Box>& targets, const Json& motion = nullptr) {
    Json layout{{"id", 0}, {"boxes", Json::array()}};
    for (const Box& target : targets) {
        layout["boxes"].push_back(boxToJson(target));
    }
    Json body{{"superSource", layout}};
    if (!motion.is_null()) {
        body["motion"] = motion;
    }
    return readRecallRequest(body).value();
}

TEST(ReadRecallRequest, FillsWhatThePlanLeavesOut) {
    const RecallRequest noMotion = request({box(0, true, 1, 0)});
    EXPECT_FALSE(noMotion.live);
    EXPECT_TRUE(noMotion.presetId.is_null());
    EXPECT_EQ(noMotion.masterDurationMs, 1000);
    // Box 3 is not in the layout, yet it has settings too: planRecall fills a track for each slot,
    // named or not.
    EXPECT_EQ(noMotion.motion[3].durationMs, 1000);
    EXPECT_EQ(noMotion.motion[3].easing, "ease-in-out-cubic");
    EXPECT_FALSE(noMotion.targets.boxes[1].has_value()) << "a box the layout leaves out stays as it is";

    // Entries are matched by their live box's id, the later of two wins, and a missing entry takes the
    // defaults under the plan's master duration.
    Json later = motionEntry(box(2, true, 1, 0), 100, 200);
    later["easing"] = "linear";
    later["sourceTransition"] = "zero-scale-swap";
    later["exitScaleToZero"] = true;
    // Box 2 has two entries, box 1 has none, and box 0 comes last, so taking entries by their
    // position in the array would give wrong delays.
    const Json motion{{"masterDurationMs", 2000},
                      {"boxes", Json::array({motionEntry(box(2, true, 1, 0), 1, 1), later,
                                             motionEntry(box(0, true, 1, 0), 300, 400)})}};
    const RecallRequest withMotion = request({box(0, true, 1, 0)}, motion);
    EXPECT_EQ(withMotion.masterDurationMs, 2000);
    EXPECT_EQ(withMotion.motion[0].delayMs, 300);
    EXPECT_EQ(withMotion.motion[0].durationMs, 400);
    EXPECT_EQ(withMotion.motion[2].delayMs, 100);
    EXPECT_EQ(withMotion.motion[2].easing, "linear");
    EXPECT_EQ(withMotion.motion[2].sourceTransition, "zero-scale-swap");
    EXPECT_TRUE(withMotion.motion[2].exitScaleToZero);
    // Without an entry, box 1 takes the plan's 2000 ms and not the request's built-in 1000.
    EXPECT_EQ(withMotion.motion[1].delayMs, 0);
    EXPECT_EQ(withMotion.motion[1].durationMs, 2000);
}

// What a recall reads, as JSON, to compare two reads.
Json readJson(const Result<RecallRequest>& read) {
    // A failed read is represented by its message, so two failing reads are equal only when they
    // report the same fault in the same words.
    if (!read) {
        return read.error();
    }
    Json motion = Json::array();
    for (const BoxMotionSettings& box : read->motion) {
        motion.push_back({box.delayMs, box.durationMs, box.easing, box.sourceTransition, box.entryBehavior,
                          box.exitBehavior, box.entryScaleFromZero, box.exitScaleToZero});
    }
    // An unnamed box becomes null and keeps its place, so targets at different ids cannot look
    // alike. The comparison covers just the values gathered in this function; a new member of the
    // request has to be added here to be compared.
    Json targets = Json::array();
    for (const auto& target : read->targets.boxes) {
        targets.push_back(target ? boxToJson(*target) : Json());
    }
    return {read->presetId, read->live, targets, read->masterDurationMs, motion};
}

// Parsing a body by the shape and then reading it must give the same as reading the full body,
// whether that succeeds or fails. This ties recallRequestShape to the reader: if the shape drops a
// member that is read or checked, the results differ for one of the bodies below.
TEST(ReadRecallRequest, ReadsTheSameFromTheMembersOfItsShape) {
    // Every member a recall reads or checks, with values other than the defaults, and unknown members.
    Json entry = motionEntry(box(1, true, 2, 10), 5, 6);
    entry["entry"] = boxToJson(box(1, true, 2, -3000));
    entry["exit"] = boxToJson(box(1, false, 2, 3000));
    entry["easing"] = "linear";
    entry["sourceTransition"] = "zero-scale-swap";
    entry["cutPoint"] = 0.25;
    entry["entryBehavior"] = "left";
    entry["exitBehavior"] = "right";
    entry["entryScaleFromZero"] = true;
    entry["exitScaleToZero"] = true;
    entry["cropAspect"] = Json{{"width", 4}, {"height", 3}, {"linked", true}, {"unknown", 1}};
    entry["unknown"] = Json::array({1, 2});
    Json layout{{"id", 0}, {"boxes", Json::array({boxToJson(box(1, true, 2, 10))})}, {"unknown", 1}};
    layout["boxes"][0]["unknown"] = "x";
    const Json whole{
        {"presetId", "p"},
        {"live", true},
        {"superSource", layout},
        {"motion", Json{{"masterDurationMs", 700}, {"boxes", Json::array({entry})}, {"unknown", 2}}},
        {"unknown", 3}};
    std::vector<Json> bodies = {whole};
    // And a fault in each member that is checked.
    for (const std::string key : {"entry", "live", "exit"}) {
        // Each broken body is a fresh copy of the whole one with a single change. With two faults
        // in one body the first error would hide the second, and a member missing from the shape
        // could go unnoticed.
        Json broken = whole;
        broken["motion"]["boxes"][0][key]["x"] = "far";
        bodies.push_back(broken);
    }
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, Json>>{{"delayMs", -1},
                                                   {"durationMs", "long"},
                                                   {"easing", 1},
                                                   {"sourceTransition", false},
                                                   {"cutPoint", "half"},
                                                   {"entryBehavior", 2},
                                                   {"exitBehavior", 3},
                                                   {"entryScaleFromZero", 1},
                                                   {"exitScaleToZero", "yes"},
                                                   {"cropAspect", Json{{"linked", 1}}}}) {
        Json broken = whole;
        broken["motion"]["boxes"][0][key] = value;
        bodies.push_back(broken);
    }
    for (const auto& [pointer, value] :
         std::vector<std::pair<std::string, Json>>{{"/presetId", 1},
                                                   {"/live", 1},
                                                   {"/superSource/id", 1},
                                                   {"/superSource/boxes/0/cropLeft", "0"},
                                                   {"/motion/masterDurationMs", -5},
                                                   {"/motion/boxes", 1}}) {
        Json broken = whole;
        // The JSON pointer reaches members at different depths, such as a box's crop inside the
        // layout, with one loop.
        broken[Json::json_pointer(pointer)] = value;
        bodies.push_back(broken);
    }
    for (const Json& body : bodies) {
        // value() demands that the parser itself accepts the faulty bodies too. Wrong types and
        // values are for readRecallRequest to report, so its message can be compared.
        const Json reduced = parseJsonText(body.dump(), "Body", recallRequestShape()).value();
        EXPECT_EQ(readJson(readRecallRequest(reduced)), readJson(readRecallRequest(body))) << body.dump();
        // Shows that the shape did remove something at the top level; a parser that kept the full
        // body would pass the comparison above as well.
        EXPECT_FALSE(reduced.contains("unknown"));
    }
}

TEST(PlanRecall, GivesOneActionPerBox) {
    const SuperSourceState current{
        .id = 0, .boxes = {box(0, true, 1, 0), box(1, true, 2, 0), box(2, false, 3, 0), box(3, true, 4, 0)}};
    // Hidden now and hidden afterwards, but with another source and position: nothing changes on
    // screen, so the action is Unchanged while the final state still takes the new values.
    Box hiddenElsewhere = box(2, false, 9, 1200);
    const RecallPlan plan = planRecall(
        current, request({box(0, true, 1, 0.4), box(1, true, 2, 100), hiddenElsewhere, box(3, false, 4, 0)}));
    EXPECT_EQ(plan.actions, (std::array{RecallAction::Unchanged, RecallAction::Move, RecallAction::Unchanged,
                                        RecallAction::Exit}));
    EXPECT_EQ(plan.final.boxes[0].x, 0) << "targets are rounded before they are compared";
    EXPECT_EQ(plan.final.boxes[2], hiddenElsewhere) << "a hidden box still takes its new values";
    EXPECT_EQ(plan.tracks[3].to.x, 0);
    EXPECT_EQ(plan.tracks[3].to.y, 1260) << "a box at the centre leaves upward (k = 1.4)";
    EXPECT_FALSE(plan.tracks[3].to.enabled);

    // Box 2 is hidden at x 0 and shall appear at x 800, right of the centre, so its track begins
    // beyond the right edge, at 2240, and not at its old place. Box 3 is not named and keeps its
    // current state.
    const RecallPlan entering = planRecall(current, request({box(2, true, 3, 800, 300)}));
    EXPECT_EQ(entering.actions[2], RecallAction::Enter);
    EXPECT_EQ(entering.tracks[2].from.x, 2240) << "enters from the nearest edge of its new pose";
    EXPECT_EQ(entering.final.boxes[3], current.boxes[3]);

    const Json result = recallResultJson(request({box(2, true, 3, 800, 300)}), entering);
    // The answer gives the hidden box at x 0 as the origin, although the track itself starts at
    // 2240.
    EXPECT_EQ(result["plan"]["actions"][2], (Json{{"box", 2},
                                                  {"action", "enter"},
                                                  {"from", boxToJson(current.boxes[2])},
                                                  {"to", boxToJson(box(2, true, 3, 800, 300))}}));
}

TEST(PlanRecall, RecallsArtAndBordersTheSwitcherHas) {
    // This switcher has art, no SuperSource border, and a box border on box 1 alone, so each part
    // of the recall below meets either a place to go or none.
    SuperSourceState current{
        .id = 1,
        .boxes = {box(0, true, 1, 0), box(1, true, 2, 0), box(2, true, 3, 0), box(3, true, 4, 0)},
        .art = Art{.fillSource = 1, .clip = 100},
        .border = std::nullopt};
    current.boxes[1].border = BoxBorder{.enabled = false, .outerVertical = 10};
    const BoxBorder thick{.enabled = true, .outerVertical = 900, .hue = 3500};
    Box framed = box(1, true, 2, 0);
    framed.border = thick;
    Box framedElsewhere = box(2, true, 3, 0);
    framedElsewhere.border = thick; // box 2 has no border on this switcher
    // request() builds a layout with id 0 and boxes only, so the id, the art and the border are
    // put into the targets afterwards.
    RecallRequest recall = request({framed, framedElsewhere});
    recall.targets.id = 1;
    recall.targets.art = Art{.fillSource = 7, .clip = 900};
    recall.targets.border = Border{.enabled = true};

    const RecallPlan plan = planRecall(current, recall);
    EXPECT_EQ(plan.recalled.id, 1);
    EXPECT_EQ(plan.final.art, recall.targets.art);
    EXPECT_EQ(plan.recalled.art, recall.targets.art);
    EXPECT_FALSE(plan.final.border) << "this switcher has borders per box";
    EXPECT_FALSE(plan.recalled.border);
    EXPECT_EQ(plan.final.boxes[1].border, thick);
    EXPECT_FALSE(plan.final.boxes[2].border);
    EXPECT_EQ(plan.actions[1], RecallAction::Move) << "a new border is a change of the box";
    EXPECT_EQ(plan.actions[2], RecallAction::Unchanged);

    // Half way through the master duration: the art switched, box 1 eases to its border.
    const SuperSourceState half = posesAt(plan, 500);
    EXPECT_EQ(half.art->fillSource, 7);
    EXPECT_EQ(half.art->clip, 500);
    EXPECT_EQ(half.boxes[1].border->outerVertical, 455) << "10 + 890 * 0.5, eased in-out";
    EXPECT_TRUE(half.boxes[1].border->enabled);
    const SuperSourceState early = posesAt(plan, 250);
    EXPECT_EQ(early.art->fillSource, 1);
    EXPECT_EQ(early.art->clip, 300);
    // The eased progress at a quarter is 4 * 0.25^3 = 0.0625, which gives 10 + 56 = 66, whereas
    // the art next to it has gone a full quarter, from 100 to 300. The switches wait for the
    // midpoint in both.
    EXPECT_EQ(early.boxes[1].border->outerVertical, 10 + roundHalfUp(890 * ease(0.25, "ease-in-out-cubic")));
    EXPECT_FALSE(early.boxes[1].border->enabled);
    EXPECT_EQ(posesAt(plan, 1000), plan.final);

    // A layout without art or borders leaves them as they are.
    const RecallPlan bare = planRecall(current, request({box(0, true, 1, 500)}));
    EXPECT_EQ(bare.final.art, current.art);
    EXPECT_EQ(bare.final.boxes[1].border, current.boxes[1].border);
    // final.art is set because it is a copy of the current state, but recalled.art stays empty:
    // art the layout does not name is not something the recall brings or has confirmed.
    EXPECT_FALSE(bare.recalled.art);
    EXPECT_EQ(posesAt(bare, 500).art, current.art);
}

// The table of cases that the page's tests read too.
TEST(PlanRecall, SaysWhatTheSwitcherCannotShow) {
    const Json table = Json::parse(std::ifstream(ORBITCAST_UNSHOWN_CASES));
    // An ASSERT, since the loop below would pass on an empty table without having checked a case.
    ASSERT_FALSE(table.at("cases").empty());
    for (const Json& test : table.at("cases")) {
        SCOPED_TRACE(test.at("name").get<std::string>());
        const Json& has = test.at("switcher");
        const Json& named = test.at("layout");
        SuperSourceState switcher{
            .id = 0,
            .boxes = {box(0, true, 1, 0), box(1, true, 2, 0), box(2, true, 3, 0), box(3, true, 4, 0)}};
        if (has.at("art")) {
            switcher.art = Art{};
        }
        if (has.at("border")) {
            switcher.border = Border{};
        }
        for (Box& each : switcher.boxes) {
            // The box borders are given to all four boxes or to none, as the case says, so an
            // earlier value cannot linger.
            each.border = has.at("boxBorders") ? std::optional(BoxBorder{}) : std::nullopt;
        }
        Box framed = box(2, true, 3, 100);
        if (named.at("boxBorders")) {
            framed.border = BoxBorder{.enabled = true, .outerVertical = 500};
        }
        // Box 2 also moves to x 100. That shows that a border the switcher cannot take does not
        // hold back the rest of the same box.
        RecallRequest recall = request({box(0, true, 1, 100), framed});
        if (named.at("art")) {
            recall.targets.art = Art{.fillSource = 7};
        }
        if (named.at("border")) {
            recall.targets.border = Border{.enabled = true};
        }

        const RecallPlan plan = planRecall(switcher, recall);
        // The warnings are turned into JSON so that texts, number and order are compared with the
        // table at once; a case without warnings expects an empty array.
        EXPECT_EQ(Json(plan.warnings), test.at("warnings"));
        EXPECT_EQ(recallResultJson(recall, plan)["warnings"], test.at("warnings"));
        // What it cannot show is left out, the rest recalled.
        EXPECT_EQ(plan.final.boxes[2].border, has.at("boxBorders") ? framed.border : std::nullopt);
        EXPECT_EQ(plan.final.boxes[2].x, 100);
        // A part counts as recalled only when the switcher has it and the layout names it. With
        // either missing, there is nothing for the switcher to confirm.
        EXPECT_EQ(plan.recalled.art.has_value(), has.at("art") && named.at("art"));
        EXPECT_EQ(plan.recalled.border.has_value(), has.at("border") && named.at("border"));
    }
}

// Runs an Animator against a simulated switcher on a clock that stands still until a test moves
// it, so a frame is computed for an exact millisecond. The clock, the switcher and the io_context
// are declared before the animator that is built on them, which also makes them outlive it.
// started_ is taken when the fixture is built, before a recall starts, and the times in the tests
// count from there.
class SteppedAnimation : public ::testing::Test {
protected:
    void SetUp() override {
        switcher_.setSuperSource(
            {.id = 0,
             .boxes = {box(0, true, 1, 0), box(1, true, 1, 0), box(2, false, 3, 0), box(3, false, 4, 0)}});
    }

    // Box 0 cuts, box 1 swaps at zero scale, box 2 enters, box 3 stays hidden; all over the whole second.
    void startRecall(double frameRateHz = 50) {
        Json swap = motionEntry(box(1, true, 1, 0), 0, 1000);
        swap["sourceTransition"] = "zero-scale-swap";
        Json enter = motionEntry(box(2, true, 1, 0), 0, 1000);
        enter["entryScaleFromZero"] = true;
        const Json motion{{"masterDurationMs", 1000},
                          {"boxes", Json::array({motionEntry(box(0, true, 1, 0), 0, 1000), swap, enter})}};
        const RecallRequest recall = request(
            {box(0, true, 2, 800), box(1, true, 2, 800), box(2, true, 3, 800, 300), box(3, false, 4, 0)},
            motion);
        // The plan is made from what the switcher shows at this moment, and start() puts out the
        // first frame at once, without a tick.
        animator_.start(planRecall(switcher_.superSource(), recall), frameRateHz);
    }

    // The time is counted from started_ and not from the previous step, so stepTo(500ms) after
    // stepTo(250ms) advances the clock by 250 ms. tick() is called directly, whether or not a
    // frame is due on the grid.
    void stepTo(std::chrono::milliseconds elapsed) {
        clock_.advance(started_ + elapsed - clock_.now());
        animator_.tick();
    }

    // Reads back from the switcher and not from the plan, so the tests see what the animator has
    // really sent.
    const Box& shown(int id) const { return switcher_.superSource().boxes[id]; }

    boost::asio::io_context io_; // never run: the test steps the clock and ticks by hand
    ManualClock clock_;
    SimulatedSwitcher switcher_;
    Animator animator_{io_, clock_, switcher_};
    Clock::TimePoint started_ = clock_.now();
};

TEST_F(SteppedAnimation, MovesEveryBoxByItsOwnRules) {
    startRecall();
    EXPECT_EQ(shown(0), box(0, true, 1, 0));
    // The entering box already stands outside the frame at the first frame, before the clock has
    // moved.
    EXPECT_EQ(shown(2).x, 2240);

    stepTo(250ms);
    // Box 0 is at 800 * 0.0625 = 50 after a quarter of the time. Box 1 stays at x 0 and shrinks
    // during the first half: at 250 ms it is half way down, at size 235.
    EXPECT_EQ(shown(0), box(0, true, 1, 50));
    EXPECT_EQ(shown(1), box(1, true, 1, 0, 0, 235));
    EXPECT_EQ(shown(3), box(3, false, 4, 0));

    stepTo(500ms);
    // The midpoint is where both boxes change to source 2, box 0 in full view and box 1 at its
    // smallest size, 70. Box 2 is half way from 2240 to 800, at 1520, and half grown.
    EXPECT_EQ(shown(0), box(0, true, 2, 400));
    EXPECT_EQ(shown(1), box(1, true, 2, 0, 0, 70));
    EXPECT_EQ(shown(2), box(2, true, 3, 1520, 300, 235));

    stepTo(750ms);
    // Box 0 is at 800 * 0.9375 = 750. Box 1 travels only in the second half, while it grows again,
    // so half of that part puts it at x 400 with size 235.
    EXPECT_EQ(shown(0).x, 750);
    EXPECT_EQ(shown(1), box(1, true, 2, 400, 0, 235));

    stepTo(1000ms);
    EXPECT_EQ(shown(0), box(0, true, 2, 800));
    EXPECT_EQ(shown(2), box(2, true, 3, 800, 300));
    EXPECT_FALSE(animator_.running());
    EXPECT_FALSE(animator_.nextFrameAt().has_value());
}

TEST_F(SteppedAnimation, TicksOnTheFrameGridAndSkipsMissedFrames) {
    std::vector<Clock::TimePoint> frames;
    std::vector<Clock::TimePoint> due;
    // The callback receives the time at which a frame was shown and the time for which it was
    // planned; the two part when a tick comes late.
    animator_.onFrame = [&](Clock::TimePoint at, Clock::TimePoint dueAt) {
        frames.push_back(at);
        due.push_back(dueAt);
    };
    startRecall(60);
    // The cast cuts the sixtieth of a second down to whole clock ticks, so six frames end just
    // short of 100 ms. At 100 ms the sixth frame time has therefore passed and the next one is the
    // seventh.
    const auto frame = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(1.0 / 60));
    EXPECT_EQ(animator_.nextFrameAt(), started_ + frame);
    stepTo(17ms);
    EXPECT_EQ(animator_.nextFrameAt(), started_ + 2 * frame);
    stepTo(100ms); // late: the frames in between are skipped
    EXPECT_EQ(animator_.nextFrameAt(), started_ + 7 * frame);
    EXPECT_EQ(frames, (std::vector<Clock::TimePoint>{started_, started_ + 17ms, started_ + 100ms}));
    // The late frame was due at the second frame time, the first one missed, and not at the latest
    // grid time before 100 ms.
    EXPECT_EQ(due, (std::vector<Clock::TimePoint>{started_, started_ + frame, started_ + 2 * frame}));
}

TEST_F(SteppedAnimation, ADueFrameIsShownOnlyOnce) {
    std::vector<Clock::TimePoint> frames;
    animator_.onFrame = [&](Clock::TimePoint at, Clock::TimePoint) { frames.push_back(at); };
    startRecall();
    // At 50 frames a second the grid is 20 ms wide. Nothing is due at 19 ms; at 20 ms the first
    // call shows the frame and moves the next one to 40 ms, so the second call at the same time
    // does nothing.
    clock_.advance(19ms);
    animator_.tickIfDue();
    clock_.advance(1ms);
    animator_.tickIfDue();
    animator_.tickIfDue();
    EXPECT_EQ(frames, (std::vector<Clock::TimePoint>{started_, started_ + 20ms}));
    EXPECT_EQ(animator_.nextFrameAt(), started_ + 40ms);
}

TEST_F(SteppedAnimation, ReadersSeeTheBoxesAsTheyAreBetweenFrames) {
    startRecall();
    clock_.advance(250ms);
    EXPECT_EQ(shown(0).x, 0) << "no tick yet";
    // catchUp() brings the switcher to the present time without a tick, so a reader between two
    // frames gets x 50 and not the 0 of the first frame.
    animator_.catchUp();
    EXPECT_EQ(shown(0).x, 50);
}

TEST_F(SteppedAnimation, ANewRecallStartsWhereTheBoxesAre) {
    startRecall();
    stepTo(500ms);
    const SuperSourceState midway = switcher_.superSource();
    // An empty list of entries leaves the boxes on the master duration, here 0, so the plan is
    // finished as soon as it starts.
    const RecallRequest back =
        request({box(0, true, 1, 0)}, Json{{"masterDurationMs", 0}, {"boxes", Json::array()}});
    const RecallPlan plan = planRecall(switcher_.superSource(), back);
    EXPECT_EQ(plan.start, midway);
    animator_.start(plan, 50);
    EXPECT_EQ(shown(0), box(0, true, 1, 0)) << "a master duration of 0 ends at the first frame";
    // The new recall does not name box 1, so it stays as it was caught, half way through its swap,
    // and does not go on to the end of the earlier recall.
    EXPECT_EQ(shown(1), midway.boxes[1]);
    EXPECT_FALSE(animator_.running());
}

TEST_F(SteppedAnimation, ABoxWithoutDurationJumpsAtItsStart) {
    // A delay of 500 with a duration of 0 is a step: progress is 0 at 499 ms and 1 at 500 ms, with
    // no pose in between, while the recall itself runs on to 1000 ms.
    const Json motion{{"masterDurationMs", 1000},
                      {"boxes", Json::array({motionEntry(box(0, true, 1, 0), 500, 0)})}};
    animator_.start(planRecall(switcher_.superSource(), request({box(0, true, 1, 800)}, motion)), 50);
    stepTo(499ms);
    EXPECT_EQ(shown(0).x, 0);
    stepTo(500ms);
    EXPECT_EQ(shown(0).x, 800);
}

TEST_F(SteppedAnimation, AWindowPastTheMasterDurationIsCutShort) {
    // At 999 ms the box has done about a quarter of its 4000 ms, which the easing turns into an x
    // of about 50. One millisecond later the master duration ends and the final state puts it at
    // 800 in one jump.
    const Json motion{{"masterDurationMs", 1000},
                      {"boxes", Json::array({motionEntry(box(0, true, 1, 0), 0, 4000)})}};
    animator_.start(planRecall(switcher_.superSource(), request({box(0, true, 1, 800)}, motion)), 50);
    stepTo(999ms);
    EXPECT_LT(shown(0).x, 400);
    stepTo(1000ms);
    EXPECT_EQ(shown(0).x, 800);
    EXPECT_FALSE(animator_.running());
}

} // namespace
} // namespace orbitcast
