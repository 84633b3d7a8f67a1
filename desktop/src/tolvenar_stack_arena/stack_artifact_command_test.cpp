/*
 * Runs the whole guided import with the fixture's instant evaluators and a dialog object whose
 * answers are set beforehand. Each test arranges the request, the sealed suite or the folder on
 * disk, makes the call, then reads back what was asked and what was left behind. What the tests
 * pin down is the order of the checks: which refusals come before any dialog, which between the
 * pick and the question, and which after the confirmation. A missing run root is the sign that a
 * refusal came before any run folder was made.
 */
#include "tolvenar_stack_arena/stack_artifact_command.hpp"

#include "support/dialog_with_side_effect.hpp"
#include "support/scripted_dialogs.hpp"
#include "tolvenar_stack_arena/stack_import_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The app and the test share one dialog object, so a test can queue answers before the call and
// read the record after it. The constructor body runs once both members exist, so the pointer it
// hands over is already set.
class StackArtifactCommand : public ::testing::Test {
  protected:
    StackArtifactCommand() { f.app.dialogs = dialogs; }
    // Uses the real edges: run ids come from fresh random bytes, and the run folder is really
    // removed from disk.
    Result<json> evaluate() {
        return evaluate_tolvenar_stack_artifact(f.request(), f.app, f.vault, f.slot, f.runs,
                                                f.instant_evaluators(), real_stack_core_edges());
    }
    // Checks both records, because a refusal that came after the folder picker but before the
    // question would leave only the first one filled.
    bool nothing_shown() const {
        return dialogs->confirms().empty() && dialogs->folder_titles().empty();
    }
    test::StackImportFixture f;
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
};

TEST_F(StackArtifactCommand, PickedConfirmedAndEvaluated) {
    // Both answers are queued first, since the picker and the question are asked inside the one
    // blocking call.
    dialogs->will_pick(f.artifact);
    dialogs->will_confirm(true);
    const auto result = evaluate();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["schema"], kStackRunResultSchema);
    ASSERT_EQ(dialogs->folder_titles().size(), 1u);
    EXPECT_EQ(dialogs->folder_titles()[0],
              "Choisir le dossier final: index.html, styles.css et game.js");
    ASSERT_EQ(dialogs->confirms().size(), 1u);
    const ConfirmDialog shown = dialogs->confirms()[0];
    EXPECT_EQ(shown.title, "Evaluer cet artefact Tolvenar ?");
    EXPECT_EQ(shown.message,
              "Kelvanor va copier puis executer hors ligne les trois fichiers finaux de « Ma "
              "stack » dans un espace temporaire isole. Aucun abonnement ne sera pilote et aucun "
              "resultat ne sera publie.");
    EXPECT_EQ(shown.confirm_label, "Evaluer hors ligne");
    EXPECT_EQ(shown.cancel_label, "Annuler");
    // The label is put between the French quotes as passed: the request above gave « Ma stack »,
    // and this direct call gives « cet arrangement ».
    EXPECT_NE(artifact_evaluation_dialog("cet arrangement").message.find("« cet arrangement »"),
              std::string::npos);
}

TEST_F(StackArtifactCommand, RefusalsBeforeAnyDialog) {
    // Shared by two cases: a plan compiled without any suite, and a plan whose suite was sealed
    // again afterwards. Both fail the same comparison with the current receipt.
    const std::string changed = "La suite cachee a change depuis le scellement de la stack.";
    struct Case {
        const char* name;
        std::function<void(test::StackImportFixture&)> change;
        std::string error; // empty: the plan validator's own text
    };
    const std::vector<Case> cases = {
        {"schema", [](auto& g) { g.request().schema = "kelvanor.tolvenar_stack_run_request.v2"; },
         "Contrat d'import Tolvenar invalide."},
        {"consent", [](auto& g) { g.request().consent["network_access_allowed"] = true; },
         "Consentement du ring guide absent ou trop large."},
        {"plan edited", [](auto& g) { g.request().stack_plan["plan_id"] = "tvsa-x"; }, ""},
        {"not sealed plan",
         [](auto& g) { g.request().stack_plan = test::compiled_stack_plan(std::nullopt); },
         changed},
        {"suite sealed again", [](auto& g) { g.seal_suite(true); }, changed},
        {"no suite", [](auto& g) { (void)clear_hidden_suite(g.vault, g.data_dir()); },
         "Scelle d'abord la suite cachee locale."},
    };
    for (const auto& c : cases) {
        // Each change spoils a request, a vault or a data folder, so every case gets its own
        // fixture. The dialog object stays shared: a dialog shown in one case would also fail the
        // cases after it.
        test::StackImportFixture g;
        g.app.dialogs = dialogs;
        c.change(g);
        const auto result =
            evaluate_tolvenar_stack_artifact(g.request(), g.app, g.vault, g.slot, g.runs,
                                             g.instant_evaluators(), real_stack_core_edges());
        ASSERT_FALSE(result.has_value()) << c.name;
        // An empty text means only that the refusal itself is checked, not its wording.
        if (!c.error.empty()) {
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
        EXPECT_TRUE(nothing_shown()) << c.name;
    }
}

// One fixture serves all the cases, because each ends before a run starts. A script queues just
// the answers its path uses: the cancelled picker has no answer for the question, since the
// question is not reached.
TEST_F(StackArtifactCommand, DialogAnswersAndFailures) {
    struct Case {
        const char* name;
        std::function<void()> script;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"picker cancelled", [&] { dialogs->will_pick(std::nullopt); }, "Import Tolvenar annule."},
        {"declined",
         [&] {
             dialogs->will_pick(f.artifact);
             dialogs->will_confirm(false);
         },
         "Evaluation Tolvenar annulee."},
        {"no window",
         [&] {
             dialogs->will_pick(f.artifact);
             // The pick is answered first, so this failure meets the confirmation and not the
             // folder picker.
             dialogs->will_fail({DialogFailure::no_window, ""});
         },
         "Fenetre native Kelvanor indisponible."},
        {"interrupted",
         [&] {
             dialogs->will_pick(f.artifact);
             // The failure's detail, "Broken pipe", is absent from the expected text: the user
             // gets a fixed sentence.
             dialogs->will_fail({DialogFailure::interrupted, "Broken pipe"});
         },
         "Dialogue natif Tolvenar interrompu."},
    };
    for (const auto& c : cases) {
        c.script();
        EXPECT_EQ(test::error_of(evaluate()), c.error) << c.name;
        EXPECT_FALSE(fs::exists(f.run_root())) << c.name;
    }
}

