/*
 * Takes a model id through a plan, the user's consent, a second plan, registration in the library
 * slot and the hand-over to the background transfer, leaving at the first refusal. The plan, the
 * transfer and the clock come in as functions of ModelInstallStartEnv, and product binds the real
 * ones. The slot is not written before state->start, so a decline or a refused plan leaves the
 * last run readable.
 */
#include "image/model_install_start.hpp"

#include "core/blocking_work.hpp"
#include "core/clock.hpp"
#include "image/model_download_run.hpp"

#include <charconv>

namespace kelvanor {
namespace {

constexpr std::string_view kPlanInterruptedText = "Préflight modèle IA Image interrompu : ";
// Used before the dialog, when the first plan forbids the install; kPlanChangedText is for the
// plan made after the consent.
constexpr std::string_view kPlanRefusedText =
    "Le préflight n'autorise pas cette installation de modèle.";
constexpr std::string_view kPlanChangedText =
    "Le préflight a changé ; préparez de nouveau l'installation.";

// Both plans go through this guard, so an exception thrown while planning comes back as an error
// that starts with kPlanInterruptedText.
Result<ModelInstallPlan> guarded_plan(std::string_view model_id, const ModelInstallStartEnv& env) {
    return guard_blocking_work(kPlanInterruptedText, [&] { return env.plan(model_id); });
}

} // namespace

ModelInstallStartEnv ModelInstallStartEnv::product(CatalogLookup catalog, ModelTransferEnv transfer,
                                                   std::shared_ptr<Runtime> runtime) {
    return {
        [catalog = std::move(catalog)](std::string_view model_id) {
            return build_model_install_plan(model_id, catalog);
        },
        [transfer = std::move(transfer), runtime = std::move(runtime)](ModelTransferStart start) {
            // The fields of start are moved because each start serves one run; transfer is not,
            // because this function can be called again for later runs.
            spawn_catalog_model_download(runtime->blocking, std::move(start.state),
                                         std::move(start.run_id), std::move(start.job),
                                         std::move(start.cancel), transfer);
        },
        kelvanor::now_ms};
}

std::string install_size_text(std::uint64_t bytes) {
    // The unit is chosen before rounding, so 1073741823 bytes reads "1024 Mo" and one byte more
    // reads "1.00 Go".
    const bool gib = bytes >= 1073741824;
    const double value = static_cast<double>(bytes) / (gib ? 1073741824.0 : 1048576.0);
    char text[32];
    // to_chars ignores the locale, so the separator is a point. The largest 64-bit size gives 14
    // characters here, well within the buffer.
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, gib ? 2 : 0).ptr;
    return std::string(text, end) + (gib ? " Go" : " Mo");
}

Result<ConfirmDialog> install_confirmation_text(const ModelInstallPlan& plan) {
    if (!plan.action_available)
        return fail(std::string(kPlanRefusedText));
    const CatalogModel& m = plan.model;
    const std::string resume =
        plan.partial.resumable
            ? "Reprise : " + install_size_text(plan.partial.bytes) + " déjà reçus par Kelvanor"
            : std::string();
    // Without a partial the seventh line stays, empty, before the last sentence.
    std::string message = "Local Tarvelo va télécharger un modèle public épinglé vers la "
                          "catégorie checkpoints de ComfyUI.\n\n";
    message += "Modèle : " + m.label + "\n";
    message += "Taille exacte : " + install_size_text(m.size_bytes) + "\n";
    message += "Éditeur : " + m.publisher + "\n";
    message += "Licence : " + m.license_id + "\n";
    message += resume + "\n";
    message += "Le fichier final ne sera créé qu'après vérification de la taille et du SHA-256. "
               "Aucun fichier existant ne sera écrasé.";
    return ConfirmDialog{"Installer un modèle ComfyUI", std::move(message),
                         "Télécharger et vérifier", "Annuler"};
}

Result<std::string> start_model_download(const std::shared_ptr<ImageModelLibraryState>& state,
                                         std::string_view model_id,
                                         const ModelInstallStartEnv& env) {
    // A cheap refusal before a plan that may hash a file. It reserves nothing: another start can
    // still take the slot until state->start below.
    TRY(state->check_idle());
    const ModelInstallPlan fresh = TRY(guarded_plan(model_id, env));
    // Also protects the uses of fresh.job below, which must not be empty there.
    if (!fresh.action_available || !fresh.job)
        return fail(std::string(kPlanChangedText));
    std::string run_id = new_model_download_run_id();
    json record = new_model_download_run(run_id, fresh.job->model, fresh.partial.bytes,
                                         fresh.partial.detected, env.now_ms());
    // The answer is the run as registered; the transfer may move it on at once.
    std::string answer = serialize_model_download_run(record);
    // Registration has to come before the transfer: it yields the cancel flag the transfer needs,
    // and a busy slot returns here with nothing started.
    auto cancel = TRY(state->start(std::move(record)));
    env.start_transfer(ModelTransferStart{std::move(run_id), *fresh.job, state, std::move(cancel)});
    return answer;
}

Result<std::string>
start_comfyui_model_install(const AppHandle& app,
                            const std::shared_ptr<ImageModelLibraryState>& state,
                            std::string_view model_id, const ModelInstallStartEnv& env) {
    const ModelInstallPlan plan = TRY(guarded_plan(model_id, env));
    const ConfirmDialog dialog = TRY(install_confirmation_text(plan));
    // A dialog that could not be shown leaves through TRY with its own error; a plain false is the
    // user's decline and gets the cancelled text.
    if (!TRY(confirm_in_native_dialog(app, dialog, kAccentedDialogTexts)))
        return fail(std::string(kModelInstallCancelledText));
    // The plan shown in the dialog is not passed on, because files may have changed while the
    // dialog was open.
    return start_model_download(state, model_id, env);
}

} // namespace kelvanor
