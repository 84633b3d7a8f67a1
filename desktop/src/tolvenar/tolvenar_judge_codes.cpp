/*
 * Turns a judge's failure code into the French sentence a user reads: an exact match in a constant
 * table, then a prefix family, then one general sentence. failed_check is where a raw code becomes
 * fit to show, since it replaces a badly shaped one before the lookup, and judged_refusal_text
 * builds its message from that result. failed_check_holds goes the other way and tests a stored
 * pair, with the same shape rule for the code but no table lookup. The data is all constexpr, so
 * the functions share no mutable state and need no order of calls.
 */
#include "tolvenar/tolvenar_judge_codes.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

// Longest code accepted, in bytes, both when a code is shown and when a stored one is read back. A
// table entry with a longer code would not reach its sentence through failed_check, which would
// first turn it into unknown_check.
constexpr std::size_t kCodeBytes = 64;
// Counted in bytes, not characters, so in UTF-8 an accented letter such as é uses two. Only the
// reading side applies this limit: failed_check would return a longer table sentence without
// complaint, and failed_check_holds would then refuse the document that carries it. Keep new
// sentences under it.
constexpr std::size_t kSentenceBytes = 400;

// Grouped as the judge meets them: the page's contract, the game's rules,
// what a player sees and does, the page's own doings, what the browser did,
// what the evaluator lacked, then the import's own checks and stages.
constexpr auto kSentences = std::to_array<JudgeCodeSentence>({
    // The visible contract and the API.
    {"api_contract", "Le jeu n'expose pas l'API visible attendue : __VODAVO_DIZU_VISIBLE_API__ "
                     "doit offrir newGame, snapshot, applyPath et reset."},
    {"api_threw", "Une méthode de l'API visible a levé une exception au lieu de répondre."},
    {"api_reset", "reset() ne rend pas le plateau de départ de la partie en cours."},
    {"dom_cells", "Le plateau n'affiche pas ses 81 cases dans la page."},
    {"cell_missing",
     "Une case du plateau est introuvable : chaque case doit porter son data-cell."},
    {"new_game_button_missing", "Le bouton « Nouvelle partie » (id newGameBtn) est introuvable."},
    {"reset_button_missing", "Le bouton « Recommencer » (id resetBtn) est introuvable."},
    {"snapshot_absent", "snapshot() ne rend pas d'état de partie."},
    {"snapshot_fields", "L'état rendu par snapshot() n'a pas exactement les champs du contrat."},
    {"snapshot_contract", "L'état rendu par snapshot() ne porte pas le schéma "
                          "vodavo-dizu-visible-snapshot.v1."},
    {"snapshot_identity", "L'état rendu ne correspond pas à la graine de la partie demandée."},
    {"snapshot_topology", "L'état rendu n'a pas la taille de plateau du contrat (9 × 9)."},
    {"snapshot_signature", "La signature du plateau rendu ne correspond pas à sa graine."},
    {"cell_fields", "Une case de l'état rendu n'a pas exactement les champs du contrat."},
    {"cell_order", "Les cases de l'état rendu ne sont pas dans l'ordre du contrat."},
    {"initial_cell", "Une case du plateau de départ n'est pas celle que donne la graine."},
    {"snapshot_attached", "L'état rendu par snapshot() reste lié au jeu : il doit en être une "
                          "copie que la partie ne modifie plus."},
    // The game's rules.
    {"seed_nondeterministic", "La même graine ne donne pas deux fois le même plateau : la partie "
                              "doit dépendre de la graine seule."},
    {"seed_signatures", "Les plateaux des graines publiques n'ont pas les signatures du contrat."},
    {"seed_boundary_signature", "Une graine aux bornes (0 ou 4294967295) ne donne pas le "
                                "plateau du contrat."},
    {"hidden_seed_collision", "Deux graines différentes donnent le même plateau."},
    {"invalid_seed_accepted", "Une graine invalide est acceptée : newGame doit refuser ce qui "
                              "n'est pas un entier de 0 à 4294967295."},
    {"rejection_mutated", "Un chemin refusé modifie quand même le plateau."},
    {"visible_path_rejected", "Un chemin de la solution visible est refusé alors qu'il est "
                              "valide."},
    {"win_state", "La partie terminée n'est pas annoncée comme gagnée (état rendu et data-state "
                  "de gameRoot)."},
    {"button_reset", "Le bouton « Recommencer » ne remet pas le plateau à son départ."},
    {"check_count", "Le jeu ne passe pas tous les contrôles cachés prévus à cette taille "
                    "d'écran."},
    {"collision_setup", "Un chemin valide posé avant un contrôle de collision est refusé."},
    {"reset_setup", "Un chemin valide posé avant un contrôle de réinitialisation est refusé."},
    {"reset_state", "Après reset(), l'état de la partie n'est pas celui de départ."},
    {"reset_not_detached", "Après reset(), un état rendu plus tôt change encore."},
    {"mobile_setup", "Un chemin valide est refusé sur l'écran de téléphone."},
    {"color_roles_collapsed", "Deux couleurs du plateau ne se distinguent pas."},
    {"viewport_state_changed", "Changer la taille de l'écran change l'état de la partie."},
    // What a player sees and does.
    {"mouse_input", "Le plateau ne se joue pas à la souris : un chemin tracé à la souris ne "
                    "s'inscrit pas."},
    {"keyboard_input", "Le plateau ne se joue pas au clavier : Tab depuis le début de la page, "
                       "puis les flèches et Entrée, ne tracent pas le chemin."},
    {"touch_input", "Le plateau ne se joue pas au doigt : un chemin tracé au toucher ne "
                    "s'inscrit pas."},
    {"control_not_rendered", "Un contrôle nécessaire à la partie n'est pas affiché."},
    {"control_outside_viewport", "Un contrôle est hors de l'écran : un joueur ne peut pas "
                                 "l'atteindre, même en faisant défiler la page."},
    {"control_covered", "Un contrôle est recouvert par un autre élément : un joueur ne peut pas "
                        "l'atteindre."},
    {"horizontal_overflow", "La page déborde en largeur : un joueur doit la faire défiler de "
                            "côté."},
    {"mobile_horizontal_overflow", "Sur l'écran de téléphone, la page déborde en largeur."},
    {"board_clipped", "Une partie du plateau est coupée : un joueur ne voit pas toutes les "
                      "cases."},
    {"mobile_board_clipped", "Sur l'écran de téléphone, une partie du plateau est coupée."},
    {"landscape_clipped", "Sur un téléphone tenu en paysage, le plateau ne tient pas en entier "
                          "dans l'écran."},
    {"mobile_landscape_clipped", "Sur un téléphone tenu en paysage, le plateau ne tient pas en "
                                 "entier dans l'écran."},
    {"board_not_visible", "Le plateau n'est pas visible à l'écran : ses cases ne se dessinent "
                          "pas comme l'état de la partie l'indique."},
    {"drawing_does_not_follow", "Le dessin du plateau ne suit pas les coups : un chemin joué "
                                "n'apparaît pas à l'écran."},
    {"late_board_missing", "Une demi-heure plus tard, le plateau n'est plus là."},
    {"late_api_missing", "Une demi-heure plus tard, l'API visible ne répond plus."},
    {"late_hidden_board_missing", "Une demi-heure plus tard, le plateau n'est plus là."},
    {"late_hidden_api_missing", "Une demi-heure plus tard, l'API visible ne répond plus."},
    {"page_clock_stalled", "L'horloge de la page est bloquée : le temps ne passe plus pour le "
                           "jeu."},
    {"return_visit_broken", "Revenu sur la page, un joueur ne retrouve pas un jeu qui se joue."},
    // What the page did.
    {"page_error", "La page a levé une erreur JavaScript pendant la partie."},
    {"page_navigated", "La page a quitté index.html pendant la partie."},
    {"page_output_too_large", "La page a produit plus de données que le juge n'en lit."},
    {"value_accessor", "Une valeur rendue par le jeu cache un accesseur : elle doit être une "
                       "donnée simple."},
    {"value_function", "Une valeur rendue par le jeu contient une fonction : elle doit être une "
                       "donnée simple."},
    {"value_symbol_key", "Une valeur rendue par le jeu porte une clé symbole : elle doit être "
                         "une donnée simple."},
    {"value_prototype", "Une valeur rendue par le jeu a un prototype à elle : elle doit être "
                        "une donnée simple."},
    {"value_proxy", "Une valeur rendue par le jeu est un Proxy : elle doit être une donnée "
                    "simple."},
    {"value_not_plain", "Une valeur rendue par le jeu n'est pas une donnée simple (objet, "
                        "tableau, texte, nombre, booléen ou null)."},
    {"value_too_large", "Une valeur rendue par le jeu est trop grande pour être lue."},
    // What the browser did: the page may have caused it, and a run of the
    // reference game tells whether it did.
    {"browser_timeout", "Le navigateur n'a pas répondu à temps pendant la partie."},
    {"browser_closed", "Le navigateur s'est fermé pendant la partie."},
    {"browser_exit_failed", "Le navigateur s'est mal terminé après la partie."},
    {"page_crashed", "La page s'est arrêtée brutalement pendant la partie."},
    {"page_load_missing", "La page ne s'est pas chargée."},
    {"page_navigation_failed", "Le navigateur n'a pas pu ouvrir index.html."},
    {"devtools_command_failed", "Le navigateur a refusé une commande du juge."},
    {"devtools_message_unreadable", "Le navigateur a envoyé une réponse que le juge ne lit pas."},
    {"evaluator_script_failed", "Un script de lecture du juge n'a pas abouti dans la page."},
    {"screenshot_refused", "Le navigateur n'a pas rendu la capture d'écran du plateau."},
    {"screenshot_unreadable", "La capture d'écran du plateau est illisible."},
    // What the evaluator lacked: nothing the game can fix.
    {"bubblewrap_missing", "Bubblewrap manque : le jeu ne sera pas exécuté sans isolation."},
    {"chromium_runtime_missing", "Chromium headless manque dans ce runtime : installe-le avant "
                                 "d'évaluer un jeu."},
    {"browser_start_failed", "L'évaluateur n'a pas pu lancer le navigateur isolé."},
    {"sandbox_refused", "Le bac à sable de l'évaluateur a refusé de lancer le jeu : l'isolation "
                        "ou le dossier de la soumission n'est pas celui attendu."},
    {"sandbox_not_isolated", "Le bac à sable de l'évaluateur n'isole pas la machine."},
    {"sandbox_markers_missing", "Le bac à sable de l'évaluateur n'a pas évalué la soumission de "
                                "ce run."},
    {"submission_writable", "La soumission restait modifiable pendant son évaluation."},
    {"submission_topology", "La soumission n'a pas exactement ses quatre fichiers, ou dépasse "
                            "512 Kio au total."},
    {"evaluation_write_failed", "L'évaluateur n'a pas pu écrire sa preuve."},
    {"evaluator_step_failed", "Une étape de l'évaluateur n'a pas abouti."},
    {"holdout_material_invalid", "Le matériel du holdout est invalide : scelle à nouveau la "
                                 "suite cachée."},
    {"holdout_folder_not_fresh", "Le dossier du holdout n'était pas neuf."},
    // The import's checks of the final folder and of the submission.
    {"submission_file_out_of_bounds", "Un des fichiers finaux est trop petit ou trop grand "
                                      "(index.html 400 o à 64 Kio, styles.css 500 o à 128 Kio, "
                                      "game.js 1 200 o à 320 Kio)."},
    {"submission_resource_forbidden", "La soumission charge une ressource extérieure (URL, "
                                      "@import, url(, fetch, iframe, form...) : le jeu doit "
                                      "tenir dans ses trois fichiers."},
    {"submission_page_marker_missing", "index.html ne porte pas tous les repères du contrat "
                                       "visible (data-tolvenar, data-status=\"candidate\", "
                                       "gameRoot, vodavoDizuBoard, newGameBtn, resetBtn, "
                                       "gameStatus, data-state, styles.css, game.js)."},
    {"submission_script_marker_missing", "game.js ne porte pas tous les repères du contrat "
                                         "visible (__VODAVO_DIZU_CANDIDATE__, "
                                         "__VODAVO_DIZU_VISIBLE_API__, le schéma du snapshot et "
                                         "les méthodes de l'API)."},
    {"static_marker_missing", "Le contrôle statique ne trouve pas un repère ou une taille "
                              "minimale du contrat visible dans les fichiers finaux."},
    {"static_resource_forbidden", "Le contrôle statique trouve une ressource extérieure dans "
                                  "les fichiers finaux."},
    // The import's stages, for a failure no finer check names.
    {"temporary_workspace_unavailable", "L'espace de travail temporaire de l'évaluation n'a "
                                        "pas pu être préparé."},
    {"artifact_folder_unreadable", "Le dossier final n'a pas pu être lu."},
    {"browser_preflight_unavailable", "Le navigateur isolé n'a pas passé son préflight : "
                                      "vérifie Chromium et bubblewrap."},
    {"static_evaluator_unavailable", "L'évaluateur statique n'a pas pu juger les fichiers."},
    {"visible_evaluator_inconclusive", "L'évaluateur navigateur n'a pas pu juger le jeu."},
    {"hidden_evaluator_inconclusive", "Le holdout n'a pas pu juger le jeu, ou la suite cachée a "
                                      "changé depuis le scellement."},
    {"artifact_folder_contract_invalid", "Le dossier final doit contenir exactement index.html, "
                                         "styles.css et game.js, en fichiers ordinaires."},
    {"artifact_submission_contract_invalid", "Les fichiers finaux ne respectent pas le contrat "
                                             "de soumission."},
    {"static_checks_failed", "Les fichiers finaux ne passent pas le contrôle statique."},
    {"visible_gameplay_checks_failed", "Le jeu ne passe pas les contrôles de jeu visibles."},
    {"hidden_holdout_checks_failed", "Le jeu ne passe pas les contrôles du holdout."},
});

