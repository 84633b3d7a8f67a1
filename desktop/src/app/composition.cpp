#include "app/composition.hpp"

#include "commons/commons_state.hpp"
#include "image/image_states.hpp"
#include "ollama/active_installs.hpp"

namespace kelvanor {

namespace {

template <class T> Result<void> manage(ManagedStates& states, std::string_view type_name) {
    if (!states.manage(std::make_shared<T>()))
        return fail("state type " + std::string(type_name) + " is already registered");
    return {};
}

Result<void> register_managed_states(ManagedStates& states) {
    TRY(manage<ActiveInstalls>(states, "ActiveInstalls"));
    TRY(manage<BenchmarkCommonsState>(states, "BenchmarkCommonsState"));
    TRY(manage<ImageBenchmarkState>(states, "ImageBenchmarkState"));
    TRY(manage<ImageModelLibraryState>(states, "ImageModelLibraryState"));
    return {};
}

} // namespace

Result<std::shared_ptr<const Composition>> compose_application() {
    auto composition = std::make_shared<Composition>();
    TRY(register_managed_states(*composition->states));
    install_owned_claims_arms(composition->ledger->arms);
    return composition;
}

} // namespace kelvanor
