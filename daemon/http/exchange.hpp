// A request and its answer as the HTTP side hands them over, and what answers them: the HTTP side knows
// nothing of the API behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbitcast {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;
    std::optional<std::string> host;
    std::optional<std::string> origin;
    std::optional<std::string> contentType;
    std::optional<std::string> ifMatch;        // every If-Match field, joined by commas
    std::optional<std::string> idempotencyKey; // every Idempotency-Key field, joined by commas
    std::string body;
};

struct HttpResponse {
    unsigned status = 200;
    std::string body; // JSON, or empty
    Headers headers;
    /// A large answer that many requests share (the preset list): sent instead of `body` when set.
    std::shared_ptr<const std::string> sharedBody{};
};

/// What answers the requests of every connection.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    /// The answer to a request that is refused from its head alone, before its body is read.
    virtual std::optional<HttpResponse> screen(const HttpRequest& head,
                                               std::optional<std::uint64_t> contentLength) const = 0;
    /// The most the body of the request with this head may hold.
    virtual std::uint64_t bodyLimit(const HttpRequest& head) const = 0;
    /// The answer to a request whose body turned out to be larger than its limit.
    virtual HttpResponse bodyTooLarge(const HttpRequest& head) const = 0;
    /// Answers a whole request: `reply` is called once, possibly later on the event loop. Never throws.
    virtual void handle(const HttpRequest& request, std::function<void(HttpResponse)> reply) = 0;
};

} // namespace orbitcast
