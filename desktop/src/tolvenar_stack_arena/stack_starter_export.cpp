/*
 * Turns a checked stack plan into a new folder of files and returns a sealed result that describes
 * it. The command checks the request and the plan, asks the user for a parent folder, then calls
 * the export, which can also be called directly and so checks the plan itself. File writes go
 * through a writer passed in by the caller, and a guard removes the folder if one of them fails.
 * Failures travel up as the text to show.
 */
#include "tolvenar_stack_arena/stack_starter_export.hpp"

#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/scope_guard.hpp"
#include "core/sha256.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "platform/state_file.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_folders.hpp"
#include "tolvenar_stack_arena/stack_handoff.hpp"
#include "tolvenar_stack_arena/stack_plan_check.hpp"

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Compared as a whole, version suffix included, so a request made for another version is refused
// before the plan is looked at.
constexpr std::string_view kExportRequestSchema =
    "kelvanor.tolvenar_stack_starter_export_request.v1";

// The kit's content below its (already made) folder. The visible contract
// goes beside the brief byte for byte as the evaluators embed it, so what an
// agent reads is what the judge checks.
Result<void> write_kit_content(const json& plan, const ArenaTask& task,
                               std::string_view visible_contract, const fs::path& kit,
                               const KitFileWriter& write) {
    // Both folders have to exist before the first write, because the default writer fails when a
    // file's parent is missing.
    TRY(create_stack_private_folder(kit / "workspace"));
    TRY(create_stack_private_folder(kit / "handoffs"));
    for (const auto& file : task.starter_files)
        TRY(write(kit / "workspace" / file.name, file.content));
    const std::string* brief = find_json_text(plan, "/handoff/brief_markdown");
    // Folders and starter files are already on disk at this point. Nothing is cleaned up here: the
    // caller's guard removes the whole kit on any failure.
    if (!brief)
        return fail("Brief Tolvenar absent.");
    TRY(write(kit / "BRIEF.md", *brief));
    TRY(write(kit / std::string(kVisibleContractKitFile), visible_contract));
    TRY(write(kit / "ARRANGEMENT.json", arrangement_file_text(plan)));
    // Absent cards are not an error at this step: the handoffs folder stays empty and the result
    // reports 0 handoffs.
    if (const json* cards = find_json_pointer(plan, "/handoff/stage_cards");
        cards && cards->is_array()) {
        // The card's role becomes part of a file name, so this loop relies on the plan check
        // having refused any role that does not fit the plan.
        for (const auto& card : *cards)
            TRY(write(kit / "handoffs" / handoff_file_name(card), handoff_file_text(card)));
    }
    return {};
}

} // namespace

Result<ExportTolvenarStackStarterRequest>
ExportTolvenarStackStarterRequest::from_value(const json& value) {
    // Only the shape is decoded here. The schema's value and the plan's content are checked later
    // by the command, so a decoded request is not yet an accepted one.
    const auto reader = TRY(FieldReader::open(value, "ExportTolvenarStackStarterRequest"));
    ExportTolvenarStackStarterRequest request;
    request.schema = TRY(reader.required<std::string>("schema"));
    request.stack_plan = TRY(reader.required<json>("stack_plan"));
    return request;
}

Result<void> write_new_kit_file(const fs::path& path, std::string_view bytes) {
    const auto written = write_new_file(path, bytes);
    // A name already taken gets its own text because the user can cure it by choosing another
    // folder. Every other cause shares the general text below.
    if (!written && written.error() == std::errc::file_exists)
        return fail("Le kit Tolvenar existe deja; choisis un autre dossier.");
    if (!written)
        return fail("Ecriture du kit Tolvenar impossible.");
    return {};
}

std::string handoff_file_name(const json& card) {
    // A missing or unusable ordinal becomes 0, and a missing role becomes "etape", so an empty
    // card gives "00-etape.md".
    std::string ordinal =
        std::to_string(json_whole_count(find_json_member(card, "ordinal")).value_or(0));
    // Padding to two digits makes the files sort in stage order: 1 becomes "01", while 100 stays
    // as it is. The test also keeps the unsigned subtraction from wrapping on longer numbers.
    if (ordinal.size() < 2)
        ordinal.insert(0, 2 - ordinal.size(), '0');
    return ordinal + "-" + json_text_or(card, "/role", "etape") + ".md";
}

std::string handoff_file_text(const json& card) {
    // Ordinal and role use the same fallbacks as the file name, so heading and name agree, but the
    // heading is not padded: "# Etape 2 - builder" sits in "02-builder.md".
    return "# Etape " +
           std::to_string(json_whole_count(find_json_member(card, "ordinal")).value_or(0)) + " - " +
           json_text_or(card, "/role", "etape") +
           "\n\nWorker: " + json_text_or(card, "/identity", "inconnu") + " " +
           json_text_or(card, "/version", "version inconnue") +
           "\nProvider: " + json_text_or(card, "/provider", "inconnu") + "\n\n" +
           json_text_or(card, "/instruction") +
           "\n\nEntree: " + json_text_or(card, "/input_scope") +
           "\nSortie: " + json_text_or(card, "/output_scope") +
           "\n\nNe pas lire la suite cachee, les credentials ou un autre projet. Ne pas modifier "
           "les regles du challenge.\n";
}

