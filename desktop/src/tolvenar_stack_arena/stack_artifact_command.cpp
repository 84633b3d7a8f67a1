#include "tolvenar_stack_arena/stack_artifact_command.hpp"

#include "core/json_pointer_lookup.hpp"
#include "platform/file_io.hpp"
#include "tolvenar/hidden_suite.hpp"
#include "tolvenar_stack_arena/stack_final_folder_check.hpp"
#include "tolvenar_stack_arena/stack_import_request.hpp"
#include "tolvenar_stack_arena/stack_starter_export.hpp"
#include "tolvenar_stack_arena/stack_suite_ref.hpp"

namespace kelvanor {
namespace {

constexpr const char* kNoWindow = "Fenetre native Kelvanor indisponible.";

} // namespace

Result<void> check_plan_hidden_suite_current(const json& plan, const json& receipt) {
    TRY(validate_hidden_suite_receipt(receipt));
    const PlanSuiteRef sealed_against = read_plan_suite_ref(plan);
    if (sealed_against.status != "locally_sealed" ||
        sealed_against.suite != read_receipt_suite_ref(receipt))
        return fail("La suite cachee a change depuis le scellement de la stack.");
    return {};
}

ConfirmDialog artifact_evaluation_dialog(std::string_view label) {
    return {"Evaluer cet artefact Tolvenar ?",
            "Kelvanor va copier puis executer hors ligne les trois fichiers finaux de \u00ab " +
                std::string(label) +
                " \u00bb dans un espace temporaire isole. Aucun abonnement ne sera pilote et "
                "aucun resultat ne sera publie.",
            "Evaluer hors ligne", "Annuler"};
}

Result<json> evaluate_tolvenar_stack_artifact(const EvaluateTolvenarStackArtifactRequest& request,
                                              const AppHandle& app, HiddenSuiteVault& vault,
                                              RunSlot& slot, RunningRuns& runs,
                                              const StackEvaluators& evaluators,
                                              const StackCoreEdges& edges) {
    const CheckedImportRequest checked = TRY(CheckedImportRequest::check(request));
    const auto receipt = TRY(current_hidden_suite_receipt(vault, app.data_dir));
    if (!receipt)
        return fail("Scelle d'abord la suite cachee locale.");
    TRY(check_plan_hidden_suite_current(request.stack_plan, *receipt));

    const auto folder = TRY(choose_stack_kit_folder(
        "Choisir le dossier final: index.html, styles.css et game.js", app));
    if (!folder)
        return fail("Import Tolvenar annule.");
    // Held from here on, before the question is asked: the run reads the
    // folder the user confirms, even when its name is given to another one
    // while the dialog is open. A link at the name is not the folder shown.
    // Any other failure is left to the run, which reports the folder
    // unreadable.
    auto handle = open_folder_handle(*folder);
    if (!handle && handle.error() == std::errc::too_many_symbolic_link_levels)
        return fail(kPickedFolderUnreadable);
    // A wrong pick is said before the question, so it costs the arrangement
    // nothing: only what the user confirms is evaluated and recorded. This
    // is the folder's one listing; the run copies the three files it found.
    const CheckedFinalFolder picked = handle ? TRY(check_picked_final_folder(std::move(*handle)))
                                             : CheckedFinalFolder::unopened();

    const json* label = find_json_pointer(request.stack_plan, "/arrangement/label");
    const std::string shown =
        label != nullptr && label->is_string() ? label->get<std::string>() : "cet arrangement";
    if (!app.dialogs)
        return fail(kNoWindow);
    const auto accepted = app.dialogs->confirm(artifact_evaluation_dialog(shown));
    if (!accepted) {
        // The system's reason stays out of this text.
        return fail(accepted.error().failure == DialogFailure::no_window
                        ? kNoWindow
                        : "Dialogue natif Tolvenar interrompu.");
    }
    if (!*accepted)
        return fail("Evaluation Tolvenar annulee.");
    const ValidatedImportRequest validated = TRY(ValidatedImportRequest::check(checked));
    return evaluate_stack_artifact_core(app, validated, picked, slot, runs, evaluators, edges);
}

} // namespace kelvanor
