#include "application.hpp"
#include "command_line.hpp"
#include "context.hpp"
#include "daemon_launch.hpp"
#include "data_dir.hpp"
#include "setup_hook.hpp"

#include <string_view>

namespace orbitcast {
const AssetTable& embedded_page_assets();
}

int main(int argc, char** argv) {
    using namespace orbitcast;
    if (const auto status = answer_information_request(argc, argv))
        return *status;
    // --automation lets a WebDriver client drive the page; every other argument is ignored.
    gtk::LaunchOptions options;
    for (int i = 1; i < argc; ++i)
        options.automation = options.automation || std::string_view(argv[i]) == "--automation";
    const auto executable = current_executable();
    const AppContext context = assemble_context_on_large_stack(embedded_page_assets());
    return gtk::run_application(
        context, options, [&] { return run_setup_hook(*context.config, process_environment(), executable); });
}
