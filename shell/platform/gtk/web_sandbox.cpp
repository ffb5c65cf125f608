#include "web_sandbox.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <string_view>

namespace orbitcast::gtk {
namespace {

// Where Debian's WebKitGTK starts bubblewrap from: the path is compiled into it.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";

// WebKit's own check before it sandboxes inside a container: every kind of namespace, as the page's process
// gets them. Without the check a bubblewrap that cannot run ends the application with SIGTRAP.
constexpr std::array<const char*, 11> kProbeArguments{
    kBubblewrap, "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "--unshare-all", "true", nullptr};

std::string lastLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const auto start = text.find_last_of('\n');
    return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

std::expected<void, std::string> probeOutcome(SandboxProbe& probe) {
    if (!probe.bubblewrap)
        return std::unexpected(probe.startFailure);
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
    if (g_subprocess_get_successful(bubblewrap))
        return {};
    if (auto said = lastLine(errorOutput != nullptr ? errorOutput : ""); !said.empty())
        return std::unexpected(said);
    if (g_subprocess_get_if_signaled(bubblewrap))
        return std::unexpected("ended by signal " + std::to_string(g_subprocess_get_term_sig(bubblewrap)));
    return std::unexpected("exit status " + std::to_string(g_subprocess_get_exit_status(bubblewrap)));
}

} // namespace

SandboxProbe startSandboxProbe() {
    // WebKit then refuses to turn its sandbox on.
    if (const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
        off != nullptr && std::string_view(off) != "0")
        return SandboxProbe{.bubblewrap = nullptr, .startFailure = {}, .turnedOff = true};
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
    if (probe.turnedOff)
        return;
    const auto ran = probeOutcome(probe);
    probe.bubblewrap.reset();
    if (ran) {
        webkit_web_context_set_sandbox_enabled(context, TRUE);
        return;
    }
    std::fprintf(stderr,
                 "The page runs without WebKit's sandbox: %s does not work here (%s). It needs bubblewrap "
                 "installed and unprivileged user namespaces allowed.\n",
                 kBubblewrap, ran.error().c_str());
    std::fflush(stderr);
}

} // namespace orbitcast::gtk
