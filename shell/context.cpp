/*
 * Builds the application context from the build-time configuration and an asset table, either
 * directly or on a thread with its own stack size. The threaded form waits for its thread and
 * hands a failed start or assembly to exit_fatally, while the direct form throws.
 */
#include "context.hpp"

#include "fatal.hpp"

#include <cstdio>
#include <exception>
#include <pthread.h>
#include <stdexcept>

namespace orbitcast {
namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

struct Assembly {
    const AssetTable* assets;
    AppContext context{};
    bool succeeded = false;
};

void* assemble_on_thread(void* argument) {
    auto* assembly = static_cast<Assembly*>(argument);
    // An exception leaving a thread's start function would end the process through std::terminate,
    // so a std::exception becomes a message and an unset flag.
    try {
        assembly->context = assemble_context(*assembly->assets);
        assembly->succeeded = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assembling the application context: %s\n", error.what());
    }
    return nullptr;
}

} // namespace

AppContext assemble_context(const AssetTable& assets) {
    if (assets.assets.empty())
        throw std::runtime_error("the asset table holds no page");
    return {.config = &app_config(), .assets = &assets};
}

AppContext assemble_context_on_large_stack(const AssetTable& assets) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_size);
    Assembly assembly{.assets = &assets};
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, assemble_on_thread, &assembly);
    pthread_attr_destroy(&attributes);
    if (failed != 0)
        exit_fatally(context_thread_failure);
    // The thread writes into this function's local assembly, so the join must come before that is
    // read or goes out of scope.
    pthread_join(thread, nullptr);
    if (!assembly.succeeded)
        exit_fatally(context_assembly_failure);
    return assembly.context;
}

} // namespace orbitcast
