// Starts the real orbitcast-daemon for tests and talks plain HTTP/1.1 to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orbitcast::testing {

using Json = nlohmann::ordered_json;

/// A directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// The whole content of a file, or empty text when it cannot be read.
std::string readFile(const std::filesystem::path& path);

/// Writes a file as a test fixture, creating its directory.
void writeFile(const std::filesystem::path& path, const std::string& content);

/// The names of the entries of a directory, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& directory);

/// A port that nothing listens on right now.
std::uint16_t freePort();

/// Asks `done` again every few milliseconds until it says yes (true) or `limit` has passed (false): a wait on
/// the state a test means, where a sleep would guess how long it takes.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

/// RLIMIT_NOFILE for the daemon's process.
struct OpenFileLimit {
    std::uint64_t soft = 0;
    std::uint64_t hard = 0;
};

struct DaemonOptions {
    std::filesystem::path presetDirectory;
    std::filesystem::path settingsPath;
    std::uint16_t port = 0;
    std::map<std::string, std::string> extraEnvironment;
    bool pipeOutput = false; // standard output and error go to pipes the test holds, else to the test's own
    std::optional<OpenFileLimit> openFileLimit{}; // set in the child before it runs the daemon
    /// RLIMIT_FSIZE for the daemon's process, with SIGXFSZ ignored: a write past it fails as on a full disk.
    std::optional<std::uint64_t> fileSizeLimit{};
};

class DaemonProcess {
public:
    explicit DaemonProcess(DaemonOptions options);
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    /// True once the daemon accepts connections on its port.
    bool waitUntilListening(std::chrono::milliseconds limit = std::chrono::seconds(20));
    /// Exit status, or 128 + signal; nullopt when it is still running after `limit`.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    /// Sends a signal and waits for the exit status.
    std::optional<int> stop(int signal);
    void sendSignal(int signal) const;

    pid_t pid() const { return pid_; }
    std::uint16_t port() const { return options_.port; }
    int standardOutput() const { return stdout_; }
    int standardError() const { return stderr_; }
    void closeOutputReaders();
    /// Everything written to standard error so far (pipeOutput only; reads until the writer closes).
    std::string readStandardErrorToEnd();

private:
    DaemonOptions options_;
    pid_t pid_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::optional<int> exitStatus_;
};

struct HttpResponse {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    Json json() const;
    bool hasHeader(const std::string& lowerName) const { return headers.contains(lowerName); }
    std::string header(const std::string& lowerName) const;
};

struct HttpRequest {
    std::string method = "GET";
    std::string target;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> host; // default 127.0.0.1:<port>; "" sends no Host header
    /// How long the whole answer may take; answers of many megabytes from a sanitizer build on a busy
    /// machine take longer than the default.
    std::chrono::seconds answerLimit{20};
};

/// One request on a new connection (Connection: close). Throws when the daemon does not answer.
HttpResponse send(std::uint16_t port, const HttpRequest& request);
HttpResponse get(std::uint16_t port, const std::string& target);
HttpResponse del(std::uint16_t port, const std::string& target);
/// POST or PUT of a text with content type application/json.
HttpResponse sendBody(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::string& body);
HttpResponse sendJson(std::uint16_t port, const std::string& method, const std::string& target,
                      const Json& body);

/// Parses a raw HTTP/1.1 answer (status line, headers, body).
HttpResponse parseResponse(const std::string& raw);

/// Connects to 127.0.0.1:port; -1 on failure.
int connectTo(std::uint16_t port);
/// Reads until the peer closes or `limit` passes; nullopt on time-out.
std::optional<std::string> readUntilClosed(int fd, std::chrono::milliseconds limit);
void writeAll(int fd, const std::string& data);

} // namespace orbitcast::testing
