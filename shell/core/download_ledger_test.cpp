#include "download_ledger.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace orbitcast {
namespace {

using Kind = DownloadOutcome::Kind;

TEST(DownloadLedger, AnswersTheQuestionWhicheverComesFirst) {
    const DownloadOutcome saved{Kind::Saved, "/home/op/show.json"};
    for (const bool askFirst : {true, false}) {
        DownloadLedger ledger;
        std::optional<DownloadOutcome> heard;
        const auto ask = [&] { ledger.ask("blob:a", [&](const DownloadOutcome& o) { heard = o; }); };
        if (askFirst) {
            ask();
        }
        ledger.settle("blob:b", {Kind::Cancelled, ""});
        EXPECT_FALSE(heard) << "another download's outcome answered";
        ledger.settle("blob:a", saved);
        if (!askFirst) {
            ask();
        }
        ASSERT_TRUE(heard) << askFirst;
        EXPECT_EQ(heard->detail, saved.detail);
        // Taken: asking again waits for a download of that address to end once more.
        heard.reset();
        ask();
        EXPECT_FALSE(heard);
    }
}

TEST(DownloadLedger, KeepsOnlyTheNewestOutcomesNobodyAskedFor) {
    DownloadLedger ledger;
    for (std::size_t i = 0; i <= DownloadLedger::kKeptOutcomes; ++i) {
        ledger.settle("blob:" + std::to_string(i), {Kind::Cancelled, ""});
    }
    int answered = 0;
    ledger.ask("blob:0", [&](const DownloadOutcome&) { ++answered; });
    EXPECT_EQ(answered, 0) << "the oldest outcome is still kept";
    ledger.ask("blob:1", [&](const DownloadOutcome&) { ++answered; });
    EXPECT_EQ(answered, 1);
}

TEST(OutcomeAnswer, GivesThePageThePathOrTheReason) {
    EXPECT_EQ(outcomeAnswer({Kind::Saved, "/home/op/a \"b\".json"}).value(),
              R"({"saved":"/home/op/a \"b\".json"})");
    EXPECT_EQ(outcomeAnswer({Kind::Cancelled, ""}).value(), R"({"cancelled":true})");
    EXPECT_EQ(outcomeAnswer({Kind::Failed, "No space left on device"}).error(),
              "The file could not be saved: No space left on device");
}

} // namespace
} // namespace orbitcast
