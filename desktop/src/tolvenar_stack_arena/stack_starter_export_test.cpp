/*
 * Runs the export against a temporary folder with scripted picker answers, then checks the files,
 * the result and the refusals. Most tests compile a plan, queue an answer and run the whole
 * command; others call the export directly to go without a dialog or to swap the file writer. The
 * shared setup is built anew for each test, so folders and queued answers do not carry over.
 */
#include "tolvenar_stack_arena/stack_starter_export.hpp"

#include "core/json_reader.hpp"
#include "core/sha256.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_static_rules_fixture.hpp"
#include "tolvenar_stack_arena/arena_task_fixture.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_folders.hpp"
#include "tolvenar_stack_arena/stack_plan_compile.hpp"
#include "tolvenar_stack_arena/stack_plan_fixture.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;

// Members are built in the order declared: app and parent use dir and dialogs, so they must stay
// below them. The dialogs are shared with the app, which lets a test script answers after the app
// has been built.
class StarterExport : public ::testing::Test {
  protected:
    test::TempAppDir dir;
    test::ArenaTaskFixture fixture;
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    AppHandle app{dir.app_data(), dialogs, {}};
    fs::path parent = dir.root() / "choisi";
    // The clock is fixed at 77, which the result must repeat. The writer is not given, so it stays
    // the default one that writes real files.
    KitEdges edges{[] { return 77u; }};

    // The export makes the kit's folder but not its parent, so the parent has to be there first.
    void SetUp() override { fs::create_directories(parent); }

    // The compile result is unwrapped unchecked, so use this only with a task id that must
    // compile. The clock is fixed at 5.
    json plan(std::optional<std::string> task_id = std::nullopt) {
        auto request = test::stack_request();
        request.task_id = std::move(task_id);
        return *compile_stack_plan_core(request, std::nullopt, fixture.sources(),
                                        [] { return 5u; });
    }
    ExportTolvenarStackStarterRequest request(json stack_plan) {
        return {"kelvanor.tolvenar_stack_starter_export_request.v1", std::move(stack_plan)};
    }
    // Queue a picker answer before calling this, unless the request is expected to fail before the
    // dialog opens.
    Result<json> run(const json& stack_plan) {
        return export_tolvenar_stack_starter(request(stack_plan), app, fixture.sources(), edges);
    }
};

TEST_F(StarterExport, KitFilesAndResult) {
    // Both kits go into the same parent, so this also needs the two plans to have different ids;
    // with equal ids the second export would be refused.
    for (const char* task_id : {"vodavo-dizu-greenfield-v1", "vodavo-dizu-repair-v1"}) {
        const json stack_plan = plan(task_id);
        dialogs->will_pick(parent);
        const auto result = run(stack_plan);
        ASSERT_TRUE(result) << result.error();
        const fs::path kit =
            parent / ("Kelvanor-Tolvenar-" + stack_plan["plan_id"].get<std::string>());
        // The expected files come from the same catalogue and sources as the export uses, so the
        // comparison is with the task's own content, byte for byte.
        const auto task = *tolvenar_task_catalog(std::string_view(task_id), fixture.sources());
        for (const auto& file : task.starter_files)
            EXPECT_EQ(read_text_file(kit / "workspace" / file.name), file.content);
        EXPECT_EQ(read_text_file(kit / "BRIEF.md"), stack_plan["handoff"]["brief_markdown"]);
        EXPECT_EQ(read_text_file(kit / "VISIBLE_GAMEPLAY_CONTRACT.json"), fixture.contract);
        const std::string arrangement = read_text_file(kit / "ARRANGEMENT.json");
        // Reading the file back shows that no value was lost. The raw text is checked as well,
        // because parsing would hide the key order, the indent and a final line feed.
        EXPECT_EQ(*parse_json_strict(arrangement), stack_plan);
        EXPECT_TRUE(arrangement.starts_with("{\n  \"arrangement\": {\n    \"label\": "));
        EXPECT_EQ(arrangement.back(), '}');
        std::vector<std::string> handoffs;
        for (const auto& entry : fs::directory_iterator(kit / "handoffs"))
            handoffs.push_back(entry.path().filename());
        // A directory listing comes in no set order, so the names are sorted before they are
        // compared.
        std::sort(handoffs.begin(), handoffs.end());
        EXPECT_EQ(handoffs,
                  (std::vector<std::string>{"01-planner.md", "02-builder.md", "03-reviewer.md",
                                            "04-repairer.md", "05-final_verifier.md"}));
        const std::string builder = read_text_file(kit / "handoffs" / "02-builder.md");
        EXPECT_TRUE(builder.starts_with(
            "# Etape 2 - builder\n\nWorker: Grok Code 4.2\nProvider: xai_grok\n\n"));
        EXPECT_TRUE(builder.ends_with("Ne pas modifier les regles du challenge.\n"));
        struct stat st {};
        ASSERT_EQ(::stat(kit.c_str(), &st), 0);
        // The mask keeps the permission bits and drops the file type. What remains must give the
        // owner full access and nobody else any.
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        const json& r = *result;
        EXPECT_EQ(r["plan_ref"]["plan_digest"], stack_plan["integrity"]["digest"]);
        EXPECT_EQ(r["task_ref"], stack_plan["task"]);
        EXPECT_EQ(r["starter_bundle_sha256"], stack_plan["task"]["starter_bundle_sha256"]);
        EXPECT_EQ(r["workspace_files_total"], 3);
        EXPECT_EQ(r["visible_contract_file"], "VISIBLE_GAMEPLAY_CONTRACT.json");
        EXPECT_EQ(r["visible_contract_sha256"], sha256_hex(fixture.contract));
        EXPECT_EQ(r["handoffs_total"], 5);
        EXPECT_EQ(r["paths_returned"], false);
        EXPECT_EQ(r["exported_at_ms"], 77);
        EXPECT_TRUE(check_stack_document_integrity(r, "du kit"));
        // The whole result is searched as text, so the parent's path would be found in whichever
        // member it appeared.
        EXPECT_EQ(r.dump().find(parent.string()), std::string::npos);
    }
}

