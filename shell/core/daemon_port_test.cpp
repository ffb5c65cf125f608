/*
 * Checks how the application finds a port for its daemon, from reading one status answer to the
 * query handed to the page. The status and placement tests are tables: one feeds fixed answers to
 * holderFromStatusAnswer, the other lets a map of holders stand in for the network through
 * PortSeams. The probe test alone opens a real socket, on a loopback port the kernel picks.
 * Messages are compared word for word, so a change of wording in the code has to be made here too.
 */
#include "daemon_port.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orbitcast {
namespace {

// What the table's answers are measured against. The path has no trailing slash; the second case
// adds one and must still count as the same directory.
const OwnDaemon kOwn{.version = "1.4.0", .dataDir = "/home/a/.local/share/com.orbitcast.desktop/presets"};

TEST(DaemonPort, TheStatusAnswerTellsWhoHoldsThePort) {
    // Left without its braces so that each case can append version and dataDir, or leave them out,
    // before closing the object.
    const std::string rest =
        R"("mode":"mock","connection":"connected","recall":null,"presetsRevision":"1-0")";
    const struct {
        int status;
        std::string body;
        PortHolder holder;
    } cases[] = {
        {200,
         "{" + rest + R"(,"version":"1.4.0","dataDir":"/home/a/.local/share/com.orbitcast.desktop/presets"})",
         PortHolder::OwnDaemon},
        {200,
         "{" + rest +
             R"(,"version":"1.4.0","dataDir":"/home/a/.local/share/com.orbitcast.desktop/presets/"})",
         PortHolder::OwnDaemon},
        {200,
         "{" + rest + R"(,"version":"1.3.0","dataDir":"/home/a/.local/share/com.orbitcast.desktop/presets"})",
         PortHolder::OtherDaemon},
        {200, "{" + rest + R"(,"version":"1.4.0","dataDir":"/tmp/presets"})", PortHolder::OtherDaemon},
        {200, "{" + rest + "}", PortHolder::OtherDaemon}, // a daemon from before the status named them
        {403,
         R"({"error":"This Orbitcast belongs to another user of this computer; start Orbitcast as that user, or )"
         R"(start your own Orbitcast, which listens on a port of its own"})",
         PortHolder::OtherUsersDaemon},
        {403, R"({"error":"The Host header must be 127.0.0.1:8090"})", PortHolder::OtherProgram},
        {200, R"({"status":"ok"})", PortHolder::OtherProgram},
        {200, "<html></html>", PortHolder::OtherProgram},
    };
    // The HTTP status alone does not decide: the two 403 answers differ only in their error text,
    // and the 200 answers spread over OwnDaemon, OtherDaemon and OtherProgram.
    for (const auto& [status, body, holder] : cases) {
        EXPECT_EQ(holderFromStatusAnswer(status, body, kOwn), holder) << status << " " << body;
    }
}

TEST(DaemonPort, AFreePortAndAListenerThatNeverAnswersAreToldApart) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address asks for port 0, so the kernel chooses a free one; getsockname below
    // reads back which.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog without an accept, so the probe can
    // connect but never receives an answer.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(probeDaemonPort(port, kOwn, std::chrono::milliseconds(200)), PortHolder::OtherProgram);
    // Ten times the 200 ms limit, which leaves room for a slow machine while a probe that ignores
    // its limit still fails.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
        << "the probe did not give up";
    // With the listener gone the same port refuses connections, and that must read as Nobody, not
    // as a program that stays silent.
    close(listener);
    EXPECT_EQ(probeDaemonPort(port, kOwn, std::chrono::milliseconds(200)), PortHolder::Nobody);
}