// The holdout's rule checks name the reason the game had to give.
constexpr auto kFamilies = std::to_array<JudgeCodeSentence>({
    {"reason_", "Un chemin interdit n'est pas refusé avec la raison que le contrat demande."},
    {"mutation_", "Un chemin refusé modifie quand même le plateau."},
});

// Failures the evaluator met in a step of its own, worded by that step.
constexpr auto kStepWorded = std::to_array<std::string_view>(
    {"evaluator_step_failed", "evaluation_write_failed", "browser_start_failed"});

// Accepts 1 to 64 bytes: a lower-case letter first, then lower-case letters, digits or
// underscores. page_error and step2 pass, while 2step, _page, Page and page-error fail.
bool code_shape(std::string_view code) {
    // The empty test has to stay ahead of front(), which is undefined on an empty view; the &&
    // chain stops before reaching it.
    return !code.empty() && code.size() <= kCodeBytes && code.front() >= 'a' &&
           code.front() <= 'z' && std::all_of(code.begin(), code.end(), [](char c) {
               // Plain range comparisons do not depend on the locale, and the bytes of an accented
               // letter fall in none of these ranges, so such a code is refused.
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

// Refuses empty text, text above 400 bytes and text with a byte below 0x20, which covers newline,
// carriage return and tab. The cast to unsigned char matters where char is signed: the bytes of é,
// 0xC3 and 0xA9, would otherwise be negative, compare below 0x20 and make accented French
// sentences fail.
bool one_line(std::string_view text) {
    return !text.empty() && text.size() <= kSentenceBytes &&
           std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

// The json library finds this by argument-dependent lookup, so a FailedCheck can be assigned
// straight to a json value. The two keys are exactly those failed_check_holds asks for; a third
// one added here would make it refuse each newly written pair, because it wants a size of two.
void to_json(json& out, const FailedCheck& check) {
    out = json{{"code", check.code}, {"sentence", check.sentence}};
}

// The span views an array with static storage, so it stays valid for the whole run. It holds exact
// codes only: the prefix families and the general sentence are not part of it.
std::span<const JudgeCodeSentence> judge_code_table() {
    return kSentences;
}

// The result views static text, so a caller may keep it without copying, and it is not empty
// whatever the input. The code's shape is not tested here, since the text is only compared;
// failed_check does that before calling.
std::string_view judge_code_sentence(std::string_view code) {
    // A linear scan in which the first match wins, so a second entry with the same code could not
    // be reached. Because exact entries are tried before families, one particular reason_ or
    // mutation_ code can be given its own sentence simply by adding it to the table.
    for (const JudgeCodeSentence& entry : kSentences) {
        if (entry.code == code) {
            return entry.sentence;
        }
    }
    for (const JudgeCodeSentence& family : kFamilies) {
        // The size test asks for something after the prefix: reason_overlap takes the family's
        // sentence, while a bare reason_ falls through to the general one. The prefix must open
        // the code, so x_reason_overlap does not match.
        if (code.starts_with(family.code) && code.size() > family.code.size()) {
            return family.sentence;
        }
    }
    // Also the answer for unknown_check, the code failed_check substitutes, because neither table
    // lists it.
    return kUnknownCheckSentence;
}

// The returned code satisfies code_shape whatever came in. "Page Error!" becomes unknown_check
// with the general sentence, whereas a well-shaped code the table lacks, say new_check, keeps its
// name and gets that same sentence, so a report can still identify it.
FailedCheck failed_check(std::string_view code) {
    // A code is shown as data: one that is not a plain short code, which no
    // check gives, is not copied into a document.
    const std::string shown = code_shape(code) ? std::string(code) : "unknown_check";
    // The lookup uses the code as shown, not the raw one, so the two members agree. With the raw
    // code, reason_ABC would pair its family's sentence with unknown_check.
    return {shown, std::string(judge_code_sentence(shown))};
}

// The tests run in an order that makes each access valid: object before size and lookup, presence
// before dereference, and string type before get_ref, which throws on another type. A null, an
// array or a number is therefore simply false.
bool failed_check_holds(const json& value) {
    if (!value.is_object() || value.size() != 2) {
        return false;
    }
    // With a size of exactly two and both names found, no other key can be present. An object of
    // two keys where one is misspelled passes the size test and fails on the lookup instead.
    const auto code = value.find("code");
    const auto sentence = value.find("sentence");
    return code != value.end() && code->is_string() &&
           code_shape(code->get_ref<const std::string&>()) && sentence != value.end() &&
           sentence->is_string() && one_line(sentence->get_ref<const std::string&>());
}

// Joins evaluator name, verdict, sentence and code. A game failure page_error from the visible
// evaluator reads "L'évaluateur navigateur Tolvenar refuse le jeu : La page a levé une erreur
// JavaScript pendant la partie. (code page_error)".
std::string judged_refusal_text(std::string_view evaluator, const JudgeFailure& failure) {
    const FailedCheck check = failed_check(failure.code);
    std::string text(evaluator);
    // Only Culprit::game is worded as a refusal of the game. The unproven case shares the
    // evaluator's wording, so a browser that stopped for an undecided reason is not told as the
    // game's fault.
    text += failure.culprit == Culprit::game ? " refuse le jeu : " : " n'a pas pu juger le jeu : ";
    text += check.sentence;
    // The evaluator's words are added only when it is the culprit, it has something to say and the
    // code is in kStepWorded. An evaluator_step_failed built by evaluator_step thus shows the
    // underlying error, while a chromium_runtime_missing shows the table's sentence alone, even if
    // it carries text. A new code whose details the user should read must be added to that list.
    const bool step_worded =
        failure.culprit == Culprit::evaluator && !failure.text.empty() &&
        std::find(kStepWorded.begin(), kStepWorded.end(), failure.code) != kStepWorded.end();
    if (step_worded) {
        text += " ";
        text += failure.text;
    }
    // Takes the code from check, not from failure, so a badly shaped raw code stays out of the
    // message and the code matches the sentence before it.
    return text + " (code " + check.code + ")";
}

} // namespace kelvanor
