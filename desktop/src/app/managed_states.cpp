/*
 * Builds one ManagedStates and registers four default-constructed states in it, one after another.
 * TRY returns the first failure to the caller, so a partly filled registry is never handed out.
 */
#include "app/managed_states.hpp"

#include "commons/commons_state.hpp"
#include "image/image_states.hpp"
#include "ollama/active_installs.hpp"

namespace kelvanor {

namespace {

// The type name is passed as text only for the error message; the registration itself goes by T.
template <class T> Result<void> manage(ManagedStates& states, std::string_view type_name) {
    if (!states.manage(std::make_shared<T>()))
        return fail("state type " + std::string(type_name) + " is already registered");
    return {};
}

} // namespace

Result<std::shared_ptr<ManagedStates>> register_managed_states() {
    auto states = std::make_shared<ManagedStates>();
    TRY(manage<ActiveInstalls>(*states, "ActiveInstalls"));
    TRY(manage<BenchmarkCommonsState>(*states, "BenchmarkCommonsState"));
    TRY(manage<ImageBenchmarkState>(*states, "ImageBenchmarkState"));
    TRY(manage<ImageModelLibraryState>(*states, "ImageModelLibraryState"));
    return states;
}

} // namespace kelvanor