TEST(DaemonPort, ThePlaceIsThisUsersDaemonOrAPortItCanHave) {
    using enum PortHolder;
    // Shaped like a real list: uid 1000 has 8091 + 1000 % 900 = 8191 as its own port, and 8192
    // follows it.
    const std::vector<std::uint16_t> candidates{8090, 8191, 8192};
    const struct {
        const char* name;
        std::map<std::uint16_t, PortHolder> holders; // a port left out is free
        std::vector<std::uint16_t> ending;           // the ports whose daemon ends when asked
        DaemonPlace place;
        std::vector<std::string> reports;
    } cases[] = {
        {"all free", {}, {}, {8090, true, ""}, {}},
        {"own daemon on 8090", {{8090, OwnDaemon}}, {}, {8090, false, ""}, {}},
        {"own daemon left on its own port", {{8191, OwnDaemon}}, {}, {8191, false, ""}, {}},
        {"older daemon ends", {{8090, OtherDaemon}}, {8090}, {8090, true, ""}, {}},
        {"older daemon stays",
         {{8090, OtherDaemon}},
         {},
         {8191, true, ""},
         {"Another Orbitcast holds 127.0.0.1:8090 and did not end when asked",
          "127.0.0.1:8090 is held by another Orbitcast that did not end when asked; this Orbitcast's daemon "
          "listens on 127.0.0.1:8191"}},
        {"another user's daemon",
         {{8090, OtherUsersDaemon}},
         {},
         {8191, true, ""},
         {"127.0.0.1:8090 is held by another user's Orbitcast; this Orbitcast's daemon listens on "
          "127.0.0.1:8191"}},
        {"another program, then another user",
         {{8090, OtherProgram}, {8191, OtherUsersDaemon}},
         {},
         {8192, true, ""},
         {"127.0.0.1:8090 is held by another program; this Orbitcast's daemon listens on 127.0.0.1:8192"}},
        {"every port held",
         {{8090, OtherProgram}, {8191, OtherUsersDaemon}, {8192, OtherProgram}},
         {},
         {8090, false,
          "Other programs or users' Orbitcasts hold 127.0.0.1:8090 and every other port Orbitcast can use "
          "(8191 "
          "to 8192); Orbitcast could not start its daemon."},
         {"Other programs or users' Orbitcasts hold 127.0.0.1:8090 and every other port Orbitcast can use "
          "(8191 "
          "to 8192); Orbitcast could not start its daemon."}},
        {"every port held, an older daemon among them",
         {{8090, OtherDaemon}, {8191, OtherUsersDaemon}, {8192, OtherProgram}},
         {},
         {8090, false,
          "Another Orbitcast holds 127.0.0.1:8090 and did not end when asked; quit it, then start Orbitcast "
          "again."},
         {"Another Orbitcast holds 127.0.0.1:8090 and did not end when asked",
          "Another Orbitcast holds 127.0.0.1:8090 and did not end when asked; quit it, then start Orbitcast "
          "again."}},
    };
    // A daemon that refuses to end costs one report at once and a second when the search is over.
    // With 8090 refusing and 8191 free, the second line names 8191; with every port held, the
    // place goes back to 8090 with start false and the last report repeats the problem.
    for (const auto& [name, holders, ending, expected, expectedReports] : cases) {
        // A copy, because the table is const and endDaemon below removes entries.
        auto held = holders;
        std::vector<std::string> reports;
        const PortSeams seams{
            .holder = [&](std::uint16_t port) { return held.contains(port) ? held.at(port) : Nobody; },
            .endDaemon =
                [&](std::uint16_t port) {
                    // A port missing from the case's list refuses to end and stays held.
                    if (std::ranges::find(ending, port) == ending.end()) {
                        return false;
                    }
                    // If the port is asked about again it now answers Nobody, as after a real
                    // shutdown.
                    held.erase(port);
                    return true;
                },
            .report = [&](const std::string& line) { reports.push_back(line); }};
        const DaemonPlace place = placeDaemon(candidates, seams);
        EXPECT_EQ(place.port, expected.port) << name;
        EXPECT_EQ(place.start, expected.start) << name;
        EXPECT_EQ(place.problem, expected.problem) << name;
        // Compares the whole list, so a missing, extra or misplaced line fails. Taking over an
        // older daemon's port is expected to report nothing.
        EXPECT_EQ(reports, expectedReports) << name;
    }
}

TEST(DaemonPort, ThePageIsHandedThePortAndTheProblem) {
    // An empty problem leaves the daemonProblem parameter out altogether.
    EXPECT_EQ(pageQuery({.port = 8191, .start = true, .problem = {}}), "?daemonPort=8191");
    // The problem is percent-encoded: a space becomes %20, the colon before 8090 %3A and the
    // semicolon %3B, while dots stay as they are. Status 3 is worded as "port in use".
    EXPECT_EQ(
        pageQuery({.port = 8090, .start = false, .problem = daemonEndedMessage(8090, 3)}),
        "?daemonPort=8090&daemonProblem=Another%20program%20holds%20127.0.0.1%3A8090%3B%20Orbitcast%20could%"
        "20not%20start%20its%20daemon%20%28it%20ended%20with%20status%203%3A%20port%20in%20use%29.");
}

} // namespace
} // namespace orbitcast