std::string arrangement_file_text(const json& plan) {
    // The sorted value read into the declared-order type keeps its sorted
    // order and every number's kind.
    std::string text;
    write_declared_json_pretty(ordered_json(plan), text, 0, "  ");
    return text;
}

Result<json> export_stack_starter_kit(const json& plan, const fs::path& parent,
                                      const ArenaTaskSources& sources, const KitEdges& edges) {
    // Checked again even after the command's own check, since this function may be called on its
    // own and the folder and file names below are built from the plan.
    TRY(validate_stack_plan(plan, sources));
    const std::string* task_id = find_json_text(plan, "/task/id");
    if (!task_id)
        return fail("Identite de tache absente.");
    // The starter files come from the task sources, looked up by id. The plan supplies only the
    // id.
    const ArenaTask task = TRY(tolvenar_task_catalog(*task_id, sources));
    const std::string* plan_id = find_json_text(plan, "/plan_id");
    if (!plan_id)
        return fail("Identifiant de plan absent.");
    // The plan check admits only letters, digits and hyphens in the id, so
    // the kit is always a direct child of the chosen folder.
    const std::string folder_name = "Kelvanor-Tolvenar-" + *plan_id;
    const fs::path kit = parent / folder_name;
    // Asked first so that the user reads this text. Creating the folder would refuse a taken name
    // as well, but only with its general message.
    if (name_in_use(kit))
        return fail("Ce kit Tolvenar existe deja dans le dossier choisi.");
    // The guard is set only once this has succeeded. Set earlier, it would remove a folder that
    // this call did not make.
    TRY(create_stack_private_folder(kit));
    // A kit whose content is not all written yet goes again on every way
    // out, so the same folder can take the next export.
    ScopeGuard half_written([&] { (void)remove_tree(kit); });
    TRY(write_kit_content(plan, task, sources.visible_contract, kit, edges.write_file));
    // All content is written now. Left armed, the guard would delete the finished kit on the
    // normal return too.
    half_written.dismiss();

    // Each of these three lookups may find nothing. A missing digest or task then shows as null in
    // the result, and missing cards count as 0.
    const json* cards = find_json_pointer(plan, "/handoff/stage_cards");
    const json* digest = find_json_pointer(plan, "/integrity/digest");
    const json* task_block = find_json_pointer(plan, "/task");
    // Outside the braces: an early return from inside a braced list would
    // leave the elements built so far undestroyed.
    const std::string starter_bundle = TRY(verify_starter_bundle(task));
    json result = {
        {"schema", "kelvanor.tolvenar_stack_starter_export_result.v1"},
        {"contract_version", kStackContractVersion},
        {"exported_at_ms", edges.now_ms()},
        {"plan_ref",
         {{"plan_id", *plan_id},
          {"plan_digest", digest && digest->is_string() ? *digest : json(nullptr)}}},
        {"task_ref", task_block ? *task_block : json(nullptr)},
        {"folder_name", folder_name},
        {"workspace_files_total", 3},
        {"starter_bundle_sha256", starter_bundle},
        {"visible_contract_file", kVisibleContractKitFile},
        {"visible_contract_sha256", sha256_hex(sources.visible_contract)},
        {"handoffs_total", cards && cards->is_array() ? cards->size() : 0},
        {"paths_returned", false},
        {"credentials_included", false},
        {"hidden_suite_included", false},
        {"execution_started", false},
    };
    // Sealing comes last, once all members are in place, so that the integrity check covers the
    // result as it is returned.
    TRY(seal_stack_document(result));
    return result;
}

Result<std::optional<fs::path>> choose_stack_kit_folder(std::string_view title,
                                                        const AppHandle& app) {
    // An app without a dialog service gets the same text as a picker that reports no window, so
    // the user sees one message for both.
    if (!app.dialogs)
        return fail("Fenetre native Kelvanor indisponible.");
    const auto picked = app.dialogs->pick_folder(title);
    if (!picked) {
        // The system's reason stays out: the text is the same whatever broke.
        return fail(picked.error().failure == DialogFailure::no_window
                        ? "Fenetre native Kelvanor indisponible."
                        : "Dialogue de selection interrompu.");
    }
    // Three answers must stay apart: no value means cancelled and is passed on, an empty path
    // means a folder was picked but cannot be used, and any other path is the choice.
    if (picked->has_value() && (*picked)->empty())
        return fail(kPickedFolderUnreadable);
    return *picked;
}

Result<json> export_tolvenar_stack_starter(const ExportTolvenarStackStarterRequest& request,
                                           const AppHandle& app, const ArenaTaskSources& sources,
                                           const KitEdges& edges) {
    if (request.schema != kExportRequestSchema)
        return fail("Contrat d'export Tolvenar invalide.");
    // Done before the picker opens, so nobody chooses a folder for a plan that would then be
    // refused.
    TRY(validate_stack_plan(request.stack_plan, sources));
    // A picker failure leaves here with its own text. A cancel is not a failure to the picker, so
    // it arrives as an empty answer and is turned into an error just below.
    const auto parent =
        TRY(choose_stack_kit_folder("Choisir le dossier parent du kit Tolvenar", app));
    if (!parent)
        return fail("Export Tolvenar annule.");
    return export_stack_starter_kit(request.stack_plan, *parent, sources, edges);
}

} // namespace kelvanor
