// The answers the API's handlers give: JSON bodies, errors in the API's one shape, stored presets with their
// ETag, and the refusals of unknown members.
#pragma once

#include "api/access.hpp"
#include "http/exchange.hpp"
#include "json/json_input.hpp"
#include "store/preset_store.hpp"
#include "switcher/switcher.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitcast {

HttpResponse jsonTextAnswer(unsigned status, std::string text);
HttpResponse jsonAnswer(unsigned status, const Json& body);
/// {"error": message}.
HttpResponse errorAnswer(unsigned status, const std::string& message);
/// A stored preset with its revision as the ETag.
HttpResponse versionAnswer(unsigned status, PresetVersion version);
HttpResponse storeErrorAnswer(const StoreError& error);
HttpResponse switcherErrorAnswer(const SwitcherError& error);
HttpResponse withCors(HttpResponse response, const AccessDecision& access);

/// The members a request body may hold, and how its refusal of any other names the body and says what to
/// give.
struct MemberRule {
    std::initializer_list<std::string_view> allowed;
    std::string_view of;   // "a recall by id"
    std::string_view hint; // "only live can be given"
};

/// The 400 for the first of `names` that `rule` does not allow: "\"<name>\" is not a member of <of>; <hint>".
std::optional<HttpResponse> unknownMemberRefusal(const std::vector<std::string_view>& names,
                                                 const MemberRule& rule);
/// The names of the members of a JSON object, in their order.
std::vector<std::string_view> memberNames(const Json& object);

} // namespace orbitcast
