#include "tolvenar_stack_arena/stack_artifact_command.hpp"

#include "tolvenar/hidden_suite.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_plan_check.hpp"
#include "tolvenar_stack_arena/stack_starter_export.hpp"

#include <array>

namespace kelvanor {
namespace {

constexpr const char* kNoWindow = "Fenetre native Kelvanor indisponible.";

const json* member_at(const json& document, const char* pointer) {
    const json::json_pointer at(pointer);
    return document.contains(at) ? &document.at(at) : nullptr;
}

enum class Kind { text, count };

bool holds(const json* value, Kind kind) {
    if (value == nullptr)
        return false;
    if (kind == Kind::text)
        return value->is_string();
    return value->is_number_unsigned() ||
           (value->is_number_integer() && value->get<std::int64_t>() >= 0);
}

// Equal when both hold a value of the kind and it is the same, or when
// neither holds one.
bool same_of_kind(const json* a, const json* b, Kind kind) {
    const bool ha = holds(a, kind);
    const bool hb = holds(b, kind);
    if (!ha || !hb)
        return ha == hb;
    if (kind == Kind::text)
        return a->get_ref<const std::string&>() == b->get_ref<const std::string&>();
    return a->get<std::uint64_t>() == b->get<std::uint64_t>();
}

} // namespace

Result<void> check_plan_hidden_suite_current(const json& plan, const json& receipt) {
    TRY(validate_hidden_suite_receipt(receipt));
    struct Pair {
        const char* plan;
        const char* receipt;
        Kind kind;
    };
    static constexpr std::array<Pair, 5> kPairs = {{
        {"/hidden_suite_ref/suite_id", "/suite_id", Kind::text},
        {"/hidden_suite_ref/suite_digest", "/suite_digest", Kind::text},
        {"/hidden_suite_ref/receipt_digest", "/integrity/digest", Kind::text},
        {"/hidden_suite_ref/hidden_seeds_total", "/hidden_seeds_total", Kind::count},
        {"/hidden_suite_ref/private_checks_total", "/private_checks_total", Kind::count},
    }};
    const json* status = member_at(plan, "/hidden_suite_ref/status");
    bool same = status != nullptr && *status == "locally_sealed" && status->is_string();
    for (const auto& pair : kPairs)
        same = same && same_of_kind(member_at(plan, pair.plan), member_at(receipt, pair.receipt),
                                    pair.kind);
    if (!same)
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
                                              StackImportLock& lock,
                                              const StackEvaluators& evaluators,
                                              const StackCoreEdges& edges) {
    if (request.schema != kStackRunRequestSchema)
        return fail("Contrat d'import Tolvenar invalide.");
    TRY(validate_stack_plan(request.stack_plan, builtin_arena_task_sources()));
    TRY(validate_artifact_import_consent(request.consent));
    const auto receipt = TRY(current_hidden_suite_receipt(vault, app.data_dir));
    if (!receipt)
        return fail("Scelle d'abord la suite cachee locale.");
    TRY(check_plan_hidden_suite_current(request.stack_plan, *receipt));

    const auto folder = TRY(choose_stack_kit_folder(
        "Choisir le dossier final: index.html, styles.css et game.js", app));
    if (!folder)
        return fail("Import Tolvenar annule.");

    const json* label = member_at(request.stack_plan, "/arrangement/label");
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
    return evaluate_stack_artifact_core(app, request, *folder, lock, evaluators, edges);
}

} // namespace kelvanor
