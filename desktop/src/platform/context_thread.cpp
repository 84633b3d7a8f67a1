#include "platform/context_thread.hpp"

#include <cstring>
#include <pthread.h>

namespace kelvanor {

namespace {

void* run_body(void* data) {
    (*static_cast<const std::function<void()>*>(data))();
    return nullptr;
}

std::string refused(int error) {
    return "unable to create thread with 8MiB stack: " + std::string(std::strerror(error));
}

} // namespace

Result<void> run_on_large_stack(const std::function<void()>& body, std::size_t stack_bytes) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes))
        return fail(refused(error));
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (!error)
        error = pthread_create(&thread, &attributes, run_body,
                               const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (error)
        return fail(refused(error));
    pthread_join(thread, nullptr);
    return {};
}

} // namespace kelvanor