// The plan matched the sealed suite when it was checked before the dialogs, so the command goes
// on. The mismatch is found later, inside the run, and therefore ends in a receipt and not in a
// plain error text.
TEST_F(StackArtifactCommand, ASuiteSealedAgainDuringTheConfirmationIsSeenByTheRun) {
    auto side = std::make_shared<test::DialogWithSideEffect>();
    side->folder = f.artifact;
    // Called while the question is open, after the suite check and before the run.
    side->during = [&] { f.seal_suite(true); };
    f.app.dialogs = side;
    const auto receipt = evaluate();
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    EXPECT_EQ(side->asked, 1);
    EXPECT_EQ((*receipt)["outcome"]["stage"], "hidden_holdout");
    EXPECT_EQ((*receipt)["outcome"]["reason_code"], "hidden_evaluator_inconclusive");
    // A suite that changed says nothing about the game, so the attempt must not count against it.
    EXPECT_EQ((*receipt)["outcome"]["conclusive"], false);
}

// The folder is held from the pick on: whatever is put at its name while the
// confirmation is open, the run evaluates the game the user confirmed.
TEST_F(StackArtifactCommand, TheConfirmedFolderIsTheOneEvaluated) {
    const std::string confirmed = test::repaired_game()["game.js"];
    auto other = test::repaired_game();
    // An added script comment leaves the game acceptable, so evaluating the wrong folder would
    // still succeed. Only the comparison of the script's text at the end can tell the two apart.
    other["game.js"] += "\n// another game\n";
    // Both folders are siblings of the picked one, which keeps the renames below within one
    // directory.
    const fs::path elsewhere = f.artifact.parent_path() / "elsewhere";
    const fs::path moved = f.artifact.parent_path() / "moved";
    struct Case {
        const char* name;
        std::function<void()> during;
    };
    const std::vector<Case> cases = {
        {"left alone", [] {}},
        {"renamed, a link to another game in its place",
         [&] {
             // The rename has to come first: a link cannot be created at a name that is still
             // taken.
             fs::rename(f.artifact, moved);
             fs::create_symlink(elsewhere, f.artifact);
         }},
        {"renamed, another game's folder in its place",
         [&] {
             fs::rename(f.artifact, moved);
             fs::rename(elsewhere, f.artifact);
         }},
    };
    for (const auto& c : cases) {
        // The folder moved away by the previous case has to go, as a directory cannot be renamed
        // onto one that still has files.
        fs::remove_all(moved);
        f.write_artifact(test::repaired_game());
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        for (const auto& [name, text] : other)
            test::write_text_file(elsewhere / name, text);

        auto side = std::make_shared<test::DialogWithSideEffect>();
        side->folder = f.artifact;
        side->during = c.during;
        f.app.dialogs = side;
        // The visible evaluator reads the game the run copied in.
        std::string evaluated;
        StackEvaluators evaluators = f.instant_evaluators();
        // The capture copies the original evaluator before the assignment replaces it. Calling
        // evaluators.visible from inside would call this wrapper again without end.
        evaluators.visible = [&, inner = evaluators.visible](const fs::path& run_folder,
                                                             std::string_view digest) {
            // Read here because the run folder is already removed when the import returns.
            evaluated = test::read_text_file(run_folder / "workspace" / "game.js");
            return inner(run_folder, digest);
        };
        const auto result = evaluate_tolvenar_stack_artifact(
            f.request(), f.app, f.vault, f.slot, f.runs, evaluators, real_stack_core_edges());
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
        EXPECT_EQ((*result)["schema"], kStackRunResultSchema) << c.name;
        EXPECT_TRUE(evaluated == confirmed) << c.name;
    }
}

