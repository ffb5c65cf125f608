// The motion plan of a preset, as the page writes it: checked where it enters, stored as it came.
#pragma once

#include "json/json_input.hpp"

#include <string_view>

namespace orbitcast {

/// Checks the members of a motion plan that have a meaning (types, times within the longest transition, a
/// `live` box in every entry); other members pass through untouched.
Result<void> checkMotionPlan(const Json& value, std::string_view path);

/// What readers use of a motion plan; other members are checked as JSON but not read.
const JsonShape& motionPlanShape();

} // namespace orbitcast
