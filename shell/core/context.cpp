/*
 * Builds the context the application runs with, on a helper thread that has a stack size of its
 * own. An Assembly on the caller's stack carries the asset table in and the result back, and its
 * flag tells a finished assembly from a failed one.
 */
#include "context.hpp"

#include "fatal.hpp"

#include <cstdio>
#include <exception>
#include <pthread.h>
#include <stdexcept>

namespace orbitcast {
namespace {

constexpr std::size_t kContextStackSize = std::size_t{8} * 1024 * 1024;

struct Assembly {
    const AssetTable* assets;
    AppContext context{};
    bool succeeded = false;
};

void* assembleOnThread(void* argument) {
    auto* assembly = static_cast<Assembly*>(argument);
    // An exception leaving a thread function would end the process through std::terminate, so it
    // is printed here and succeeded stays false.
    try {
        assembly->context = assembleContext(*assembly->assets);
        assembly->succeeded = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assembling the application context: %s\n", error.what());
    }
    return nullptr;
}

} // namespace

AppContext assembleContext(const AssetTable& assets) {
    if (assets.assets.empty()) {
        throw std::runtime_error("the asset table holds no page");
    }
    return {.config = &appConfig(), .assets = &assets};
}

AppContext assembleContextOnLargeStack(const AssetTable& assets) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackSize);
    Assembly assembly{.assets = &assets};
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, assembleOnThread, &assembly);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        exitFatally(kContextThreadFailure);
    }
    // The join has to come before assembly is read: the thread writes it without a lock.
    pthread_join(thread, nullptr);
    if (!assembly.succeeded) {
        exitFatally(kContextAssemblyFailure);
    }
    return assembly.context;
}

} // namespace orbitcast
