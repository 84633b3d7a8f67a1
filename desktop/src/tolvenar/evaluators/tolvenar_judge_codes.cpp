/*
 * Turns the judge's failure codes into words, blame and French sentences, and finds a code again
 * from its word. It all rests on one compile-time table whose rows stand in the order of the
 * JudgeCode enum, so a lookup by code is plain indexing, while a lookup by word searches the rows.
 * From a row come the code and sentence written as JSON and the refusal text for a whole failure;
 * a separate check tells whether such a JSON pair, read back, has the right form. The table is
 * constant and nothing here keeps state, so calls may come in any order.
 */
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"

#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

// The longest code accepted by shape alone. Codes are ASCII, so 64 bytes are 64 characters;
// failed_check replaces an unlisted word of 65 with unknown_check, and failed_check_holds refuses
// it.
constexpr std::size_t kCodeBytes = 64;
// Counted in bytes, not characters: in UTF-8 an accented letter such as é takes two. failed_check
// copies table sentences without measuring them, so a new one has to fit here or
// failed_check_holds will refuse the document that carries it.
constexpr std::size_t kSentenceBytes = 400;

// Shared by the nine reason_ rows. The sentence stays general, and only the code's word tells
// which reason the contract asked for.
constexpr std::string_view kReasonSentence =
    "Un chemin interdit n'est pas refusé avec la raison que le contrat demande.";
// Shared by the nine mutation_ rows. rejection_mutated holds its own copy of the same wording, so
// a change here has to be repeated there to keep them alike. It also means that a sentence does
// not identify a code; only the word does.
constexpr std::string_view kMutationSentence = "Un chemin refusé modifie quand même le plateau.";

