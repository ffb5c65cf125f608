#include "api/api.hpp"

#include "api/answers.hpp"
#include "api/routes.hpp"
#include "recall/planning.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace orbitcast {

namespace {

bool isJsonMediaType(std::string_view contentType) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.remove_suffix(1);
    }
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) {
        type.remove_prefix(1);
    }
    constexpr std::string_view json = "application/json";
    return type.size() == json.size() &&
           std::equal(type.begin(), type.end(), json.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// The call its handler gets, with the body read as the operation asks; the message when it cannot be read.
Result<ApiCall> readCall(const HttpRequest& request, RouteMatch match, const Operation& operation) {
    ApiCall call{.request = request, .presetId = std::move(match.presetId), .body = Json::object()};
    const bool bodyAbsent = operation.bodyOptional && request.body.empty();
    if (bodyAbsent || (operation.body != BodyRead::Object && operation.body != BodyRead::Recall)) {
        return call;
    }
    // A recall reads a few members of what may be a large motion plan: only those are built.
    auto parsed = operation.body == BodyRead::Recall
                      ? parseJsonText(request.body, "The request body", recallRequestShape())
                      : parseJsonText(request.body, "The request body");
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    if (!parsed->is_object()) {
        return std::unexpected("The request body must be a JSON object");
    }
    call.body = std::move(*parsed);
    return call;
}

} // namespace

Api::Api(DaemonParts parts) : context_(parts), presetGate_(parts.io, parts.presets) {}

std::optional<HttpResponse> Api::screen(const HttpRequest& head,
                                        std::optional<std::uint64_t> contentLength) const {
    const AccessDecision access = checkAccess(head.host, head.origin, context_.parts().access);
    if (head.otherUser) {
        // With the CORS headers an allowed page can show why, instead of a failed request.
        return withCors(errorAnswer(403, std::string(kOtherUserRefusal)), access);
    }
    if (!access.allowed) {
        return errorAnswer(403, access.refusal);
    }
    const RouteMatch match = matchRoute(head.target);
    if (match.route == nullptr) {
        return withCors(unknownPathAnswer(head.target), access);
    }
    if (head.method == "OPTIONS") {
        // A preflight passes before the method check, but its body is limited like any other.
        if (contentLength && *contentLength > bodyLimit(head)) {
            return bodyTooLarge(head);
        }
        return std::nullopt;
    }
    const Operation* operation = findOperation(*match.route, head.method);
    if (operation == nullptr) {
        const std::string allowed = allowedMethods(*match.route);
        HttpResponse response = errorAnswer(405, head.method + " is not allowed here; use " + allowed);
        response.headers.emplace_back("Allow", allowed);
        return withCors(std::move(response), access);
    }
    if (contentLength && *contentLength > operation->bodyLimit) {
        return bodyTooLarge(head);
    }
    const bool bodyOptional = operation->bodyOptional && contentLength.value_or(0) == 0;
    if ((head.method == "POST" || head.method == "PUT") && !bodyOptional &&
        !(head.contentType && isJsonMediaType(*head.contentType))) {
        return withCors(
            errorAnswer(415, "Send the request body as JSON with the content type application/json"), access);
    }
    return std::nullopt;
}

std::uint64_t Api::bodyLimit(const HttpRequest& head) const {
    const RouteMatch match = matchRoute(head.target);
    const Operation* operation = match.route != nullptr ? findOperation(*match.route, head.method) : nullptr;
    return operation != nullptr ? operation->bodyLimit : kMaxBodyBytes;
}

HttpResponse Api::bodyTooLarge(const HttpRequest& head) const {
    return withCors(errorAnswer(413, "The request body is larger than " +
                                         std::to_string(bodyLimit(head) / (std::uint64_t{1024} * 1024)) +
                                         " MiB"),
                    checkAccess(head.host, head.origin, context_.parts().access));
}

void Api::handle(const HttpRequest& request, std::function<void(HttpResponse)> reply) {
    const RouteMatch match = matchRoute(request.target);
    if (request.method != "OPTIONS" && match.route != nullptr && match.route->needsPresets) {
        return presetGate_.run([this, request, reply = std::move(reply)] { respond(request, reply); });
    }
    respond(request, reply);
}

void Api::respond(const HttpRequest& request, const std::function<void(HttpResponse)>& reply) {
    const AccessDecision access = checkAccess(request.host, request.origin, context_.parts().access);
    HttpResponse response;
    try {
        if (auto refused = screen(request, request.body.size())) {
            response = std::move(*refused);
        } else if (request.method == "OPTIONS") {
            response = withCors(HttpResponse{204, {}, preflightHeaders()}, access);
        } else {
            // screen() let only a known route and one of its methods through.
            RouteMatch match = matchRoute(request.target);
            const Operation& operation = *findOperation(*match.route, request.method);
            auto call = readCall(request, std::move(match), operation);
            if (!call) {
                response = withCors(errorAnswer(400, call.error()), access);
            } else if (operation.waitingHandler != nullptr) {
                return operation.waitingHandler(context_, *call, [reply, access](HttpResponse answer) {
                    reply(withCors(std::move(answer), access));
                });
            } else {
                response = withCors(operation.handler(context_, *call), access);
            }
        }
    } catch (const std::exception& error) {
        response = withCors(errorAnswer(500, std::string("Unexpected failure: ") + error.what()), access);
    }
    reply(std::move(response));
}

} // namespace orbitcast
