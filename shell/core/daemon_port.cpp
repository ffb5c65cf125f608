/*
 * Decides which loopback port the daemon uses and whether one has to be started, and builds the
 * texts that tell the user about it. One short HTTP exchange underlies the probe, the shutdown
 * request and the check for a free port. placeDaemon walks the candidate ports in order and acts
 * on what its seams report about each: it reuses this user's matching daemon, takes a free port,
 * asks a different daemon to end, or moves on. The resulting DaemonPlace can then be turned into
 * the page's query string.
 */
#include "daemon_port.hpp"

#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace orbitcast {
namespace {

using Clock = std::chrono::steady_clock;

// The refusal a daemon gives a request of another user.
constexpr std::string_view kOtherUserRefusal =
    "This Orbitcast belongs to another user of this computer; start Orbitcast as that user, or start your "
    "own Orbitcast, which listens on a port of its own";

// A user's own ports start at 8091 plus the user id modulo 900, so the first lies between 8091 and
// 8990 and the last one tried is at most 8999. Neighbouring user ids get overlapping ranges, which
// is one reason to try several ports.
constexpr std::uint16_t kOwnPortBase = 8091;
constexpr unsigned kOwnPortSpread = 900;
constexpr std::uint16_t kOwnPortsTried = 10;

struct Answer {
    int status = 0;
    std::string body;
};

// Refused means that nothing listens on the port. Answered needs a complete HTTP head; everything
// else, such as a timeout, a socket error or a reply in another protocol, is NoAnswer.
enum class Reach { Refused, Answered, NoAnswer };

// Never negative, because poll takes a negative timeout as "wait for ever". Once the deadline has
// passed, 0 makes poll only look and return.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// One request on a new connection to 127.0.0.1:`port`, read until the daemon closes it.
Reach exchange(std::uint16_t port, const std::string& request, std::chrono::milliseconds limit,
               Answer& answer) {
    // One deadline covers connecting, sending and reading together, so a peer that sends a byte
    // now and then cannot stretch the exchange beyond the limit.
    const auto deadline = Clock::now() + limit;
    // The socket does not block, so every wait goes through poll, where the deadline applies.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return Reach::NoAnswer;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Reach reach = Reach::NoAnswer;
    std::string received;
    // The steps run in a lambda so that each early return still reaches the one close below. reach
    // stays NoAnswer until a step proves otherwise.
    [&] {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (errno == ECONNREFUSED) {
                reach = Reach::Refused;
                return;
            }
            // A connection still in progress is normal for a non-blocking socket; its outcome is
            // read from SO_ERROR once the socket becomes writable.
            if (errno != EINPROGRESS) {
                return;
            }
            pollfd writable{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            if (poll(&writable, 1, remainingMs(deadline)) != 1 ||
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                return;
            }
            if (error == ECONNREFUSED) {
                reach = Reach::Refused;
                return;
            }
            if (error != 0) {
                return;
            }
        }
        std::string_view unsent = request;
        while (!unsent.empty()) {
            // MSG_NOSIGNAL turns a connection closed by the peer into an error result; otherwise
            // SIGPIPE could end the shell.
            const ssize_t sent = send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EAGAIN) {
                pollfd writable{fd, POLLOUT, 0};
                if (poll(&writable, 1, remainingMs(deadline)) != 1) {
                    return;
                }
                continue;
            }
            if (sent <= 0) {
                return;
            }
            unsent.remove_prefix(static_cast<std::size_t>(sent));
        }
        std::array<char, 16384> buffer{};
        for (;;) {
            pollfd readable{fd, POLLIN, 0};
            if (poll(&readable, 1, remainingMs(deadline)) != 1) {
                return;
            }
            const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            // The end of the connection marks the end of the answer, which is why the requests ask
            // for "Connection: close". After a receive error, whatever has arrived is still
            // examined below.
            if (got <= 0) {
                break;
            }
            received.append(buffer.data(), static_cast<std::size_t>(got));
        }
        int status = 0;
        std::istringstream statusLine(received.substr(0, received.find("\r\n")));
        std::string protocol;
        const auto headEnd = received.find("\r\n\r\n");
        if (!(statusLine >> protocol >> status) || !protocol.starts_with("HTTP/") ||
            headEnd == std::string::npos) {
            return;
        }
        // The 4 skips the blank line that ends the head, the two line breaks found at headEnd.
        answer = {status, received.substr(headEnd + 4)};
        reach = Reach::Answered;
    }();
    close(fd);
    return reach;
}

