#pragma once
// The start of a model install: the plan, the user's consent in a native
// dialog that names the model, its exact size, publisher and licence, a
// second plan after the consent (the run starts from that one, never from the
// plan the user read), the registration of the run in the library's one slot,
// and the transfer started in the background. The command answers at once
// with the run in "starting"; the page follows it through the status read.
#include "core/result.hpp"
#include "image/comfyui_install_plan.hpp"
#include "image/image_states.hpp"
#include "image/model_transfer.hpp"
#include "platform/app_handle.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kModelInstallCancelledText =
    "image_model_install_cancelled_by_user: téléchargement annulé dans la boîte de dialogue "
    "système";

// What the background transfer of one registered run receives.
struct ModelTransferStart {
    std::string run_id;
    ModelDownloadJob job;
    std::shared_ptr<ImageModelLibraryState> state;
    std::shared_ptr<std::atomic<bool>> cancel;
};

struct ModelInstallStartEnv {
    // The install plan of a catalog model id (blocking: it may hash a file).
    std::function<Result<ModelInstallPlan>(std::string_view model_id)> plan;
    // Starts the transfer detached; the start never waits for it.
    std::function<void(ModelTransferStart)> start_transfer;
    std::function<std::uint64_t()> now_ms;

    // The catalog's plan on the system's volumes, and the transfer started on
    // `runtime`'s blocking pool with `transfer`.
    static ModelInstallStartEnv product(CatalogLookup catalog, ModelTransferEnv transfer,
                                        std::shared_ptr<Runtime> runtime);
};

// Above 1 GiB "3.97 Go" (two decimals), below "954 Mo" (none), rounded.
std::string install_size_text(std::uint64_t bytes);

// The dialog's texts for a plan that allows the install.
Result<ConfirmDialog> install_confirmation_text(const ModelInstallPlan& plan);

// The busy check, the fresh plan, then the registration (the slot is checked
// again under its lock) and the transfer's start. Answers the run document.
Result<std::string> start_model_download(const std::shared_ptr<ImageModelLibraryState>& state,
                                         std::string_view model_id,
                                         const ModelInstallStartEnv& env);

// The command's whole sequence, already inside its task: plan, consent in the
// window "main", then `start_model_download`.
Result<std::string>
start_comfyui_model_install(const AppHandle& app,
                            const std::shared_ptr<ImageModelLibraryState>& state,
                            std::string_view model_id, const ModelInstallStartEnv& env);

} // namespace kelvanor
