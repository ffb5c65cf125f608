// Measures what the daemon's clients wait for and what they cost it, against a daemon already started:
//   status <port>: GET /api/v1/status, one request after another, while a listing sent first waits for the
//     presets of a start; their latencies until the listing's answer begins.
//   bodies <port> <daemon pid> <connections>: that many requests whose bodies stop one byte short of their
//     1 MiB; the daemon's memory then, and how many of them it closed.
// Stops with status 1 and a message when a step fails.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Ends the whole process with status 1 and leaves the open sockets to the system. Being noreturn,
// it lets memoryLine end without returning a value.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "orbitcast-daemon-waiting-bench: %s\n", message.c_str());
    std::exit(1);
}

// The caller owns the returned socket and closes it; a failure does not return. When socket()
// fails, the check for a negative descriptor skips connect, so errno still holds the error of
// socket().
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        fail(std::string("cannot connect to the daemon: ") + std::strerror(errno));
    }
    return fd;
}

// False when the daemon closed the connection first.
bool sendAll(int fd, const std::string& data) {
    // A partial send moves the offset by what was taken, and an interrupted one adds 0 and is
    // tried again. MSG_NOSIGNAL makes a closed connection an error here; without it SIGPIPE would
    // end the benchmark.
    for (std::size_t sent = 0; sent < data.size();) {
        const ssize_t written = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno != EINTR) {
            return false;
        }
        sent += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    return true;
}

// Reads until the daemon closes its side, which is why get() asks for "Connection: close". An
// interrupted read appends nothing and goes round again.
std::string readToEnd(int fd) {
    std::string answer;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR) {
            fail(std::string("reading an answer failed: ") + std::strerror(errno));
        }
        answer.append(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    return answer;
}

// With a timeout of 0 this looks and does not wait. A connection that was closed or failed counts
// as well, because poll reports POLLHUP and POLLERR unasked, so the loop in statusDuringListing
// also ends then.
bool hasInput(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

std::string get(std::uint16_t port, const std::string& path) {
    return "GET /api/v1/" + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n";
}

// Sorts its own copy, so the caller's values keep their order. The index is rounded to the
// nearest: for 4 values, 0.5 * 3 = 1.5 becomes 2, the third smallest. `values` must not be empty,
// since size() - 1 would wrap round.
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
    return values[at];
}

int statusDuringListing(std::uint16_t port) {
    const auto started = Clock::now();
    const int listing = connectTo(port);
    if (!sendAll(listing, get(port, "presets"))) {
        fail("the listing's request was not taken");
    }
    std::vector<double> latencies; // milliseconds
    // The body runs before the listing is looked at, so there is at least one latency, which
    // percentile and max_element need.
    do {
        const auto sent = Clock::now();
        const int fd = connectTo(port);
        if (!sendAll(fd, get(port, "status")) || !readToEnd(fd).starts_with("HTTP/1.1 200")) {
            fail("GET /api/v1/status was not answered 200");
        }
        ::close(fd);
        // Covers connecting, asking, reading to the end and closing, so the cost of a new
        // connection is part of each latency.
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    } while (!hasInput(listing));
    // The listing is looked at only between status requests, so this can exceed the arrival of its
    // first byte by up to one such request.
    const double listed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!readToEnd(listing).starts_with("HTTP/1.1 200")) {
        fail("the listing was not answered 200");
    }
    std::printf(
        "GET /api/v1/status while the first listing waits for the presets: %zu answers, median %.2f ms, "
        "p99 %.2f ms, max %.2f ms; the listing answered after %.0f ms\n",
        latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99),
        *std::max_element(latencies.begin(), latencies.end()), listed);
    return 0;
}

// Returns the first line that starts with `label`, with the label and unit still in it, ready to
// print.
std::string memoryLine(int pid, const std::string& label) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(label)) {
            return line;
        }
    }
    fail("no " + label + " for process " + std::to_string(pid));
}

int slowBodies(std::uint16_t port, int pid, int connections) {
    constexpr std::size_t kBodyBytes = std::size_t{1024} * 1024;
    std::string body = "{\"frameRateHz\": 50";
    // Spaces pad the body to 1,048,575 bytes while Content-Length announces 1,048,576, so the
    // request stays incomplete for as long as the connection is held.
    body.resize(kBodyBytes - 1, ' ');
    const std::string request =
        "PUT /api/v1/settings HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n" +
        body;
    std::printf("daemon memory before: %s\n", memoryLine(pid, "VmRSS").c_str());
    std::vector<int> held;
    for (int i = 0; i < connections; ++i) {
        held.push_back(connectTo(port));
        // A false result does not stop the run: connections the daemon closes are counted below.
        sendAll(held.back(), request);
    }
    // The daemon must still answer others while the bodies are held; its memory is read after this
    // answer.
    const int status = connectTo(port);
    if (!sendAll(status, get(port, "status")) || !readToEnd(status).starts_with("HTTP/1.1 200")) {
        fail("GET /api/v1/status was not answered 200");
    }
    ::close(status);
    int closed = 0;
    for (const int fd : held) {
        pollfd waiting{fd, POLLIN | POLLRDHUP, 0};
        // Input alone, such as an answer on a connection still open, is not counted; one of the
        // hang-up or error flags must be set. The timeout of 0 keeps an idle connection from
        // blocking the count.
        closed += ::poll(&waiting, 1, 0) > 0 && (waiting.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
    }
    std::printf("with %d bodies 1 byte short of 1 MiB: %s, %s; %d of them closed by the daemon\n",
                connections, memoryLine(pid, "VmRSS").c_str(), memoryLine(pid, "VmHWM").c_str(), closed);
    // Closed only after the memory was read, because closing lets the daemon release what it holds
    // for these requests.
    for (const int fd : held) {
        ::close(fd);
    }
    return 0;
}

} // namespace

// Each mode needs its exact number of arguments; anything else prints the usage and returns 2,
// distinct from the 1 of fail().
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "status" && argc == 3) {
        return statusDuringListing(static_cast<std::uint16_t>(std::atoi(argv[2])));
    }
    if (mode == "bodies" && argc == 5) {
        return slowBodies(static_cast<std::uint16_t>(std::atoi(argv[2])), std::atoi(argv[3]),
                          std::atoi(argv[4]));
    }
    std::fprintf(stderr, "usage: %s status <port> | bodies <port> <daemon pid> <connections>\n", argv[0]);
    return 2;
}
