/*
 * Starts the daemon's executable as a child process for tests, watches and signals it, and talks
 * to it over plain loopback sockets. A test can take a port from freePort(), construct a
 * DaemonProcess on it and call waitUntilListening() before the first request. send() then writes
 * one HTTP/1.1 request on a fresh connection, reads until the daemon closes it, parses the answer
 * and may record the exchange. exitStatus_ ties the process methods together: it is set once the
 * child has been reaped, and from then on the pid is no longer signalled.
 */
#include "daemon_process.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orbitcast::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TempDir::TempDir() {
    // mkdtemp writes the generated name over the X's in place, so it needs a writable string, and
    // pattern holds the real directory afterwards.
    std::string pattern = (fs::temp_directory_path() / "orbitcast-daemon-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> namesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname() reads back its choice. The port is released
    // again before returning, so nothing reserves it for the daemon; listensOn() later checks who
    // really took it.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

namespace {

// Which daemons trust the development origins, by port, for the recorded exchanges: whether a refused origin
// was the right answer depends on it.
std::map<std::uint16_t, bool>& devOriginsByPort() {
    static std::map<std::uint16_t, bool> ports;
    return ports;
}

} // namespace

DaemonProcess::DaemonProcess(DaemonOptions options) : options_(std::move(options)) {
    // A map keeps one value per name. The daemon's own settings replace inherited ones, and
    // extraEnvironment, applied last, can replace both.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    environment["ORBITCAST_DATA_DIR"] = options_.presetDirectory.string();
    environment["ORBITCAST_SETTINGS_PATH"] = options_.settingsPath.string();
    environment["ORBITCAST_PORT"] = std::to_string(options_.port);
    for (const auto& [name, value] : options_.extraEnvironment) {
        environment[name] = value;
    }
    const auto devOrigins = environment.find("ORBITCAST_DEV_ORIGINS");
    devOriginsByPort()[options_.port] = devOrigins != environment.end() && devOrigins->second == "1";
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    // execve() wants pointers with a null at the end. They point into entries, which therefore
    // must stay unchanged until the fork. Building them here keeps allocation out of the child,
    // where only async-signal-safe calls are allowed if the test process has other threads.
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int input[2];
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of programs started later, as a stray copy of a
    // write end would hold off the reader's end of file. dup2() clears the flag on its copies, so
    // the child's standard streams survive.
    if (::pipe2(input, O_CLOEXEC) != 0 ||
        (options_.pipeOutput && (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0))) {
        throw std::runtime_error("pipe failed");
    }
    std::string executable = ORBITCAST_DAEMON_EXECUTABLE;
    char* argv[] = {executable.data(), nullptr};
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    // The child wires up its streams and limits and becomes the daemon. If a limit or execve()
    // fails it leaves with _exit(), 126 or 127, so that the test's exit handlers and buffered
    // output don't run a second time.
    if (pid_ == 0) {
        ::dup2(input[0], STDIN_FILENO);
        if (options_.pipeOutput) {
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(error[1], STDERR_FILENO);
        }
        if (options_.openFileLimit) {
            const rlimit limit{.rlim_cur = options_.openFileLimit->soft,
                               .rlim_max = options_.openFileLimit->hard};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                ::_exit(126);
            }
        }
        if (options_.fileSizeLimit) {
            const rlimit limit{.rlim_cur = *options_.fileSizeLimit, .rlim_max = *options_.fileSizeLimit};
            // With SIGXFSZ ignored, which execve() preserves, a write beyond the limit fails with
            // EFBIG instead of killing the daemon.
            if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(126);
            }
        }
        ::execve(executable.c_str(), argv, envp.data());
        ::_exit(127);
    }
    // Like the application, close our end of the daemon's standard input at once.
    ::close(input[0]);
    ::close(input[1]);
    // The parent must give up its write ends, or readStandardErrorToEnd() would wait forever for
    // an end of file.
    if (options_.pipeOutput) {
        ::close(output[1]);
        ::close(error[1]);
        stdout_ = output[0];
        stderr_ = error[0];
    }
}

