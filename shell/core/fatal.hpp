#pragma once

#include <string>
#include <string_view>

namespace orbitcast {

inline constexpr int kExitStatusFatal = 101;

inline constexpr std::string_view kContextThreadFailure = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextAssemblyFailure =
    "creating the generated application context failed";
inline constexpr std::string_view kLauncherThreadFailure = "failed to spawn thread";

/// The fatal message for an error returned by the set-up hook.
std::string setupHookFailure(std::string_view error);

/// The fatal message for a main window that could not be created.
std::string windowFailure(std::string_view error);

/// The fatal message for an application that could not be run.
std::string runFailure(std::string_view error);

/// Writes `message` as one line to standard error and ends the process with status 101.
[[noreturn]] void exitFatally(std::string_view message);

} // namespace orbitcast