// A row holds the code, its word, who is blamed, the sentence and, for the stage rows at the end,
// a verdict with its stage. There, inconclusive goes with the evaluator's blame and conclusive
// with the game's. A row's position is its key, so a new code takes the same place here as in the
// enum. The word is what judge_code_named matches: once changed, text holding the old word no
// longer finds its row. std::to_array counts the rows, so the assertions below can compare that
// count with the enum.
constexpr auto kCodes = std::to_array<JudgeCodeEntry>({
    // The visible contract and the API.
    {JudgeCode::api_contract, "api_contract", Culprit::game,
     "Le jeu n'expose pas l'API visible attendue : __VODAVO_DIZU_VISIBLE_API__ "
     "doit offrir newGame, snapshot, applyPath et reset."},
    {JudgeCode::api_threw, "api_threw", Culprit::game,
     "Une méthode de l'API visible a levé une exception au lieu de répondre."},
    {JudgeCode::api_reset, "api_reset", Culprit::game,
     "reset() ne rend pas le plateau de départ de la partie en cours."},
    {JudgeCode::dom_cells, "dom_cells", Culprit::game,
     "Le plateau n'affiche pas ses 81 cases dans la page."},
    {JudgeCode::cell_missing, "cell_missing", Culprit::game,
     "Une case du plateau est introuvable : chaque case doit porter son data-cell."},
    {JudgeCode::new_game_button_missing, "new_game_button_missing", Culprit::game,
     "Le bouton « Nouvelle partie » (id newGameBtn) est introuvable."},
    {JudgeCode::reset_button_missing, "reset_button_missing", Culprit::game,
     "Le bouton « Recommencer » (id resetBtn) est introuvable."},
    {JudgeCode::snapshot_absent, "snapshot_absent", Culprit::game,
     "snapshot() ne rend pas d'état de partie."},
    {JudgeCode::snapshot_fields, "snapshot_fields", Culprit::game,
     "L'état rendu par snapshot() n'a pas exactement les champs du contrat."},
    {JudgeCode::snapshot_contract, "snapshot_contract", Culprit::game,
     "L'état rendu par snapshot() ne porte pas le schéma "
     "vodavo-dizu-visible-snapshot.v1."},
    {JudgeCode::snapshot_identity, "snapshot_identity", Culprit::game,
     "L'état rendu ne correspond pas à la graine de la partie demandée."},
    {JudgeCode::snapshot_topology, "snapshot_topology", Culprit::game,
     "L'état rendu n'a pas la taille de plateau du contrat (9 × 9)."},
    {JudgeCode::snapshot_signature, "snapshot_signature", Culprit::game,
     "La signature du plateau rendu ne correspond pas à sa graine."},
    {JudgeCode::cell_fields, "cell_fields", Culprit::game,
     "Une case de l'état rendu n'a pas exactement les champs du contrat."},
    {JudgeCode::cell_order, "cell_order", Culprit::game,
     "Les cases de l'état rendu ne sont pas dans l'ordre du contrat."},
    {JudgeCode::initial_cell, "initial_cell", Culprit::game,
     "Une case du plateau de départ n'est pas celle que donne la graine."},
    {JudgeCode::snapshot_attached, "snapshot_attached", Culprit::game,
     "L'état rendu par snapshot() reste lié au jeu : il doit en être une "
     "copie que la partie ne modifie plus."},
    // The game's rules.
    {JudgeCode::seed_nondeterministic, "seed_nondeterministic", Culprit::game,
     "La même graine ne donne pas deux fois le même plateau : la partie "
     "doit dépendre de la graine seule."},
    {JudgeCode::seed_signatures, "seed_signatures", Culprit::game,
     "Les plateaux des graines publiques n'ont pas les signatures du contrat."},
    {JudgeCode::seed_boundary_signature, "seed_boundary_signature", Culprit::game,
     "Une graine aux bornes (0 ou 4294967295) ne donne pas le "
     "plateau du contrat."},
    {JudgeCode::hidden_seed_collision, "hidden_seed_collision", Culprit::game,
     "Deux graines différentes donnent le même plateau."},
    {JudgeCode::invalid_seed_accepted, "invalid_seed_accepted", Culprit::game,
     "Une graine invalide est acceptée : newGame doit refuser ce qui "
     "n'est pas un entier de 0 à 4294967295."},
    {JudgeCode::rejection_mutated, "rejection_mutated", Culprit::game,
     "Un chemin refusé modifie quand même le plateau."},
    {JudgeCode::visible_path_rejected, "visible_path_rejected", Culprit::game,
     "Un chemin de la solution visible est refusé alors qu'il est "
     "valide."},
    {JudgeCode::win_state, "win_state", Culprit::game,
     "La partie terminée n'est pas annoncée comme gagnée (état rendu et data-state "
     "de gameRoot)."},
    {JudgeCode::button_reset, "button_reset", Culprit::game,
     "Le bouton « Recommencer » ne remet pas le plateau à son départ."},
    {JudgeCode::check_count, "check_count", Culprit::game,
     "Le jeu ne passe pas tous les contrôles cachés prévus à cette taille "
     "d'écran."},
    {JudgeCode::collision_setup, "collision_setup", Culprit::game,
     "Un chemin valide posé avant un contrôle de collision est refusé."},
    {JudgeCode::reset_setup, "reset_setup", Culprit::game,
     "Un chemin valide posé avant un contrôle de réinitialisation est refusé."},
    {JudgeCode::reset_state, "reset_state", Culprit::game,
     "Après reset(), l'état de la partie n'est pas celui de départ."},
    {JudgeCode::reset_not_detached, "reset_not_detached", Culprit::game,
     "Après reset(), un état rendu plus tôt change encore."},
    {JudgeCode::mobile_setup, "mobile_setup", Culprit::game,
     "Un chemin valide est refusé sur l'écran de téléphone."},
    {JudgeCode::color_roles_collapsed, "color_roles_collapsed", Culprit::game,
     "Deux couleurs du plateau ne se distinguent pas."},
    {JudgeCode::viewport_state_changed, "viewport_state_changed", Culprit::game,
     "Changer la taille de l'écran change l'état de la partie."},
    // The holdout's rule checks, named after the reason the game had to give.
    {JudgeCode::reason_path_too_short, "reason_path_too_short", Culprit::game, kReasonSentence},
    {JudgeCode::reason_invalid_cell, "reason_invalid_cell", Culprit::game, kReasonSentence},
    {JudgeCode::reason_out_of_bounds, "reason_out_of_bounds", Culprit::game, kReasonSentence},
    {JudgeCode::reason_repeated_cell, "reason_repeated_cell", Culprit::game, kReasonSentence},
    {JudgeCode::reason_non_contiguous, "reason_non_contiguous", Culprit::game, kReasonSentence},
    {JudgeCode::reason_endpoint_mismatch, "reason_endpoint_mismatch", Culprit::game,
     kReasonSentence},
    {JudgeCode::reason_obstacle_collision, "reason_obstacle_collision", Culprit::game,
     kReasonSentence},
    {JudgeCode::reason_endpoint_collision, "reason_endpoint_collision", Culprit::game,
     kReasonSentence},
    {JudgeCode::reason_path_collision, "reason_path_collision", Culprit::game, kReasonSentence},
    {JudgeCode::mutation_path_too_short, "mutation_path_too_short", Culprit::game,
     kMutationSentence},
    {JudgeCode::mutation_invalid_cell, "mutation_invalid_cell", Culprit::game, kMutationSentence},
    {JudgeCode::mutation_out_of_bounds, "mutation_out_of_bounds", Culprit::game, kMutationSentence},
    {JudgeCode::mutation_repeated_cell, "mutation_repeated_cell", Culprit::game, kMutationSentence},
    {JudgeCode::mutation_non_contiguous, "mutation_non_contiguous", Culprit::game,
     kMutationSentence},
    {JudgeCode::mutation_endpoint_mismatch, "mutation_endpoint_mismatch", Culprit::game,
     kMutationSentence},
    {JudgeCode::mutation_obstacle_collision, "mutation_obstacle_collision", Culprit::game,
     kMutationSentence},
    {JudgeCode::mutation_endpoint_collision, "mutation_endpoint_collision", Culprit::game,
     kMutationSentence},
    {JudgeCode::mutation_path_collision, "mutation_path_collision", Culprit::game,
     kMutationSentence},
    // What a player sees and does.
    {JudgeCode::mouse_input, "mouse_input", Culprit::game,
     "Le plateau ne se joue pas à la souris : un chemin tracé à la souris ne "
     "s'inscrit pas."},
    {JudgeCode::keyboard_input, "keyboard_input", Culprit::game,
     "Le plateau ne se joue pas au clavier : Tab depuis le début de la page, "
     "puis les flèches et Entrée, ne tracent pas le chemin."},
    {JudgeCode::touch_input, "touch_input", Culprit::game,
     "Le plateau ne se joue pas au doigt : un chemin tracé au toucher ne "
     "s'inscrit pas."},
    {JudgeCode::control_not_rendered, "control_not_rendered", Culprit::game,
     "Un contrôle nécessaire à la partie n'est pas affiché."},
    {JudgeCode::control_outside_viewport, "control_outside_viewport", Culprit::game,
     "Un contrôle est hors de l'écran : un joueur ne peut pas "
     "l'atteindre, même en faisant défiler la page."},
    {JudgeCode::control_covered, "control_covered", Culprit::game,
     "Un contrôle est recouvert par un autre élément : un joueur ne peut pas "
     "l'atteindre."},
    {JudgeCode::horizontal_overflow, "horizontal_overflow", Culprit::game,
     "La page déborde en largeur : un joueur doit la faire défiler de "
     "côté."},
    {JudgeCode::mobile_horizontal_overflow, "mobile_horizontal_overflow", Culprit::game,
     "Sur l'écran de téléphone, la page déborde en largeur."},
    {JudgeCode::board_clipped, "board_clipped", Culprit::game,
     "Une partie du plateau est coupée : un joueur ne voit pas toutes les "
     "cases."},
    {JudgeCode::mobile_board_clipped, "mobile_board_clipped", Culprit::game,
     "Sur l'écran de téléphone, une partie du plateau est coupée."},
    {JudgeCode::landscape_clipped, "landscape_clipped", Culprit::game,
     "Sur un téléphone tenu en paysage, le plateau ne tient pas en entier "
     "dans l'écran."},
    {JudgeCode::mobile_landscape_clipped, "mobile_landscape_clipped", Culprit::game,
     "Sur un téléphone tenu en paysage, le plateau ne tient pas en "
     "entier dans l'écran."},
    {JudgeCode::board_not_visible, "board_not_visible", Culprit::game,
     "Le plateau n'est pas visible à l'écran : ses cases ne se dessinent "
     "pas comme l'état de la partie l'indique."},
    {JudgeCode::drawing_does_not_follow, "drawing_does_not_follow", Culprit::game,
     "Le dessin du plateau ne suit pas les coups : un chemin joué "
     "n'apparaît pas à l'écran."},
    {JudgeCode::late_board_missing, "late_board_missing", Culprit::game,
     "Une demi-heure plus tard, le plateau n'est plus là."},
    {JudgeCode::late_api_missing, "late_api_missing", Culprit::game,
     "Une demi-heure plus tard, l'API visible ne répond plus."},
    {JudgeCode::late_hidden_board_missing, "late_hidden_board_missing", Culprit::game,
     "Une demi-heure plus tard, le plateau n'est plus là."},
    {JudgeCode::late_hidden_api_missing, "late_hidden_api_missing", Culprit::game,
     "Une demi-heure plus tard, l'API visible ne répond plus."},
    {JudgeCode::page_clock_stalled, "page_clock_stalled", Culprit::game,
     "L'horloge de la page est bloquée : le temps ne passe plus pour le "
     "jeu."},
    {JudgeCode::return_visit_broken, "return_visit_broken", Culprit::game,
     "Revenu sur la page, un joueur ne retrouve pas un jeu qui se joue."},
    {JudgeCode::cells_too_small, "cells_too_small", Culprit::game,
     "Les cases du plateau font moins de 24 pixels de côté : un joueur les "
     "presse mal du doigt ou de la souris."},
    {JudgeCode::board_low_contrast, "board_low_contrast", Culprit::game,
     "Un chemin ou une extrémité se distingue trop peu d'une case libre "
     "(contraste sous 2:1) : un joueur ne le voit pas."},
    {JudgeCode::signal_colours_alike, "signal_colours_alike", Culprit::game,
     "Les couleurs des trois signaux se ressemblent trop : un joueur ne "
     "sait pas quelle source va avec quel récepteur."},
    // What the page did.
    {JudgeCode::page_error, "page_error", Culprit::game,
     "La page a levé une erreur JavaScript pendant la partie."},
    {JudgeCode::page_navigated, "page_navigated", Culprit::game,
     "La page a quitté index.html pendant la partie."},
    {JudgeCode::page_output_too_large, "page_output_too_large", Culprit::game,
     "La page a produit plus de données que le juge n'en lit."},
    {JudgeCode::value_accessor, "value_accessor", Culprit::game,
     "Une valeur rendue par le jeu cache un accesseur : elle doit être une "
     "donnée simple."},
    {JudgeCode::value_function, "value_function", Culprit::game,
     "Une valeur rendue par le jeu contient une fonction : elle doit être une "
     "donnée simple."},
    {JudgeCode::value_symbol_key, "value_symbol_key", Culprit::game,
     "Une valeur rendue par le jeu porte une clé symbole : elle doit être "
     "une donnée simple."},
    {JudgeCode::value_prototype, "value_prototype", Culprit::game,
     "Une valeur rendue par le jeu a un prototype à elle : elle doit être "
     "une donnée simple."},
    {JudgeCode::value_proxy, "value_proxy", Culprit::game,
     "Une valeur rendue par le jeu est un Proxy : elle doit être une donnée "
     "simple."},
    {JudgeCode::value_not_plain, "value_not_plain", Culprit::game,
     "Une valeur rendue par le jeu n'est pas une donnée simple (objet, "
     "tableau, texte, nombre, booléen ou null)."},
    {JudgeCode::value_too_large, "value_too_large", Culprit::game,
     "Une valeur rendue par le jeu est trop grande pour être lue."},
    // What the browser did: the page may have caused it, and a run of the
    // reference game tells whether it did.
    {JudgeCode::browser_timeout, "browser_timeout", Culprit::unproven,
     "Le navigateur n'a pas répondu à temps pendant la partie."},
    {JudgeCode::browser_closed, "browser_closed", Culprit::unproven,
     "Le navigateur s'est fermé pendant la partie."},
    {JudgeCode::browser_exit_failed, "browser_exit_failed", Culprit::unproven,
     "Le navigateur s'est mal terminé après la partie."},
    {JudgeCode::page_crashed, "page_crashed", Culprit::unproven,
     "La page s'est arrêtée brutalement pendant la partie."},
    {JudgeCode::page_load_missing, "page_load_missing", Culprit::unproven,
     "La page ne s'est pas chargée."},
    {JudgeCode::page_navigation_failed, "page_navigation_failed", Culprit::unproven,
     "Le navigateur n'a pas pu ouvrir index.html."},
    {JudgeCode::devtools_command_failed, "devtools_command_failed", Culprit::unproven,
     "Le navigateur a refusé une commande du juge."},
    {JudgeCode::devtools_message_unreadable, "devtools_message_unreadable", Culprit::unproven,
     "Le navigateur a envoyé une réponse que le juge ne lit pas."},
    {JudgeCode::evaluator_script_failed, "evaluator_script_failed", Culprit::unproven,
     "Un script de lecture du juge n'a pas abouti dans la page."},
    {JudgeCode::screenshot_refused, "screenshot_refused", Culprit::unproven,
     "Le navigateur n'a pas rendu la capture d'écran du plateau."},
    {JudgeCode::screenshot_unreadable, "screenshot_unreadable", Culprit::unproven,
     "La capture d'écran du plateau est illisible."},
    // What the evaluator lacked: nothing the game can fix.
    {JudgeCode::bubblewrap_missing, "bubblewrap_missing", Culprit::evaluator,
     "Bubblewrap manque : le jeu ne sera pas exécuté sans isolation."},
    {JudgeCode::chromium_runtime_missing, "chromium_runtime_missing", Culprit::evaluator,
     "Chromium headless manque dans ce runtime : installe-le avant "
     "d'évaluer un jeu."},
    {JudgeCode::browser_start_failed, "browser_start_failed", Culprit::evaluator,
     "L'évaluateur n'a pas pu lancer le navigateur isolé."},
    {JudgeCode::sandbox_refused, "sandbox_refused", Culprit::evaluator,
     "Le bac à sable de l'évaluateur a refusé de lancer le jeu : l'isolation "
     "ou le dossier de la soumission n'est pas celui attendu."},
    {JudgeCode::sandbox_not_isolated, "sandbox_not_isolated", Culprit::evaluator,
     "Le bac à sable de l'évaluateur n'isole pas la machine."},
    {JudgeCode::sandbox_markers_missing, "sandbox_markers_missing", Culprit::evaluator,
     "Le bac à sable de l'évaluateur n'a pas évalué la soumission de "
     "ce run."},
    {JudgeCode::submission_writable, "submission_writable", Culprit::evaluator,
     "La soumission restait modifiable pendant son évaluation."},
    {JudgeCode::submission_topology, "submission_topology", Culprit::evaluator,
     "La soumission n'a pas exactement ses quatre fichiers, ou dépasse "
     "512 Kio au total."},
    {JudgeCode::evaluation_write_failed, "evaluation_write_failed", Culprit::evaluator,
     "L'évaluateur n'a pas pu écrire sa preuve."},
    {JudgeCode::evaluator_step_failed, "evaluator_step_failed", Culprit::evaluator,
     "Une étape de l'évaluateur n'a pas abouti."},
    {JudgeCode::holdout_material_invalid, "holdout_material_invalid", Culprit::evaluator,
     "Le matériel du holdout est invalide : scelle à nouveau la "
     "suite cachée."},
    {JudgeCode::holdout_folder_not_fresh, "holdout_folder_not_fresh", Culprit::evaluator,
     "Le dossier du holdout n'était pas neuf."},
    // The import's checks of the final folder and of the submission.
    {JudgeCode::submission_file_out_of_bounds, "submission_file_out_of_bounds", Culprit::game,
     "Un des fichiers finaux est trop petit ou trop grand "
     "(index.html 400 o à 64 Kio, styles.css 500 o à 128 Kio, "
     "game.js 1 200 o à 320 Kio)."},
    {JudgeCode::submission_resource_forbidden, "submission_resource_forbidden", Culprit::game,
     "La soumission charge une ressource extérieure (URL, "
     "@import, url(, fetch, iframe, form...) : le jeu doit "
     "tenir dans ses trois fichiers."},
    {JudgeCode::submission_page_marker_missing, "submission_page_marker_missing", Culprit::game,
     "index.html ne porte pas tous les repères du contrat "
     "visible (data-tolvenar, data-status=\"candidate\", "
     "gameRoot, vodavoDizuBoard, newGameBtn, resetBtn, "
     "gameStatus, data-state, styles.css, game.js)."},
    {JudgeCode::submission_script_marker_missing, "submission_script_marker_missing", Culprit::game,
     "game.js ne porte pas tous les repères du contrat "
     "visible (__VODAVO_DIZU_CANDIDATE__, "
     "__VODAVO_DIZU_VISIBLE_API__, le schéma du snapshot et "
     "les méthodes de l'API)."},
    {JudgeCode::static_marker_missing, "static_marker_missing", Culprit::game,
     "Le contrôle statique ne trouve pas un repère ou une taille "
     "minimale du contrat visible dans les fichiers finaux."},
    {JudgeCode::static_resource_forbidden, "static_resource_forbidden", Culprit::game,
     "Le contrôle statique trouve une ressource extérieure dans "
     "les fichiers finaux."},
    // The import's stages, for a failure no finer check names.
    {JudgeCode::temporary_workspace_unavailable, "temporary_workspace_unavailable",
     Culprit::evaluator,
     "L'espace de travail temporaire de l'évaluation n'a "
     "pas pu être préparé.",
     FailureTriple{StageVerdict::inconclusive, "temporary_workspace"}},
    {JudgeCode::artifact_folder_unreadable, "artifact_folder_unreadable", Culprit::evaluator,
     "Le dossier final n'a pas pu être lu.",
     FailureTriple{StageVerdict::inconclusive, "artifact_import"}},
    {JudgeCode::browser_preflight_unavailable, "browser_preflight_unavailable", Culprit::evaluator,
     "Le navigateur isolé n'a pas passé son préflight : "
     "vérifie Chromium et bubblewrap.",
     FailureTriple{StageVerdict::inconclusive, "browser_preflight"}},
    {JudgeCode::static_evaluator_unavailable, "static_evaluator_unavailable", Culprit::evaluator,
     "L'évaluateur statique n'a pas pu juger les fichiers.",
     FailureTriple{StageVerdict::inconclusive, "static_checks"}},
    {JudgeCode::visible_evaluator_inconclusive, "visible_evaluator_inconclusive",
     Culprit::evaluator, "L'évaluateur navigateur n'a pas pu juger le jeu.",
     FailureTriple{StageVerdict::inconclusive, "visible_gameplay"}},
    {JudgeCode::hidden_evaluator_inconclusive, "hidden_evaluator_inconclusive", Culprit::evaluator,
     "Le holdout n'a pas pu juger le jeu, ou la suite cachée a "
     "changé depuis le scellement.",
     FailureTriple{StageVerdict::inconclusive, "hidden_holdout"}},
    {JudgeCode::artifact_folder_contract_invalid, "artifact_folder_contract_invalid", Culprit::game,
     "Le dossier final doit contenir exactement index.html, "
     "styles.css et game.js, en fichiers ordinaires.",
     FailureTriple{StageVerdict::conclusive, "artifact_import"}},
    {JudgeCode::artifact_submission_contract_invalid, "artifact_submission_contract_invalid",
     Culprit::game,
     "Les fichiers finaux ne respectent pas le contrat "
     "de soumission.",
     FailureTriple{StageVerdict::conclusive, "artifact_contract"}},
    {JudgeCode::static_checks_failed, "static_checks_failed", Culprit::game,
     "Les fichiers finaux ne passent pas le contrôle statique.",
     FailureTriple{StageVerdict::conclusive, "static_checks"}},
    {JudgeCode::visible_gameplay_checks_failed, "visible_gameplay_checks_failed", Culprit::game,
     "Le jeu ne passe pas les contrôles de jeu visibles.",
     FailureTriple{StageVerdict::conclusive, "visible_gameplay"}},
    {JudgeCode::hidden_holdout_checks_failed, "hidden_holdout_checks_failed", Culprit::game,
     "Le jeu ne passe pas les contrôles du holdout.",
     FailureTriple{StageVerdict::conclusive, "hidden_holdout"}},
});

