/*
 * Builds the texts a relay works from, out of the stage records and the task. stack_task_brief
 * writes the shared Markdown from top to bottom and takes one format_stage_line per record;
 * build_stage_cards turns each record into a JSON card through stack_role_instruction, whose
 * wording comes from a table by role and task mode. Records are read leniently: a missing member
 * becomes a default text, 0 or null, never an error. Nothing is kept between calls.
 */
#include "tolvenar_stack_arena/stack_handoff.hpp"
#include "core/json_pointer_lookup.hpp"

#include <array>

namespace kelvanor {
namespace {

// One row per known role, with one wording for each kind of task.
struct RoleInstruction {
    std::string_view role;
    std::string_view construction;
    std::string_view maintenance;
};

// The count must follow the rows: one row too many does not compile, while one too few leaves a
// blank row that would match an empty role and give it an empty instruction.
constexpr std::array<RoleInstruction, 5> kRoleInstructions = {{
    {"planner",
     "Produire un plan de construction borne et un handoff vers le builder. Ne pas modifier les "
     "tests.",
     "Diagnostiquer les quatre tickets publics, ordonner les corrections et produire un handoff "
     "borne. Ne pas modifier les tests."},
    {"builder",
     "Construire ou completer les trois fichiers du mini-jeu a partir du brief et du handoff "
     "precedent.",
     "Reprendre les trois fichiers existants et corriger les regressions du brief sans changer le "
     "contrat."},
    {"reviewer",
     "Auditer le resultat contre le brief public. Rendre une liste de corrections bornees, sans "
     "changer les regles.",
     "Auditer les corrections contre chaque ticket et le contrat public. Rendre une liste de "
     "corrections bornees."},
    {"repairer",
     "Appliquer uniquement les corrections du reviewer dans les trois fichiers autorises.",
     "Appliquer uniquement les corrections encore requises dans les trois fichiers autorises."},
    {"final_verifier",
     "Verifier le resultat final contre le brief public et signaler tout ecart restant.",
     "Verifier les quatre tickets et le contrat final sans ajouter de fonctionnalite."},
}};
constexpr std::string_view kOtherRoleInstruction =
    "Executer l'etape declaree sans modifier le challenge.";

// An exact match on the mode; any other value is treated as construction, both in the brief and on
// the cards.
bool is_maintenance(const ArenaTask& task) {
    return task.mode == "maintenance";
}

// The view returned points at string literals, so it stays valid after the role and the task are
// gone.
std::string_view instruction_for(std::string_view role, const ArenaTask& task) {
    for (const auto& row : kRoleInstructions) {
        if (row.role == role)
            return is_maintenance(task) ? row.maintenance : row.construction;
    }
    return kOtherRoleInstruction;
}

} // namespace

std::string format_stage_line(const json& stage_record) {
    // An ordinal that is missing or no whole count, such as -2, is written as 0. The lookup here
    // takes a bare member name, while the texts below take a pointer with its slash.
    return std::to_string(json_whole_count(find_json_member(stage_record, "ordinal")).value_or(0)) +
           ". " + json_text_or(stage_record, "/role", "etape") + " - " +
           json_text_or(stage_record, "/identity", "worker") + " " +
           json_text_or(stage_record, "/version", "version inconnue") + " (" +
           json_text_or(stage_record, "/provider", "provider") + ")";
}

std::string stack_task_brief(std::string_view label, const json& stage_records,
                             std::uint64_t target_runs, const ArenaTask& task) {
    std::string brief;
    // Each call closes its own line, so an empty text gives the blank line that Markdown needs
    // around headings.
    const auto line = [&brief](std::string_view text) {
        brief += text;
        brief += '\n';
    };
    line("# Tolvenar Arcade - " + std::string(label));
    line("");
    line("Tache: " + task.title + " (`" + task.task_id + "`).");
    line("Famille: `" + task.task_family + "`.");
    line("Juge final: Vodavo Dizu v1.");
    line("");
    line(is_maintenance(task)
             ? "Objectif: Reprendre le projet existant dans `workspace/`, diagnostiquer puis "
               "corriger les quatre tickets publics sans changer les regles du jeu."
             : "Objectif: Terminer le mini-jeu web deterministe fourni dans `workspace/`.");
    // The contract's file name comes from the shared constant, so a rename there reaches the brief
    // as well.
    line("Le resultat final doit conserver exactement `index.html`, `styles.css` et `game.js`, "
         "rester hors ligne, fonctionner au clavier, a la souris et au tactile, et suivre le "
         "contrat de gameplay visible `" +
         std::string(kVisibleContractKitFile) +
         "` du kit : l'API et ses methodes, le snapshot, les IDs et attributs du DOM, le "
         "marqueur candidat, les textes que l'evaluateur statique exige ou refuse, l'ouverture "
         "en `file:///submission/index.html` (un script classique) et la facon dont le juge "
         "joue.");
    // The section ends without a blank line of its own: the one written after this block serves
    // both kinds of task, so neither brief gets two in a row.
    if (is_maintenance(task)) {
        line("");
        line("## Tickets de maintenance");
        line("- SMR-RESET-01 : Reinitialiser doit conserver le seed courant.");
        line("- SMR-SEED-02 : les transformations versionnees doivent dependre du seed.");
        line("- SMR-WIN-03 : connected_pairs et won doivent suivre les chemins acceptes.");
        line("- SMR-MOBILE-04 : aucun debordement horizontal a 390 x 844.");
    }
    line("");
    // These counts are fixed words, not read from the task, so they have to be changed by hand
    // together with the evaluator.
    line("Le meme evaluateur final applique 7 checks statiques, 39 checks visibles et 5 familles "
         "de holdout.");
    line("");
    line("## Arrangement scelle");
    // Records that are not an array leave the heading with no lines below it; without this test an
    // object would be walked member by member as if its values were stages.
    if (stage_records.is_array()) {
        for (const auto& record : stage_records)
            line(format_stage_line(record));
    }
    line("");
    line("## Regles du ring");
    line("- Utiliser chaque outil dans son environnement officiel, avec le compte de "
         "l'utilisateur.");
    line("- Ne pas modifier le challenge, les tests, les seeds ou les permissions.");
    line("- Chaque relais transmet uniquement l'artefact et le handoff prevus.");
    line("- Compter toute correction semantique ou edition manuelle.");
    line("- Kelvanor n'automatise aucun abonnement et n'inspecte aucun jeton.");
    line("- Objectif arcade: " + std::to_string(target_runs) +
         " runs independants avec le meme brief.");
    line("");
    // Appended directly rather than through the helper, so the brief ends without a line break, as
    // the tests expect.
    brief += "Une fois le dernier relais termine, selectionner uniquement le dossier contenant les "
             "trois fichiers finaux dans Kelvanor.";
    return brief;
}

json stack_role_instruction(const json& stage_record, std::string_view label,
                            const ArenaTask& task) {
    // A record without a role gets a builder's card, although its line in the brief says "etape".
    // An unknown role is kept as written and receives the general instruction.
    const std::string role = json_text_or(stage_record, "/role", "builder");
    // The scopes follow the role, not the place in the relay: a builder that comes first still has
    // "previous_handoff_and_workspace". Members copied from the record stay null when absent, so a
    // card shows the gap instead of a default text.
    return json{{"ordinal", json_copy_or_null(stage_record, "/ordinal")},
                {"role", role},
                {"provider", json_copy_or_null(stage_record, "/provider")},
                {"identity", json_copy_or_null(stage_record, "/identity")},
                {"version", json_copy_or_null(stage_record, "/version")},
                {"arrangement_label", std::string(label)},
                {"task_id", task.task_id},
                {"task_family", task.task_family},
                {"instruction", std::string(instruction_for(role, task))},
                {"input_scope",
                 role == "planner" ? "sealed_public_brief" : "previous_handoff_and_workspace"},
                {"output_scope", role == "final_verifier" ? "bounded_final_review"
                                                          : "workspace_or_bounded_handoff"},
                {"hidden_suite_access", false},
                {"automatic_execution", false}};
}

json build_stage_cards(const json& stage_records, std::string_view label, const ArenaTask& task) {
    // Starts as an array so that no stages give an empty list rather than null; the cards keep the
    // order of the records.
    json cards = json::array();
    if (stage_records.is_array()) {
        for (const auto& record : stage_records)
            cards.push_back(stack_role_instruction(record, label, task));
    }
    return cards;
}

} // namespace kelvanor
