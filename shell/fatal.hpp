#pragma once

#include <string>
#include <string_view>

namespace orbitcast {

inline constexpr int exit_status_fatal = 101;

inline constexpr std::string_view context_thread_failure = "unable to create thread with 8MiB stack";
inline constexpr std::string_view context_assembly_failure =
    "creating the generated application context failed";
inline constexpr std::string_view launcher_thread_failure = "failed to spawn thread";

/// The fatal message for an error returned by the set-up hook.
std::string setup_hook_failure(std::string_view error);

/// The fatal message for a main window that could not be created.
std::string window_failure(std::string_view error);

/// The fatal message for an application that could not be run.
std::string run_failure(std::string_view error);

/// Writes `message` as one line to standard error and ends the process with status 101.
[[noreturn]] void exit_fatally(std::string_view message);

} // namespace orbitcast
