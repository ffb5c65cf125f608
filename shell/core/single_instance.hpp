#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>

namespace orbitcast {

/// The first instance for a data directory: it holds the directory's instance lock while it runs and takes
/// the others' requests to raise its window on a socket beside it. Both go with the object.
class PrimaryInstance {
public:
    PrimaryInstance(int lockFd, int listenFd) : lockFd_(lockFd), listenFd_(listenFd) {}
    PrimaryInstance(PrimaryInstance&& other) noexcept;
    PrimaryInstance& operator=(PrimaryInstance&& other) noexcept;
    PrimaryInstance(const PrimaryInstance&) = delete;
    PrimaryInstance& operator=(const PrimaryInstance&) = delete;
    ~PrimaryInstance();

    /// Readable when another instance asks: then call answerRequest.
    int listenFd() const { return listenFd_; }

    /// Takes one waiting request and answers it; true when it asked to raise the window (which the caller
    /// then does), false for a connection that asked nothing.
    bool answerRequest() const;

private:
    int lockFd_;
    int listenFd_;
};

/// Another instance runs for the data directory and has raised its window.
struct RaisedOther {};

/// How long a later instance waits for the first one to answer: it may itself be starting.
inline constexpr std::chrono::milliseconds kInstanceAnswerWait{5000};

/// Why an instance could be neither the first nor have the first raise its window, for a person.
struct InstanceClaimFailure {
    bool
        anotherRuns; ///< the first holds the lock but did not answer; else the folder holds no lock or socket
    std::string message;
};

/// Makes this process the first instance for `dataDir` (which must exist), or asks the first one to raise
/// its window.
std::expected<std::variant<PrimaryInstance, RaisedOther>, InstanceClaimFailure>
claimInstance(const std::filesystem::path& dataDir,
              std::chrono::milliseconds answerWait = kInstanceAnswerWait);

} // namespace orbitcast