// A Ring's user hands the kit to tools that see nothing else: the brief
// names the contract file, and the file, as written, tells every rule of
// the gate, for both tasks.
TEST_F(StarterExport, TheKitTellsWhatTheJudgeDemands) {
    // The built-in sources are used instead of the fixture's, because the point is what the real
    // brief and contract say.
    const ArenaTaskSources& sources = builtin_arena_task_sources();
    for (const char* task_id : {"vodavo-dizu-greenfield-v1", "vodavo-dizu-repair-v1"}) {
        SCOPED_TRACE(task_id);
        auto request = test::stack_request();
        request.task_id = task_id;
        const auto stack_plan =
            compile_stack_plan_core(request, std::nullopt, sources, [] { return 5u; });
        ASSERT_TRUE(stack_plan) << stack_plan.error();
        // Each task gets a parent of its own, and the export is called directly, so there is no
        // picker answer to queue.
        const fs::path kit_parent = parent / task_id;
        fs::create_directories(kit_parent);
        const auto result = export_stack_starter_kit(*stack_plan, kit_parent, sources, edges);
        ASSERT_TRUE(result) << result.error();
        const fs::path kit = kit_parent / (*result)["folder_name"].get<std::string>();
        const std::string brief = read_text_file(kit / "BRIEF.md");
        // The brief must give the exact name of the file beside it, in backquotes, rather than the
        // general phrase excluded on the next line.
        EXPECT_NE(brief.find("`VISIBLE_GAMEPLAY_CONTRACT.json`"), std::string::npos) << brief;
        EXPECT_EQ(brief.find("respecter l'API visible versionnee"), std::string::npos);
        const auto contract =
            parse_json_strict(read_text_file(kit / "VISIBLE_GAMEPLAY_CONTRACT.json"));
        ASSERT_TRUE(contract) << contract.error();
        // An empty list means that the contract states every rule the helper looks for. On failure
        // the test output lists the rules left out.
        EXPECT_EQ(test::gate_rules_not_told(*contract), std::vector<std::string>{});
        EXPECT_EQ((*contract)["submission"]["opened_as"], "file:///submission/index.html");
        // The digest is recomputed from the file on disk, which ties the result to what was really
        // written and not just to the source text.
        EXPECT_EQ((*result)["visible_contract_sha256"],
                  sha256_hex(read_text_file(kit / "VISIBLE_GAMEPLAY_CONTRACT.json")));
    }
}

TEST_F(StarterExport, SecondExportLeavesTheFirstKit) {
    const json stack_plan = plan();
    dialogs->will_pick(parent);
    ASSERT_TRUE(run(stack_plan));
    const fs::path brief =
        parent / ("Kelvanor-Tolvenar-" + stack_plan["plan_id"].get<std::string>()) / "BRIEF.md";
    // Stands for the user's own work in the kit. It would be lost if a refused second export
    // cleaned up the folder, so the refusal has to come before the removal guard is set.
    test::write_text_file(brief.parent_path() / "notes.txt", "mes notes");
    // The second run needs an answer too, since the taken name is found only after a parent has
    // been chosen.
    dialogs->will_pick(parent);
    EXPECT_EQ(run(stack_plan).error(), "Ce kit Tolvenar existe deja dans le dossier choisi.");
    EXPECT_EQ(read_text_file(brief.parent_path() / "notes.txt"), "mes notes");
    EXPECT_EQ(read_text_file(brief), stack_plan["handoff"]["brief_markdown"]);
}

