// The HTTP API under /api/v1: the checks of a request's head and its dispatch to the handler its route names
// (routes.hpp), apart from the network.
#pragma once

#include "api/context.hpp"
#include "api/preset_gate.hpp"
#include "http/exchange.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace orbitcast {

class Api final : public HttpHandler {
public:
    explicit Api(DaemonParts parts);

    /// The answer to a request that is refused from its head alone (403, 404, 405, 413, 415), before its
    /// body is read.
    std::optional<HttpResponse> screen(const HttpRequest& head,
                                       std::optional<std::uint64_t> contentLength) const override;

    /// Answers a whole request: `reply` is called once, possibly later on the event loop (a connection
    /// request waits for the switcher, a request that needs the presets for their reading at start-up).
    /// Never throws: an unexpected failure is a 500.
    void handle(const HttpRequest& request, std::function<void(HttpResponse)> reply) override;

    /// The most the body of the request with this head may hold: 64 MiB for a show import, 1 MiB for any
    /// other.
    std::uint64_t bodyLimit(const HttpRequest& head) const override;
    /// The answer to a request whose body turned out to be larger than its limit.
    HttpResponse bodyTooLarge(const HttpRequest& head) const override;

private:
    /// handle() once the presets are read, for requests that need them.
    void respond(const HttpRequest& request, const std::function<void(HttpResponse)>& reply);

    ApiContext context_;
    PresetGate presetGate_;
};

} // namespace orbitcast
