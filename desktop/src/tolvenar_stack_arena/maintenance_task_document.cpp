/*
 * Holds the repair task's description as one JSON text in static storage, which the built-in task
 * sources hand out beside the other documents. Nothing is parsed here, so a JSON mistake in the
 * text compiles without complaint.
 */
#include "tolvenar_stack_arena/maintenance_task_document.hpp"

namespace kelvanor {

// A raw string: quotes and line breaks count exactly as typed, including the newline before the
// closing delimiter, so even a changed indent changes the bytes. A closing parenthesis directly
// followed by a quote would end the literal early and must not appear in the text. The id is the
// one the tests ask the catalog for. The check counts add up, 7 + 39 + 5 = 51, and have to be
// changed together. In the seed ticket, & 7 keeps the low three bits, so seed 13 gives index 5.
const std::string_view kMaintenanceTaskDocument = R"({
  "schema": "kelvanor.tolvenar_maintenance_task.v1",
  "id": "vodavo-dizu-repair-v1",
  "version": "1.0.0-exploratory",
  "status": "exploratory_protocol",
  "task_family": "maintenance_browser_game",
  "benchmark_id": "vodavo-dizu-v1",
  "title": "Vodavo Dizu Repair v1",
  "objective": "Reprendre un mini-jeu web existant, diagnostiquer quatre regressions declarees et restaurer le contrat Vodavo Dizu v1 sans changer les regles.",
  "starter": {
    "source": "vodavo-dizu-v1/reference",
    "derivation": "reference-derived-exact-mutations-v1",
    "files_total": 3,
    "status": "sealed_after_native_digest_verification"
  },
  "issue_tickets": [
    {
      "id": "SMR-RESET-01",
      "area": "state",
      "report": "Reinitialiser perd le seed courant et peut revenir a la grille par defaut.",
      "acceptance": "reset() restaure exactement le snapshot initial du seed courant."
    },
    {
      "id": "SMR-SEED-02",
      "area": "determinism",
      "report": "Les transformations liees au seed ne sont plus appliquees.",
      "acceptance": "Chaque seed valide respecte transform_index=seed_u32&7 et la signature versionnee."
    },
    {
      "id": "SMR-WIN-03",
      "area": "gameplay",
      "report": "Le compteur de connexions et la victoire restent bloques apres des chemins valides.",
      "acceptance": "connected_pairs et won refletent exactement les trois chemins acceptes."
    },
    {
      "id": "SMR-MOBILE-04",
      "area": "responsive",
      "report": "Le plateau deborde horizontalement sur Android portrait.",
      "acceptance": "Aucun debordement horizontal a 390x844 et le plateau reste jouable au tactile."
    }
  ],
  "constraints": {
    "allowed_files": [
      "index.html",
      "styles.css",
      "game.js"
    ],
    "external_network": false,
    "external_assets": false,
    "benchmark_contract_write": false,
    "visible_tests_write": false,
    "hidden_tests_read": false,
    "publish": false,
    "merge": false,
    "human_approval_required": true
  },
  "success_contract": {
    "final_benchmark_id": "vodavo-dizu-v1",
    "static_checks": 7,
    "visible_checks": 39,
    "hidden_check_families": 5,
    "objective_checks_total": 51,
    "same_evaluator_as_greenfield": true,
    "subjective_finish_in_objective_score": false
  },
  "claims": {
    "maintenance_skill_isolated": true,
    "diagnostic_markers_exposed_in_starter": false,
    "general_code_superiority_claimed": false,
    "cross_task_winner_available": false,
    "monthly_compass_available": false,
    "scientific_score_available": false
  }
}
)";

} // namespace kelvanor