// A wrong pick is named before the question and records nothing; the user
// picks again and the folder they confirm is evaluated.
TEST_F(StackArtifactCommand, AWrongFolderIsNamedBeforeTheQuestion) {
    const auto game = test::repaired_game();
    const struct {
        const char* name;
        std::function<void()> make;
        std::string error;
    } cases[] = {
        {"two files missing",
         [&] {
             f.write_artifact({{"index.html", game.at("index.html")}});
         },
         "Dossier final non conforme: il manque styles.css et game.js. Choisis le dossier qui "
         "contient index.html, styles.css et game.js."},
        {"a game.js of 600 KB",
         [&] {
             auto large = game;
             // 600 * 1024 is 614400 bytes, reported as 600 Ko, so one Ko counts 1024 bytes in this
             // text.
             large["game.js"] = std::string(600 * 1024, 'x');
             f.write_artifact(large);
         },
         "Dossier final non conforme: game.js fait 600 Ko, au-dela des 320 Ko admis."},
        {"the three files with a README and a link",
         [&] {
             f.write_artifact(game);
             test::write_text_file(f.artifact / "README.md", "# jeu");
             // The link points at an accepted file in the same folder, yet it is an entry of its
             // own and is listed as surplus next to the README.
             fs::create_symlink(f.artifact / "game.js", f.artifact / "lien");
         },
         "Dossier final non conforme: README.md et lien en trop; il ne doit contenir que "
         "index.html, styles.css et game.js."},
    };
    for (const auto& c : cases) {
        c.make();
        // No answer to the question is queued: each of these folders must be refused straight
        // after the pick.
        auto script = std::make_shared<test::ScriptedDialogs>();
        script->will_pick(f.artifact);
        f.app.dialogs = script;
        EXPECT_EQ(test::error_of(evaluate()), c.error) << c.name;
        EXPECT_TRUE(script->confirms().empty()) << c.name;
        EXPECT_FALSE(fs::exists(f.run_root())) << c.name;
    }
    // Same fixture, request and slot as the three refusals, which shows that none of them blocks a
    // later import.
    f.write_artifact(game);
    auto script = std::make_shared<test::ScriptedDialogs>();
    script->will_pick(f.artifact);
    script->will_confirm(true);
    f.app.dialogs = script;
    const auto result = evaluate();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["schema"], kStackRunResultSchema);
    EXPECT_EQ(script->confirms().size(), 1u);
}

TEST_F(StackArtifactCommand, ALinkAtThePickedNameIsRefusedBeforeTheQuestion) {
    const fs::path link = f.artifact.parent_path() / "final-link";
    fs::create_symlink(f.artifact, link);
    const struct {
        fs::path picked;
        // The real folder is accepted first, so the refusal of the link to that same folder can
        // only come from the link itself.
        bool refused;
    } cases[] = {{f.artifact, false}, {link, true}};
    for (const auto& c : cases) {
        auto script = std::make_shared<test::ScriptedDialogs>();
        script->will_pick(c.picked);
        script->will_confirm(true);
        f.app.dialogs = script;
        const auto result = evaluate();
        if (c.refused) {
            EXPECT_EQ(test::error_of(result), "Dossier selectionne illisible.");
            EXPECT_TRUE(script->confirms().empty());
        } else {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(script->confirms().size(), 1u);
        }
    }
}

// The observations are the one part of the request checked after the
// confirmation; a refusal there still takes no lock and makes no folder.
TEST_F(StackArtifactCommand, TheObservationsAreCheckedAfterTheConfirmation) {
    // Start and end are equal, which gives a duration of zero. The edit count is changed as well,
    // and the expected text shows that the stopwatch is the check that answers.
    f.request().timing.ended_at_ms = f.request().timing.started_at_ms;
    f.request().autonomy.manual_edits = 101;
    dialogs->will_pick(f.artifact);
    dialogs->will_confirm(true);
    EXPECT_EQ(test::error_of(evaluate()), "Chronometre Tolvenar invalide.");
    EXPECT_EQ(dialogs->folder_titles().size(), 1u);
    EXPECT_EQ(dialogs->confirms().size(), 1u);
    EXPECT_FALSE(fs::exists(f.run_root()));
    // Claiming succeeds only while nobody holds the slot, so this proves that the refused import
    // left it free.
    EXPECT_TRUE(RunSlotHold::claim(f.slot, "").has_value());
}

} // namespace
} // namespace kelvanor
