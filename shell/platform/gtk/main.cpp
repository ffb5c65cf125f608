/*
 * Starts the application: answers requests for information straight from the command line, and
 * otherwise reads the launch options, assembles the context and hands both to the GTK event loop
 * along with the set-up hook.
 */
#include "application.hpp"
#include "core/command_line.hpp"
#include "core/context.hpp"
#include "core/daemon_launch.hpp"
#include "core/data_dir.hpp"
#include "core/setup_hook.hpp"

#include <string_view>

namespace orbitcast {
const AssetTable& embeddedPageAssets();
}

int main(int argc, char** argv) {
    using namespace orbitcast;
    if (const auto status = answerInformationRequest(argc, argv)) {
        return *status;
    }
    // --automation lets a WebDriver client drive the page; every other argument is ignored.
    gtk::LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        options.automation = options.automation || std::string_view(argv[i]) == "--automation";
    }
    const auto executable = currentExecutable();
    const AppContext context = assembleContextOnLargeStack(embeddedPageAssets());
    // The hook captures `context` and `executable` by reference, which holds because both live in
    // main until runApplication returns.
    return gtk::runApplication(context, options, [&](const DaemonPlace& place) {
        return runSetupHook(*context.config, processEnvironment(), executable, place);
    });
}