std::string requestText(std::string_view method, std::string_view target, std::uint16_t port) {
    return std::string(method) + " " + std::string(target) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

// Sends nothing and looks only at the connection. A listener that accepts and stays silent costs
// the full 200 ms and counts as not free, as does any failure other than a refusal.
bool portIsFree(std::uint16_t port) {
    Answer ignored;
    return exchange(port, "", std::chrono::milliseconds(200), ignored) == Reach::Refused;
}

#ifdef __linux__
// The process of this user holding the socket that listens on 127.0.0.1:`port`, when it is a daemon of
// Orbitcast: found by the socket's inode in the kernel's table and the processes' descriptors.
std::optional<pid_t> daemonListeningOn(std::uint16_t port) {
    std::array<char, 16> wanted{};
    std::snprintf(wanted.data(), wanted.size(), "0100007F:%04X", static_cast<unsigned>(port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    std::string inode;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            node;
        // 0A is the listening state. The user id has to match too, so a socket of another user is
        // not picked up.
        if (state == "0A" && local == wanted.data() && uid == std::to_string(geteuid())) {
            inode = node;
        }
    }
    if (inode.empty()) {
        return std::nullopt;
    }
    const std::string socketLink = "socket:[" + inode + "]";
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        // Only entries whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A link that cannot be read gives an empty name and is skipped. Comparing only the
        // beginning also accepts the " (deleted)" that the kernel appends once the program file
        // has been replaced.
        const auto program = std::filesystem::read_symlink(process.path() / "exe", error).filename().string();
        if (!program.starts_with("orbitcast-daemon")) {
            continue;
        }
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
            if (std::filesystem::read_symlink(fd.path(), error).string() == socketLink) {
                return static_cast<pid_t>(std::stol(name));
            }
        }
    }
    return std::nullopt;
}
#else
std::optional<pid_t> daemonListeningOn(std::uint16_t) {
    return std::nullopt;
}
#endif

// Without a trailing separator, so that "/a/b/" and "/a/b" are the same directory.
std::filesystem::path normalDirectory(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    // The root directory has no relative path and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

} // namespace

// Sorts an answer from the least to the most specific match. Only a 200 answer with both marker
// fields counts as a daemon, and only the same version and data directory make it this shell's
// own; a daemon of an older version is therefore OtherDaemon, which placeDaemon tries to end and
// replace.
PortHolder holderFromStatusAnswer(int httpStatus, std::string_view body, const OwnDaemon& own) {
    // Parsing without exceptions turns text that is not JSON into a discarded value, which is not
    // an object and so counts as another program.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) {
        return PortHolder::OtherProgram;
    }
    if (httpStatus == 403 && json.value("error", "") == kOtherUserRefusal) {
        return PortHolder::OtherUsersDaemon;
    }
    if (httpStatus != 200 || !json.contains("mode") || !json.contains("presetsRevision")) {
        return PortHolder::OtherProgram;
    }
    const auto version = json.find("version");
    const auto dataDir = json.find("dataDir");
    const bool same = version != json.end() && version->is_string() && *version == own.version &&
                      dataDir != json.end() && dataDir->is_string() &&
                      normalDirectory(dataDir->get<std::string>()) == normalDirectory(own.dataDir);
    return same ? PortHolder::OwnDaemon : PortHolder::OtherDaemon;
}

PortHolder probeDaemonPort(std::uint16_t port, const OwnDaemon& own, std::chrono::milliseconds limit) {
    Answer answer;
    switch (exchange(port, requestText("GET", "/api/v1/status", port), limit, answer)) {
    case Reach::Refused:
        return PortHolder::Nobody;
    case Reach::Answered:
        return holderFromStatusAnswer(answer.status, answer.body, own);
    // Something may hold the port without answering in time, so it must not be taken for a free
    // one.
    case Reach::NoAnswer:
        break;
    }
    return PortHolder::OtherProgram;
}