TEST_F(StarterExport, PickerAnswers) {
    const json stack_plan = plan();
    struct Case {
        const char* name;
        std::function<void()> script;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"cancel", [&] { dialogs->will_pick(std::nullopt); }, "Export Tolvenar annule."},
        {"no window",
         [&] {
             dialogs->will_fail({DialogFailure::no_window, ""});
         },
         "Fenetre native Kelvanor indisponible."},
        {"interrupted",
         [&] {
             // The system's own words are given here to show that they do not reach the user: the
             // expected text contains none of them.
             dialogs->will_fail({DialogFailure::interrupted, "GLib: boom"});
         },
         "Dialogue de selection interrompu."},
        {"no local path", [&] { dialogs->will_pick(fs::path()); },
         "Dossier selectionne illisible."},
        {"parent is a file",
         [&] {
             // The picker step accepts this path, as it does not look at what the path points to.
             // The failure comes later, when the kit's folder cannot be made below a file.
             test::write_text_file(dir.root() / "fichier", "x");
             dialogs->will_pick(dir.root() / "fichier");
         },
         "Creation du dossier prive Tolvenar impossible."},
    };
    for (const auto& c : cases) {
        c.script();
        EXPECT_EQ(run(stack_plan).error(), c.expected) << c.name;
    }
    // None of the cases above may leave anything behind in the usual parent.
    EXPECT_TRUE(fs::is_empty(parent));
    EXPECT_EQ(dialogs->folder_titles().front(), "Choisir le dossier parent du kit Tolvenar");
    // With no dialog service at all, the text must be the same as in the "no window" row.
    AppHandle windowless{dir.app_data(), nullptr, {}};
    EXPECT_EQ(choose_stack_kit_folder("t", windowless).error(),
              "Fenetre native Kelvanor indisponible.");
}

TEST_F(StarterExport, RefusedBeforeAnyDialog) {
    json crafted = plan();
    crafted["handoff"]["stage_cards"][0]["role"] = "../../x";
    // Sealing again makes the digest fit the altered plan, so the refusal has to come from
    // comparing the handoff with the plan and not from the integrity check. The role would
    // otherwise have ended up in a file name.
    ASSERT_TRUE(seal_stack_document(crafted));
    EXPECT_EQ(run(crafted).error(), "Handoff de stack incoherent.");
    auto wrong_schema = request(plan());
    wrong_schema.schema = "kelvanor.other.v1";
    EXPECT_EQ(export_tolvenar_stack_starter(wrong_schema, app, fixture.sources(), edges).error(),
              "Contrat d'export Tolvenar invalide.");
    // No answer was queued for either attempt, and no title was recorded, so both were refused
    // before the picker was asked.
    EXPECT_TRUE(dialogs->folder_titles().empty());
}

TEST_F(StarterExport, AFailedKitIsRemovedWhole) {
    const json stack_plan = plan();
    int writes = 0;
    // The first two calls write real files and the third fails, so the guard has a folder with
    // subfolders and content to remove, not just an empty one.
    edges.write_file = [&writes](const fs::path& path, std::string_view bytes) -> Result<void> {
        if (++writes == 3)
            return fail("Ecriture du kit Tolvenar impossible.");
        return write_new_kit_file(path, bytes);
    };
    // The writer's error must come through unchanged by the cleanup that runs on the way out.
    EXPECT_EQ(export_stack_starter_kit(stack_plan, parent, fixture.sources(), edges).error(),
              "Ecriture du kit Tolvenar impossible.");
    EXPECT_TRUE(fs::is_empty(parent));
}

TEST_F(StarterExport, NewFilesOnly) {
    const fs::path target = parent / "BRIEF.md";
    ASSERT_TRUE(write_new_kit_file(target, "a"));
    EXPECT_EQ(write_new_kit_file(target, "b").error(),
              "Le kit Tolvenar existe deja; choisis un autre dossier.");
    // The link points to a file that does not exist. A write that followed it would create that
    // file, so the name must count as taken, and the check below confirms that nothing appeared at
    // the far end.
    fs::create_symlink(dir.root() / "ailleurs", parent / "lien");
    EXPECT_EQ(write_new_kit_file(parent / "lien", "b").error(),
              "Le kit Tolvenar existe deja; choisis un autre dossier.");
    EXPECT_FALSE(fs::exists(dir.root() / "ailleurs"));
    // A missing parent folder is not a taken name, so it gives the general write error and the
    // folder is not created.
    EXPECT_EQ(write_new_kit_file(parent / "absent" / "x", "b").error(),
              "Ecriture du kit Tolvenar impossible.");
    // Read after all the refusals: the first content must still be there, not the "b" of the
    // second write.
    EXPECT_EQ(read_text_file(target), "a");
    // Three digits need no padding and are not cut. The empty card shows both fallbacks, 0 for the
    // ordinal and "etape" for the role.
    const json card = {{"ordinal", 100}, {"role", "builder"}};
    EXPECT_EQ(handoff_file_name(card), "100-builder.md");
    EXPECT_EQ(handoff_file_name(json::object()), "00-etape.md");
}

TEST(StackFolders, PrivateFolder) {
    test::TempAppDir dir;
    const fs::path made = dir.root() / "neuf";
    EXPECT_TRUE(create_stack_private_folder(made));
    // A folder that already exists is a failure and not a success without effect, so a private
    // folder is always one that the call itself has made. A missing parent is refused as well.
    EXPECT_EQ(create_stack_private_folder(made).error(),
              "Creation du dossier prive Tolvenar impossible.");
    EXPECT_FALSE(create_stack_private_folder(dir.root() / "absent" / "neuf"));
}

} // namespace
} // namespace kelvanor