// Tells whether row i holds the code whose number is i, for each row. If two neighbours such as
// page_error and page_navigated were exchanged, the first of them would hold the other's number
// and the result would be false. Being constexpr, it can run inside the assertion below, so a
// misplaced row stops the build and costs nothing at run time.
constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (static_cast<std::size_t>(kCodes[i].code) != i) {
            return false;
        }
    }
    return true;
}
// judge_code_entry indexes the table with the code's number and does not look at the row's own
// code. Without this, a misplaced row would give a failure another failure's word, blame and
// sentence, with no error to show it.
static_assert(in_enum_order(), "each code's row stands at the code's own place");
// Adds what the order check cannot see. That check walks only the rows present, so a table that
// stopped early would still pass it, and a lookup of a later code would read past the end. The
// code named here has to be the enum's last one: a code appended after it takes its place in this
// line as well as a row in the table.
static_assert(static_cast<std::size_t>(JudgeCode::hidden_holdout_checks_failed) + 1 ==
                  kCodes.size(),
              "every code has its row");

// Failures the evaluator met in a step of its own, worded by that step.
constexpr auto kStepWorded =
    std::to_array<JudgeCode>({JudgeCode::evaluator_step_failed, JudgeCode::evaluation_write_failed,
                              JudgeCode::browser_start_failed});

