// The API's routes: each path with its operations, from which the routing, the 404 and 405 answers, the body
// limits and the content-type check follow.
#pragma once

#include "api/context.hpp"
#include "http/exchange.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbitcast {

inline constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{1024} * 1024;
/// A show import carries a whole show: 5,000 presets with motion plans, art and borders are 19 MiB as the
/// page sends them, 39 MiB indented as Export show writes them.
inline constexpr std::uint64_t kMaxShowImportBodyBytes = std::uint64_t{64} * 1024 * 1024;

/// How an operation's request body is read before its handler runs.
enum class BodyRead {
    None,   // no body is read
    Object, // a JSON object, built whole into ApiCall::body
    Recall, // a JSON object of which only the members a recall reads are built
    Text,   // the handler reads the text itself
};

using Handler = HttpResponse (*)(ApiContext&, const ApiCall&);
using WaitingHandler = void (*)(ApiContext&, const ApiCall&, Reply);

struct Operation {
    std::string_view method;
    BodyRead body = BodyRead::None;
    Handler handler = nullptr;
    WaitingHandler waitingHandler = nullptr; // instead of handler, for answers that wait for the switcher
    std::uint64_t bodyLimit = kMaxBodyBytes;
    bool bodyOptional = false; // may come without a body, and then without a content type
};

struct Route {
    std::string_view path; // below /api/v1; {id} stands for a canonical preset id
    std::vector<Operation> operations;
    bool needsPresets = false; // answered only once the store has read its directory at start-up
};

struct RouteMatch {
    const Route* route = nullptr; // none for a path the API does not have
    std::string presetId;
};

/// The route of a request target (its query left out).
RouteMatch matchRoute(std::string_view target);
/// The route's operation for `method`, or none.
const Operation* findOperation(const Route& route, std::string_view method);
/// The route's methods as the Allow header lists them.
std::string allowedMethods(const Route& route);
/// The 404 for a target no route matches.
HttpResponse unknownPathAnswer(std::string_view target);

} // namespace orbitcast