bool endDaemonOn(std::uint16_t port, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    Answer answer;
    const Reach reach = exchange(port, requestText("POST", "/api/v1/shutdown", port), limit, answer);
    // A daemon that does not accept the request with 202 gets SIGTERM instead, but only when
    // daemonListeningOn can identify it as this user's daemon.
    if (reach != Reach::Answered || answer.status != 202) {
        const auto pid = daemonListeningOn(port);
        if (!pid || kill(*pid, SIGTERM) != 0) {
            return false;
        }
    }
    // Acceptance or a signal only begins the shutdown; a new daemon can bind the port only after
    // the old one has let go. The deadline was set before the request, so time spent there
    // shortens this wait.
    while (!portIsFree(port)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The shared default comes first, then ten ports derived from the user id: 1000 % 900 = 100 gives
// 8191 to 8200. The same user gets the same list on every start, so a daemon left on one of these
// ports can be found again.
std::vector<std::uint16_t> daemonPortCandidates(unsigned uid) {
    std::vector<std::uint16_t> ports{kDefaultDaemonPort};
    const auto own = static_cast<std::uint16_t>(kOwnPortBase + uid % kOwnPortSpread);
    for (std::uint16_t i = 0; i < kOwnPortsTried; ++i) {
        ports.push_back(static_cast<std::uint16_t>(own + i));
    }
    return ports;
}

// Needs at least one candidate, and at least two when all of them may be held, because the final
// message names the second. Order matters: the first usable port wins, and later ports are not
// probed, apart from the look at the second when the first is free.
DaemonPlace placeDaemon(const std::vector<std::uint16_t>& candidates, const PortSeams& seams) {
    std::string problem;
    // Set by the first port passed over, which is always the first candidate, and kept after that,
    // so the report in startOn names the right holder.
    std::string passedOver;
    const auto startOn = [&](std::uint16_t port) {
        if (port != candidates.front()) {
            seams.report("127.0.0.1:" + std::to_string(candidates.front()) + " is held by " + passedOver +
                         "; this Orbitcast's daemon listens on 127.0.0.1:" + std::to_string(port));
        }
        return DaemonPlace{.port = port, .start = true, .problem = {}};
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::uint16_t port = candidates[i];
        switch (seams.holder(port)) {
        case PortHolder::OwnDaemon:
            return {.port = port, .start = false, .problem = {}};
        case PortHolder::Nobody:
            // An earlier start, while the first port was held, left this user's daemon on its own port.
            if (i == 0 && candidates.size() > 1 && seams.holder(candidates[1]) == PortHolder::OwnDaemon) {
                return {.port = candidates[1], .start = false, .problem = {}};
            }
            return startOn(port);
        case PortHolder::OtherDaemon: {
            if (seams.endDaemon(port)) {
                return startOn(port);
            }
            const std::string held =
                "Another Orbitcast holds 127.0.0.1:" + std::to_string(port) + " and did not end when asked";
            seams.report(held);
            // Only the first daemon that would not end is kept for the final message. If a later
            // port works, the problem is dropped and the user sees none.
            if (problem.empty()) {
                problem = held + "; quit it, then start Orbitcast again.";
            }
            if (passedOver.empty()) {
                passedOver = "another Orbitcast that did not end when asked";
            }
            break;
        }
        case PortHolder::OtherUsersDaemon:
            if (passedOver.empty()) {
                passedOver = "another user's Orbitcast";
            }
            break;
        case PortHolder::OtherProgram:
            if (passedOver.empty()) {
                passedOver = "another program";
            }
            break;
        }
    }
    if (problem.empty()) {
        problem = "Other programs or users' Orbitcasts hold 127.0.0.1:" + std::to_string(candidates.front()) +
                  " and every other port Orbitcast can use (" + std::to_string(candidates[1]) + " to " +
                  std::to_string(candidates.back()) + "); Orbitcast could not start its daemon.";
    }
    seams.report(problem);
    // The port is still filled in, so the caller has one to name, but start is false and the
    // problem text says why no daemon runs.
    return {.port = candidates.front(), .start = false, .problem = problem};
}

std::string daemonEndedMessage(std::uint16_t port, int status) {
    // Status 3 is how the daemon reports a port already in use; any other value, such as 143 after
    // SIGTERM, gets the general text.
    if (status == 3) {
        return "Another program holds 127.0.0.1:" + std::to_string(port) +
               "; Orbitcast could not start its daemon (it ended with status 3: port in use).";
    }
    return "Orbitcast's daemon ended at start with status " + std::to_string(status) +
           "; run orbitcast-daemon in a terminal to see why.";
}

std::string pageQuery(const DaemonPlace& place) {
    std::string query = "?daemonPort=" + std::to_string(place.port);
    if (!place.problem.empty()) {
        query += "&daemonProblem=";
        // Letters, digits and the four marks stay as they are, and every other byte becomes % and
        // two hexadecimal digits: a space gives %20 and a semicolon %3B. The byte has to be
        // unsigned, since a negative value is not valid for isalnum and would print as more than
        // two digits.
        for (const unsigned char c : place.problem) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                query += static_cast<char>(c);
            } else {
                std::array<char, 4> escaped{};
                std::snprintf(escaped.data(), escaped.size(), "%%%02X", c);
                query += escaped.data();
            }
        }
    }
    return query;
}

} // namespace orbitcast
