/*
 * Brings together a download's outcome and whoever asks for it, in whichever order the two arrive.
 * Under one url, ask leaves an Answer in waiting_ or takes an outcome from settled_, and settle
 * does the reverse.
 */
#include "download_ledger.hpp"

#include "commands.hpp"

#include <algorithm>

namespace orbitcast {

std::expected<std::string, std::string> outcomeAnswer(const DownloadOutcome& outcome) {
    switch (outcome.kind) {
    case DownloadOutcome::Kind::Saved:
        return "{\"saved\":" + jsonString(outcome.detail) + "}";
    case DownloadOutcome::Kind::Cancelled:
        return std::string("{\"cancelled\":true}");
    case DownloadOutcome::Kind::Failed:
        break;
    }
    // Failed leaves the switch to end here, as the error side of the result.
    return std::unexpected("The file could not be saved: " + outcome.detail);
}

void DownloadLedger::ask(const std::string& url, Answer answer) {
    const auto found = std::ranges::find(settled_, url, &std::pair<std::string, DownloadOutcome>::first);
    if (found == settled_.end()) {
        waiting_.emplace(url, std::move(answer));
        return;
    }
    // Copied and erased before the call, so an outcome is handed out once and the callback finds
    // the ledger already updated.
    const DownloadOutcome outcome = found->second;
    settled_.erase(found);
    answer(outcome);
}

void DownloadLedger::settle(const std::string& url, const DownloadOutcome& outcome) {
    auto [first, last] = waiting_.equal_range(url);
    if (first == last) {
        // Nobody has asked yet; at kKeptOutcomes the oldest outcome makes room.
        if (settled_.size() == kKeptOutcomes) {
            settled_.pop_front();
        }
        settled_.emplace_back(url, outcome);
        return;
    }
    // Moved out first, so that an answer calling ask again cannot disturb this loop.
    std::vector<Answer> answers;
    for (auto it = first; it != last; ++it) {
        answers.push_back(std::move(it->second));
    }
    waiting_.erase(first, last);
    for (const Answer& answer : answers) {
        answer(outcome);
    }
}

} // namespace orbitcast