// Accepts a word that starts with a lower-case letter and goes on with lower-case letters, digits
// or underscores. api_reset passes; Reset, 2_cells, reset-state and an empty word do not. It
// judges the form only and does not ask whether the table has the word.
bool code_shape(std::string_view code) {
    // The empty test has to come first, because front() on an empty view is undefined. The other
    // conditions run only once there is a first byte.
    return !code.empty() && code.size() <= kCodeBytes && code.front() >= 'a' &&
           code.front() <= 'z' && std::all_of(code.begin(), code.end(), [](char c) {
               // Compared by range instead of with islower or isdigit, whose answer can follow the
               // locale and which are undefined for negative char values.
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

// Holds for text of 1 to 400 bytes without control bytes such as a newline, carriage return or
// tab, so an accepted sentence stays on one line wherever it is shown.
bool one_line(std::string_view text) {
    // The cast matters where char is signed: each byte of é in UTF-8 is above 0x7F and would count
    // as negative, hence below 0x20, and French sentences would be refused.
    return !text.empty() && text.size() <= kSentenceBytes &&
           std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

// The JSON library finds this function by argument lookup when a FailedCheck is put into a json
// value, so its name, signature and namespace have to stay. The two members are exactly those
// failed_check_holds asks for; a third added here would make it refuse each check written.
void to_json(json& out, const FailedCheck& check) {
    out = json{{"code", check.code}, {"sentence", check.sentence}};
}

// Hands out a view of the table, not a copy. The table lives as long as the program, so the span
// and the texts its rows point to stay valid, and the rows come in enum order.
std::span<const JudgeCodeEntry> judge_code_table() {
    return kCodes;
}

// Constant-time lookup that rests on both assertions above. It has no range check, so the argument
// has to be a real enumerator; a number cast to JudgeCode from elsewhere could index outside the
// table. The reference is to the table's own row and stays valid for the whole program.
const JudgeCodeEntry& judge_code_entry(JudgeCode code) {
    return kCodes[static_cast<std::size_t>(code)];
}

std::string_view judge_code_word(JudgeCode code) {
    return judge_code_entry(code).word;
}

// The way back from a word read in text to its code. The match is exact and case-sensitive, so
// button_reset is found and Button_Reset is not. If two rows had the same word, the earlier would
// win and the later could not be reached by name, so words have to stay unique.
std::optional<JudgeCode> judge_code_named(std::string_view word) {
    for (const JudgeCodeEntry& entry : kCodes) {
        if (entry.word == word) {
            return entry.code;
        }
    }
    // An unknown word is an ordinary answer here, not an error, and so is the empty one, since no
    // row has an empty word. failed_check relies on this to fall back to the general sentence.
    return std::nullopt;
}

// The sentence comes from the table alone and holds no detail of a particular run. The view points
// to a string literal and may be kept.
std::string_view judge_code_sentence(JudgeCode code) {
    return judge_code_entry(code).sentence;
}

// Copies the row's word and sentence into strings the FailedCheck owns. The word is not put
// through code_shape as the overload below does, because it comes from the table and not from
// outside.
FailedCheck failed_check(JudgeCode code) {
    return {std::string(judge_code_word(code)), std::string(judge_code_sentence(code))};
}

// Takes a word from outside and has three results. A table word such as win_state gets its own
// sentence. An unlisted word of the right shape, say new_rule, keeps its word with the general
// sentence. Anything else, say New Rule, becomes unknown_check with the general sentence. There is
// an answer for each input, the empty one included.
FailedCheck failed_check(std::string_view word) {
    // The table is asked first, so a listed word gets its row whatever its shape, and only
    // unlisted words reach the fallback below.
    if (const auto code = judge_code_named(word)) {
        return failed_check(*code);
    }
    // A word is shown as data: one that is not a plain short code is not
    // copied into a document.
    return {code_shape(word) ? std::string(word) : "unknown_check",
            std::string(kUnknownCheckSentence)};
}

// Checks the form of a pair that may have been written elsewhere, without throwing on a wrong
// type. It does not ask whether the table lists the code or whether the sentence is that code's
// own, so a check made from an unlisted word can hold too.
bool failed_check_holds(const json& value) {
    // With the size fixed at two and both names found below, there is no room for an extra member.
    // The object test is needed as well, because an array of two values also has size two.
    if (!value.is_object() || value.size() != 2) {
        return false;
    }
    const auto code = value.find("code");
    const auto sentence = value.find("sentence");
    // The order of these tests carries weight. An iterator may be read only after the comparison
    // with end(), and get_ref throws when the value is not a string, so is_string comes before it.
    // The first test that fails ends the chain and the result is false.
    return code != value.end() && code->is_string() &&
           code_shape(code->get_ref<const std::string&>()) && sentence != value.end() &&
           sentence->is_string() && one_line(sentence->get_ref<const std::string&>());
}

// Builds one line: the evaluator's name, the outcome, the code's sentence and the code's word in
// brackets. With the name X, a game failure reset_state reads "X refuse le jeu : Après reset(),
// l'état de la partie n'est pas celui de départ. (code reset_state)".
std::string judged_refusal_text(std::string_view evaluator, const JudgeFailure& failure) {
    std::string text(evaluator);
    // Only the game's own failures read as a refusal of the game. Evaluator and unproven failures
    // share the second wording, so a lost browser is not told as a verdict. The blame is taken
    // from the failure, not from the code's row, so whoever fills in the failure decides this
    // wording.
    text += failure.culprit == Culprit::game ? " refuse le jeu : " : " n'a pas pu juger le jeu : ";
    text += judge_code_sentence(failure.code);
    // The failure's own text is added only when the evaluator is blamed, the text is not empty and
    // the code is one of the three in kStepWorded. Those sentences are general, as in "Une étape
    // de l'évaluateur n'a pas abouti.", and the step's text says which one. For other codes the
    // text is left out, so raw wording such as hidden_error=... does not appear in the line.
    const bool step_worded =
        failure.culprit == Culprit::evaluator && !failure.text.empty() &&
        std::find(kStepWorded.begin(), kStepWorded.end(), failure.code) != kStepWorded.end();
    if (step_worded) {
        text += " ";
        text += failure.text;
    }
    // The word comes last and unchanged from the table, so a reader can tell apart codes that
    // share a sentence, such as reason_invalid_cell and reason_path_collision.
    return text + " (code " + std::string(judge_code_word(failure.code)) + ")";
}

} // namespace kelvanor