DaemonProcess::~DaemonProcess() {
    // A child still unreaped is killed and then waited for, so that neither a running daemon nor a
    // zombie outlives the object.
    if (!exitStatus_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    closeOutputReaders();
}

namespace {

// The inodes of the sockets listening on `port` on loopback, IPv4 or IPv6, from the kernel's tables.
std::set<std::string> listeningSocketInodes(std::uint16_t port) {
    std::set<std::string> inodes;
    char wanted[8];
    // The kernel's tables write the port as four uppercase hex digits: 8080 becomes :1F90, which a
    // local address such as 0100007F:1F90 ends with.
    std::snprintf(wanted, sizeof wanted, ":%04X", static_cast<unsigned>(port));
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line); // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                inode;
            if (state == "0A" && local.ends_with(wanted)) { // 0A: LISTEN
                inodes.insert(inode);
            }
        }
    }
    return inodes;
}

// Whether process `pid` holds one of the sockets listening on `port`: that the listener found there is this
// daemon and not another test's that took the same port.
bool listensOn(pid_t pid, std::uint16_t port) {
    const std::set<std::string> inodes = listeningSocketInodes(port);
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The link reads like socket:[12345]. The inode starts after 8 characters and is the
        // length less 9, here 14 - 9 = 5 digits. A descriptor closed meanwhile gives an empty
        // target, which matches nothing.
        if (target.starts_with("socket:[") && inodes.contains(target.substr(8, target.size() - 9))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool DaemonProcess::waitUntilListening(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const int fd = connectTo(options_.port);
        if (fd >= 0) {
            ::close(fd);
            // A successful connection alone proves only that somebody listens. If it is another
            // process, the loop goes on until the limit, or until this daemon exits.
            if (listensOn(pid_, options_.port)) {
                return true;
            }
        }
        int status = 0;
        // A daemon that has already exited ends the wait early. This call reaps it, so the status
        // has to be kept here for the other methods.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Death by signal is reported as 128 plus its number, so SIGKILL (9) gives 137, as in
            // a shell.
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::optional<int> DaemonProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // A status already collected is returned at once, since a reaped child can't be waited for
    // again. The child is asked before the clock, so even a zero limit notices one that has
    // exited.
    while (!exitStatus_) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (Clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return exitStatus_;
}

std::optional<int> DaemonProcess::stop(int signal) {
    sendSignal(signal);
    return waitForExit(std::chrono::seconds(20));
}

void DaemonProcess::sendSignal(int signal) const {
    // After reaping, the kernel may give the pid to an unrelated process, which must not get the
    // signal.
    if (!exitStatus_) {
        ::kill(pid_, signal);
    }
}

void DaemonProcess::closeOutputReaders() {
    for (int* fd : {&stdout_, &stderr_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

std::string DaemonProcess::readStandardErrorToEnd() {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while (stderr_ >= 0 && (got = ::read(stderr_, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

Json HttpResponse::json() const {
    return Json::parse(body);
}

std::string HttpResponse::header(const std::string& lowerName) const {
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void writeAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send() may take just part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error, where SIGPIPE would end the test process.
        const ssize_t written = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // the daemon may answer early and close; the answer is still read
        }
        sent += static_cast<std::size_t>(written);
    }
}

std::optional<std::string> readUntilClosed(int fd, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string data;
    char buffer[65536];
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The deadline covers the whole answer, not each read. When it passes, what has arrived so
        // far is dropped.
        if (left <= 0) {
            return std::nullopt;
        }
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is an orderly close. An error such as a reset also ends the answer, and whatever
        // came before it is returned.
        if (got <= 0) {
            return data;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

HttpResponse parseResponse(const std::string& raw) {
    HttpResponse response;
    const auto headerEnd = raw.find("\r\n\r\n");
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || headerEnd == std::string::npos) {
        throw std::runtime_error("not an HTTP answer: " + raw.substr(0, 200));
    }
    response.status = std::stoi(raw.substr(9, 3));
    std::size_t line = raw.find("\r\n") + 2;
    // headerEnd is where the last header's own line break starts, so that line is still read and
    // the next start, headerEnd + 2, ends the loop. An answer without headers starts there and
    // skips it. For a repeated name the last value stays.
    while (line < headerEnd) {
        const auto end = raw.find("\r\n", line);
        const std::string text = raw.substr(line, end - line);
        const auto colon = text.find(':');
        const std::string name = lowerCase(text.substr(0, colon));
        std::string value = text.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        response.headers[name] = value;
        line = end + 2;
    }
    response.body = raw.substr(headerEnd + 4);
    if (response.hasHeader("content-length")) {
        // Bytes beyond the announced length are cut off; a body that came up short stays short, so
        // a test can see it.
        response.body.resize(std::min(response.body.size(), std::stoul(response.header("content-length"))));
    }
    return response;
}

namespace {

// With ORBITCAST_API_RECORD naming a file, each exchange is appended to it as one JSON line, for the check of
// the answers against the API description (daemon/api-contract). One write per line keeps the lines of test
// processes that run at the same time whole.
void recordExchange(std::uint16_t port, const HttpRequest& request, const std::string& host,
                    const HttpResponse& response) {
    const char* path = std::getenv("ORBITCAST_API_RECORD");
    if (path == nullptr || *path == '\0') {
        return;
    }
    Json requestHeaders = Json::object();
    for (const auto& [name, value] : request.headers) {
        requestHeaders[lowerCase(name)] = value;
    }
    Json exchange = Json::object();
    exchange["port"] = port;
    exchange["method"] = request.method;
    exchange["target"] = request.target;
    exchange["host"] = host.empty() ? Json(nullptr) : Json(host);
    exchange["requestHeaders"] = std::move(requestHeaders);
    exchange["requestBodyBytes"] = request.body.size();
    exchange["status"] = response.status;
    exchange["headers"] = response.headers;
    exchange["body"] = response.body;
    const auto trusted = devOriginsByPort().find(port);
    exchange["devOrigins"] = trusted != devOriginsByPort().end() && trusted->second;
    // Bytes that aren't valid UTF-8 become replacement characters; by default dump() would throw
    // on them.
    const std::string line = exchange.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error(std::string("cannot open ORBITCAST_API_RECORD ") + path);
    }
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    // A partial line can't be completed with a second write, as another process may have appended
    // in between.
    if (written != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error(std::string("cannot write to ORBITCAST_API_RECORD ") + path);
    }
}

} // namespace

HttpResponse send(std::uint16_t port, const HttpRequest& request) {
    const int fd = connectTo(port);
    if (fd < 0) {
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    std::string raw = request.method + " " + request.target + " HTTP/1.1\r\n";
    // An unset host becomes the daemon's own address, while one set to an empty string leaves the
    // header out.
    const std::string host = request.host.value_or("127.0.0.1:" + std::to_string(port));
    if (!host.empty()) {
        raw += "Host: " + host + "\r\n";
    }
    for (const auto& [name, value] : request.headers) {
        raw += name + ": " + value + "\r\n";
    }
    // POST and PUT announce a length even for an empty body; other methods do so just when they
    // carry one.
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        raw += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    // Connection: close asks the daemon to end the connection after its answer, which is how
    // readUntilClosed() knows that it is complete.
    raw += "Connection: close\r\n\r\n" + request.body;
    writeAll(fd, raw);
    auto answer = readUntilClosed(fd, request.answerLimit);
    ::close(fd);
    if (!answer) {
        throw std::runtime_error("no answer to " + request.method + " " + request.target + " within " +
                                 std::to_string(request.answerLimit.count()) + " s");
    }
    HttpResponse response = parseResponse(*answer);
    recordExchange(port, request, host, response);
    return response;
}

HttpResponse get(std::uint16_t port, const std::string& target) {
    return send(port, {.target = target});
}

HttpResponse del(std::uint16_t port, const std::string& target) {
    return send(port, {.method = "DELETE", .target = target});
}

HttpResponse sendBody(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::string& body) {
    // The body goes out exactly as given, so text that isn't valid JSON can be sent too;
    // sendJson() serializes first.
    return send(port, {.method = method,
                       .target = target,
                       .body = body,
                       .headers = {{"Content-Type", "application/json"}}});
}

HttpResponse sendJson(std::uint16_t port, const std::string& method, const std::string& target,
                      const Json& body) {
    return sendBody(port, method, target, body.dump());
}

} // namespace orbitcast::testing
