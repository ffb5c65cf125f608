#include "web_sandbox.hpp"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <gdk/gdkx.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace orbitcast::gtk {
namespace {

// Where Debian's WebKitGTK starts bubblewrap from: the path is compiled into it.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";

// WebKit's own check before it sandboxes inside a container: every kind of namespace, as the page's process
// gets them. Without the check a bubblewrap that cannot run ends the application with SIGTRAP.
constexpr std::array<const char*, 11> kProbeArguments{
    kBubblewrap, "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "--unshare-all", "true", nullptr};

std::string lastLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    const auto start = text.find_last_of('\n');
    return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

// What bubblewrap said, or how it ended, when it did not run.
std::expected<void, std::string> bubblewrapFailure(SandboxProbe& probe) {
    if (!probe.bubblewrap) {
        return std::unexpected(probe.startFailure);
    }
    char* errorOutput = nullptr;
    GError* error = nullptr;
    const bool waited = g_subprocess_communicate_utf8(probe.bubblewrap.get(), nullptr, nullptr, nullptr,
                                                      &errorOutput, &error) != FALSE;
    const std::unique_ptr<char, decltype(&g_free)> ownedOutput(errorOutput, g_free);
    if (!waited) {
        std::string message = error->message;
        g_error_free(error);
        return std::unexpected(message);
    }
    GSubprocess* bubblewrap = probe.bubblewrap.get();
    if (g_subprocess_get_successful(bubblewrap)) {
        return {};
    }
    if (auto said = lastLine(errorOutput != nullptr ? errorOutput : ""); !said.empty()) {
        return std::unexpected(said);
    }
    if (g_subprocess_get_if_signaled(bubblewrap)) {
        return std::unexpected("ended by signal " + std::to_string(g_subprocess_get_term_sig(bubblewrap)));
    }
    return std::unexpected("exit status " + std::to_string(g_subprocess_get_exit_status(bubblewrap)));
}

// The page's process has no network and none of the application's abstract sockets: it reaches a local X
// display only through the display's socket file, and without one WebKit ends the application.
std::expected<void, std::string> displayUnreachable() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return {};
    }
    const std::string_view name = gdk_display_get_name(display);
    if (name.size() < 2 || name[0] != ':' || std::isdigit(static_cast<unsigned char>(name[1])) == 0) {
        return {};
    }
    const std::string_view number = name.substr(1, name.find('.', 1) - 1);
    const std::string socket = "/tmp/.X11-unix/X" + std::string(number);
    struct stat found {};
    if (stat(socket.c_str(), &found) == 0 && S_ISSOCK(found.st_mode)) {
        return {};
    }
    return std::unexpected("the display " + std::string(name) + " has no socket " + socket +
                           ", the only way to it from the sandbox");
}

// Why the sandbox cannot run here, as the end of a sentence.
std::expected<void, std::string> sandboxUsable(SandboxProbe& probe) {
    if (auto ran = bubblewrapFailure(probe); !ran) {
        return std::unexpected(std::string(kBubblewrap) + " does not work here (" + ran.error() +
                               "). It needs bubblewrap installed and unprivileged user namespaces allowed");
    }
    return displayUnreachable();
}

} // namespace

SandboxProbe startSandboxProbe() {
    // WebKit then refuses to turn its sandbox on.
    if (const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
        off != nullptr && std::string_view(off) != "0") {
        return SandboxProbe{.bubblewrap = nullptr, .startFailure = {}, .turnedOff = true};
    }
    GError* error = nullptr;
    GSubprocess* bubblewrap = g_subprocess_newv(
        kProbeArguments.data(),
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
        &error);
    if (bubblewrap == nullptr) {
        SandboxProbe probe{.bubblewrap = nullptr, .startFailure = error->message, .turnedOff = false};
        g_error_free(error);
        return probe;
    }
    return SandboxProbe{
        .bubblewrap = GObjectPtr<GSubprocess>(bubblewrap), .startFailure = {}, .turnedOff = false};
}

void sandboxWebProcesses(WebKitWebContext* context, SandboxProbe& probe) {
    if (probe.turnedOff) {
        return;
    }
    const auto usable = sandboxUsable(probe);
    probe.bubblewrap.reset();
    if (usable) {
        webkit_web_context_set_sandbox_enabled(context, TRUE);
        return;
    }
    std::fprintf(stderr, "The page runs without WebKit's sandbox: %s.\n", usable.error().c_str());
    std::fflush(stderr);
}

} // namespace orbitcast::gtk
