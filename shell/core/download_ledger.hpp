#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orbitcast {

/// How a file the page handed over as a download ended.
struct DownloadOutcome {
    enum class Kind { Saved, Cancelled, Failed };
    Kind kind;
    std::string detail; ///< the file's path when saved, the reason when it failed
};

/// The outcome as the page's download:outcome command gives it: {"saved": path} or {"cancelled": true}, or
/// an error text for a failure.
std::expected<std::string, std::string> outcomeAnswer(const DownloadOutcome& outcome);

/// Brings together a download's outcome and the page's question about it, keyed by the download's address,
/// in whichever order they come: the page asks as soon as it has handed the file over, and the download may
/// end before or after that.
class DownloadLedger {
public:
    using Answer = std::function<void(const DownloadOutcome&)>;

    /// Outcomes nobody asked for that are kept; the oldest goes first.
    static constexpr std::size_t kKeptOutcomes = 32;

    /// Calls `answer` with the outcome of the download of `url`: at once when it has ended, else when it
    /// ends.
    void ask(const std::string& url, Answer answer);

    /// The download of `url` has ended: answers everyone who asked, or keeps the outcome for who asks next.
    void settle(const std::string& url, const DownloadOutcome& outcome);

private:
    std::multimap<std::string, Answer> waiting_;
    std::deque<std::pair<std::string, DownloadOutcome>> settled_;
};

} // namespace orbitcast
