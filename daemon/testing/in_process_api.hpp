// The daemon's API in the test's own process, on a data directory of its own: requests go straight to the
// handlers, with no socket, and get the answers a client of the real daemon gets.
#pragma once

#include "testing/daemon_process.hpp"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace orbitcast::testing {

class InProcessApi : public ::testing::Test {
protected:
    InProcessApi();
    ~InProcessApi() override;

    /// Starts the API on the directory's files as they are; the development origins trusted or not.
    void start(bool devOrigins = true);
    /// Ends it as the daemon ends, leaving the files.
    void stop();

    std::filesystem::path presets() const { return dir_.path() / "presets"; }
    std::filesystem::path settingsPath() const { return dir_.path() / "settings.json"; }
    /// The port the Host header must name, as if the API listened on it.
    std::uint16_t port() const { return kPort; }

    // The client calls of daemon_process.hpp, answered here; `port` fills the Host header.
    HttpResponse send(std::uint16_t port, const HttpRequest& request);
    HttpResponse get(std::uint16_t port, const std::string& target);
    HttpResponse del(std::uint16_t port, const std::string& target);
    HttpResponse sendBody(std::uint16_t port, const std::string& method, const std::string& target,
                          const std::string& body);
    HttpResponse sendJson(std::uint16_t port, const std::string& method, const std::string& target,
                          const Json& body);

    TempDir dir_;

private:
    static constexpr std::uint16_t kPort = 8090;
    struct Daemon;
    std::unique_ptr<Daemon> daemon_;
    bool devOrigins_ = true;
};

} // namespace orbitcast::testing
