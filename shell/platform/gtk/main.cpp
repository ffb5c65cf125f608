#include "application.hpp"
#include "command_line.hpp"
#include "context.hpp"
#include "daemon_launch.hpp"
#include "data_dir.hpp"
#include "setup_hook.hpp"

#include <string_view>

namespace orbitcast {
const AssetTable& embeddedPageAssets();
}

int main(int argc, char** argv) {
    using namespace orbitcast;
    if (const auto status = answerInformationRequest(argc, argv))
        return *status;
    // --automation lets a WebDriver client drive the page; every other argument is ignored.
    gtk::LaunchOptions options;
    for (int i = 1; i < argc; ++i)
        options.automation = options.automation || std::string_view(argv[i]) == "--automation";
    const auto executable = currentExecutable();
    const AppContext context = assembleContextOnLargeStack(embeddedPageAssets());
    return gtk::runApplication(
        context, options, [&] { return runSetupHook(*context.config, processEnvironment(), executable); });
}
