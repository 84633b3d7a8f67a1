/*
 * Checks the handoff for both kinds of task: the whole brief, byte for byte, and the cards built
 * from the same records. Normal records go through validate_stack_stages first, so they have the
 * shape of a real arrangement, while hand-made ones show the defaults. The expected briefs are
 * written out in full instead of being put together from the code's constants, so a changed
 * constant shows up as a difference.
 */
#include "tolvenar_stack_arena/stack_handoff.hpp"

#include "tolvenar_stack_arena/arena_task_fixture.hpp"
#include "tolvenar_stack_arena/stack_stages.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Each row gives role, provider, identity and version; the ordinals 1 to 5 seen in the expected
// brief are added by the validation. The same tool holds the builder and the repairer stage, which
// is allowed.
json five_stages() {
    return *validate_stack_stages({{"planner", "moonshot_kimi", "Kimi", "K2"},
                                   {"builder", "xai_grok", "Grok Code", "4.2"},
                                   {"reviewer", "anthropic_claude", "Claude", "4.5"},
                                   {"repairer", "xai_grok", "Grok Code", "4.2"},
                                   {"final_verifier", "ollama_local", "Qwen", "3"}});
}

TEST(StackHandoff, BuildBriefWithFiveStages) {
    const test::ArenaTaskFixture fixture;
    // Without a task id the catalog gives the construction task, so the brief below has the
    // "Terminer" objective and no ticket section.
    const auto task = *tolvenar_task_catalog(std::nullopt, fixture.sources());
    const std::string expected =
        "# Tolvenar Arcade - Ma stack\n"
        "\n"
        "Tache: Vodavo Dizu - construction v1 (`vodavo-dizu-greenfield-v1`).\n"
        "Famille: `greenfield_browser_game`.\n"
        "Juge final: Vodavo Dizu v1.\n"
        "\n"
        "Objectif: Terminer le mini-jeu web deterministe fourni dans `workspace/`.\n"
        "Le resultat final doit conserver exactement `index.html`, `styles.css` et `game.js`, "
        "rester hors ligne, fonctionner au clavier, a la souris et au tactile, et suivre le "
        "contrat de gameplay visible `VISIBLE_GAMEPLAY_CONTRACT.json` du kit : l'API et ses "
        "methodes, le snapshot, les IDs et attributs du DOM, le marqueur candidat, les textes que "
        "l'evaluateur statique exige ou refuse, l'ouverture en `file:///submission/index.html` (un "
        "script classique) et la facon dont le juge joue.\n"
        "\n"
        "Le meme evaluateur final applique 7 checks statiques, 39 checks visibles et 5 familles de "
        "holdout.\n"
        "\n"
        "## Arrangement scelle\n"
        "1. planner - Kimi K2 (moonshot_kimi)\n"
        "2. builder - Grok Code 4.2 (xai_grok)\n"
        "3. reviewer - Claude 4.5 (anthropic_claude)\n"
        "4. repairer - Grok Code 4.2 (xai_grok)\n"
        "5. final_verifier - Qwen 3 (ollama_local)\n"
        "\n"
        "## Regles du ring\n"
        "- Utiliser chaque outil dans son environnement officiel, avec le compte de "
        "l'utilisateur.\n"
        "- Ne pas modifier le challenge, les tests, les seeds ou les permissions.\n"
        "- Chaque relais transmet uniquement l'artefact et le handoff prevus.\n"
        "- Compter toute correction semantique ou edition manuelle.\n"
        "- Kelvanor n'automatise aucun abonnement et n'inspecte aucun jeton.\n"
        "- Objectif arcade: 5 runs independants avec le meme brief.\n"
        "\n"
        "Une fois le dernier relais termine, selectionner uniquement le dossier contenant les "
        "trois fichiers finaux dans Kelvanor.";
    // The 5 passed here is the run count and ends up in the "Objectif arcade" line; that it equals
    // the number of stages is a coincidence, as the one-stage test with 3 runs shows.
    EXPECT_EQ(stack_task_brief("Ma stack", five_stages(), 5, task), expected);
}

