#pragma once

#include "config.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orbitcast {

/// What a granted command gives back to the page: a JSON value, or an error text.
using CommandResult = std::expected<std::string, std::string>;

/// Answers the granted commands that need no window (identity, and refusing every program to spawn); nothing
/// for the others.
std::optional<CommandResult> answerAppCommand(const AppConfig& config, std::string_view command);

/// The error for a granted command that a web-view shell cannot answer honestly.
std::string unsupportedCommand(std::string_view command);

/// `text` as a JSON string literal.
std::string jsonString(std::string_view text);

} // namespace orbitcast
