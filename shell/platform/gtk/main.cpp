#include "application.hpp"
#include "context.hpp"
#include "daemon_launch.hpp"
#include "data_dir.hpp"
#include "setup_hook.hpp"

namespace orbitcast {
const AssetTable& embedded_page_assets();
}

int main() {
    using namespace orbitcast;
    const auto executable = current_executable();
    const AppContext context = assemble_context_on_large_stack(embedded_page_assets());
    return gtk::run_application(
        context, [&] { return run_setup_hook(*context.config, process_environment(), executable); });
}