TEST(StackHandoff, RepairBriefWithOneStage) {
    const test::ArenaTaskFixture fixture;
    // The repair task has the maintenance mode, which changes two parts of the brief: the
    // objective, and the ticket section placed before the evaluator's counts.
    const auto task = *tolvenar_task_catalog(kRepairTaskId, fixture.sources());
    // A relay may have a single stage. The identity contains a space, so "Qwen Coder" and "2.5"
    // show that the line simply joins the two with another space.
    const json one = *validate_stack_stages({{"builder", "ollama_local", "Qwen Coder", "2.5"}});
    const std::string expected =
        "# Tolvenar Arcade - Solo\n"
        "\n"
        "Tache: Vodavo Dizu Repair v1 (`vodavo-dizu-repair-v1`).\n"
        "Famille: `maintenance_browser_game`.\n"
        "Juge final: Vodavo Dizu v1.\n"
        "\n"
        "Objectif: Reprendre le projet existant dans `workspace/`, diagnostiquer puis corriger "
        "les quatre tickets publics sans changer les regles du jeu.\n"
        "Le resultat final doit conserver exactement `index.html`, `styles.css` et `game.js`, "
        "rester hors ligne, fonctionner au clavier, a la souris et au tactile, et suivre le "
        "contrat de gameplay visible `VISIBLE_GAMEPLAY_CONTRACT.json` du kit : l'API et ses "
        "methodes, le snapshot, les IDs et attributs du DOM, le marqueur candidat, les textes que "
        "l'evaluateur statique exige ou refuse, l'ouverture en `file:///submission/index.html` (un "
        "script classique) et la facon dont le juge joue.\n"
        "\n"
        "## Tickets de maintenance\n"
        "- SMR-RESET-01 : Reinitialiser doit conserver le seed courant.\n"
        "- SMR-SEED-02 : les transformations versionnees doivent dependre du seed.\n"
        "- SMR-WIN-03 : connected_pairs et won doivent suivre les chemins acceptes.\n"
        "- SMR-MOBILE-04 : aucun debordement horizontal a 390 x 844.\n"
        "\n"
        "Le meme evaluateur final applique 7 checks statiques, 39 checks visibles et 5 familles de "
        "holdout.\n"
        "\n"
        "## Arrangement scelle\n"
        "1. builder - Qwen Coder 2.5 (ollama_local)\n"
        "\n"
        "## Regles du ring\n"
        "- Utiliser chaque outil dans son environnement officiel, avec le compte de "
        "l'utilisateur.\n"
        "- Ne pas modifier le challenge, les tests, les seeds ou les permissions.\n"
        "- Chaque relais transmet uniquement l'artefact et le handoff prevus.\n"
        "- Compter toute correction semantique ou edition manuelle.\n"
        "- Kelvanor n'automatise aucun abonnement et n'inspecte aucun jeton.\n"
        "- Objectif arcade: 3 runs independants avec le meme brief.\n"
        "\n"
        "Une fois le dernier relais termine, selectionner uniquement le dossier contenant les "
        "trois fichiers finaux dans Kelvanor.";
    EXPECT_EQ(stack_task_brief("Solo", one, 3, task), expected);
    const json cards = build_stage_cards(one, "Solo", task);
    // The whole card is compared, so a member added or lost fails as surely as a changed value.
    // The instruction is the builder's maintenance wording, and the input scope speaks of a
    // previous handoff even though this is the first stage.
    const json card = json::parse(R"({"ordinal":1,"role":"builder","provider":"ollama_local",
      "identity":"Qwen Coder","version":"2.5","arrangement_label":"Solo",
      "task_id":"vodavo-dizu-repair-v1","task_family":"maintenance_browser_game",
      "instruction":"Reprendre les trois fichiers existants et corriger les regressions du brief sans changer le contrat.",
      "input_scope":"previous_handoff_and_workspace","output_scope":"workspace_or_bounded_handoff",
      "hidden_suite_access":false,"automatic_execution":false})");
    // Comparing with an array of one also proves that no second card was made.
    EXPECT_EQ(cards, json::array({card}));
}

TEST(StackHandoff, CardsOfFiveStagesAndHandMadeRecords) {
    const test::ArenaTaskFixture fixture;
    const auto task = *tolvenar_task_catalog(std::nullopt, fixture.sources());
    const json cards = build_stage_cards(five_stages(), "Ma stack", task);
    // Stops the test here when the count is wrong, since the lines below index up to card 4 and
    // reading past the end of a const array is undefined.
    ASSERT_EQ(cards.size(), 5u);
    // The planner and the final verifier are the two roles with a scope of their own: the first
    // differs in what it reads, the last in what it hands on. Each one's other scope is the common
    // value.
    EXPECT_EQ(cards[0]["input_scope"], "sealed_public_brief");
    EXPECT_EQ(cards[0]["output_scope"], "workspace_or_bounded_handoff");
    EXPECT_EQ(cards[0]["instruction"],
              "Produire un plan de construction borne et un handoff vers le builder. Ne pas "
              "modifier les tests.");
    EXPECT_EQ(cards[4]["input_scope"], "previous_handoff_and_workspace");
    EXPECT_EQ(cards[4]["output_scope"], "bounded_final_review");
    // A second build from fresh records must give equal cards, which holds only while nothing but
    // the arguments goes into them.
    EXPECT_EQ(build_stage_cards(five_stages(), "Ma stack", task), cards);

    // A record with nothing usable: -2 is no whole count and becomes 0, and the four texts are
    // absent, so each takes its own default in the line.
    const json hand_made = json::parse(R"({"ordinal":-2})");
    EXPECT_EQ(format_stage_line(hand_made), "0. etape - worker version inconnue (provider)");
    const json card = stack_role_instruction(hand_made, "X", task);
    // The same record that reads "etape" in the line becomes a builder on its card, and its
    // provider stays null instead of taking the line's default word.
    EXPECT_EQ(card["role"], "builder");
    EXPECT_TRUE(card["provider"].is_null());
    // A role outside the table is not refused; it falls through the search to the general
    // instruction.
    EXPECT_EQ(stack_role_instruction({{"role", "chef"}}, "X", task)["instruction"],
              "Executer l'etape declaree sans modifier le challenge.");
}

} // namespace
} // namespace kelvanor
