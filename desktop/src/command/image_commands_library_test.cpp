// The model library's commands through the dispatcher, on a fake ComfyUI
// Desktop store with scripted native dialogs.
#include "command/dispatch_and_wait_test.hpp"
#include "command/image_commands.hpp"
#include "image/model_download_run.hpp"

#include "core/sha256.hpp"
#include "fakes/fake_comfyui_desktop.hpp"
#include "platform/main_loop.hpp"
#include "support/dialog_with_side_effect.hpp"
#include "support/scripted_dialogs.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FakeComfyuiDesktop;

// Runs each command against a temporary store on disk, with the dialogs and the download state
// held by the fixture, so a test can arrange both before a call and inspect them after it.
class ImageLibraryRoad : public ::testing::Test {
  protected:
    // The main thread has to be marked before the commands are dispatched. The settings replace
    // only the catalog and the export clock; the other seams keep their defaults.
    ImageLibraryRoad() {
        mark_main_thread();
        ImageCommandSettings settings;
        // This catalog adds the row `tiny` to rows such as `sdxl_base`. The tests rely on "abc"
        // being the content that matches the tiny row.
        settings.catalog = test::catalog_with_tiny_row;
        // The fixed clock makes the export's filename predictable: 77 ends up in
        // "kelvanor-starter_sd15_512-77.json".
        settings.workflow_export.now_ms = [] { return std::uint64_t{77}; };
        Composition composition;
        // The commands and the tests share this one state object. A test that calls
        // `library->start` therefore makes the commands see a running download without any
        // transfer behind it.
        composition.image_library = library;
        EXPECT_TRUE(register_image_commands(table, composition, settings).has_value());
        context = std::make_shared<CommandContext>();
        context->app.dialogs = dialogs;
    }

    Result<std::string> call(const std::string& name, json args = json::object()) {
        return test::dispatch_and_wait(table, context, name, std::move(args));
    }

    // Declared first, so it is destroyed last: the fake store outlives the table and the context
    // that the commands work with.
    FakeComfyuiDesktop desktop;
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    std::shared_ptr<ImageModelLibraryState> library = std::make_shared<ImageModelLibraryState>();
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(ImageLibraryRoad, InventoryAnswersADocumentEvenWithoutAStore) {
    // Only the name and the size matter here: the inventory compares the size with the catalog and
    // reports "detected_size_match", which is weaker than a verified content.
    FakeComfyuiDesktop::sparse_file(desktop.checkpoints() / "v1-5-pruned-emaonly.safetensors",
                                    4265146304);
    // The command takes no arguments, and an unknown one must be ignored rather than refused.
    const auto ready = call("inspect_comfyui_model_library", {{"ignored", 1}});
    ASSERT_TRUE(ready) << ready.error();
    EXPECT_NE(
        ready->find(R"("summary":"1 fichier de modèle inventorié dans cinq catégories bornées.")"),
        std::string::npos);
    EXPECT_NE(ready->find(R"("status":"detected_size_match")"), std::string::npos);
    // The document goes to the page, so the absolute path of the store must not appear in it.
    EXPECT_EQ(ready->find(desktop.root().string()), std::string::npos);

    // Without the Desktop configuration the store can't be located. The command still succeeds and
    // carries the reason in `status`, so a caller must read the status and not only the success of
    // the call.
    fs::remove(desktop.config_file());
    const auto missing = call("inspect_comfyui_model_library");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_NE(missing->find(R"("status":"config_not_found")"), std::string::npos);
}

TEST_F(ImageLibraryRoad, PlanDecodesItsRequestAndKeepsItsJob) {
    // A leftover partial download is found by its hidden name, a dot, the model's filename and
    // ".kelvanor.part". One with this size gives the plan the status "partial_conflict".
    FakeComfyuiDesktop::sparse_file(
        desktop.checkpoints() / ".sd_xl_base_1.0.safetensors.kelvanor.part", 6938078335);
    // The surrounding blanks are trimmed before the lookup: " sdxl_base\n" comes back as
    // "sdxl_base".
    const auto plan =
        call("prepare_comfyui_model_install", {{"request", {{"model_id", " sdxl_base\n"}}}});
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_TRUE(
        plan->starts_with(R"({"schema_version":"kelvanor.comfyui_model_install_plan.v1",)"
                          R"("catalog_version":"2026-08-08.1","status":"partial_conflict",)"))
        << *plan;
    EXPECT_NE(plan->find(R"("model":{"id":"sdxl_base",)"), std::string::npos);
    // The plan names the model but reveals neither the local path nor where the file is downloaded
    // from.
    EXPECT_EQ(plan->find(desktop.root().string()), std::string::npos);
    EXPECT_EQ(plan->find("download_url"), std::string::npos);
    EXPECT_EQ(plan->find("resolve/"), std::string::npos);

    // A list is accepted as a request, its first item standing for the model id. The error is
    // therefore the catalog's and not one about arguments.
    const auto positional = call("prepare_comfyui_model_install", {{"request", {"nope"}}});
    ASSERT_FALSE(positional);
    EXPECT_EQ(positional.error(), "Modèle IA Image absent du catalogue épinglé.");
    // An absent model id is no decoding error either: it ends in the same failed lookup.
    const auto empty = call("prepare_comfyui_model_install", {{"request", json::object()}});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Modèle IA Image absent du catalogue épinglé.");
    // A value of the wrong type does fail while decoding, and that error names the command.
    const auto wrong = call("prepare_comfyui_model_install", {{"request", {{"model_id", 3}}}});
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("prepare_comfyui_model_install"), std::string::npos);
}

TEST_F(ImageLibraryRoad, VerificationDocumentsAndTheirErrors) {
    // "abd" is as long as the expected "abc", so a check of the size alone would let it pass; the
    // mismatch has to come from the content.
    test::write_text_file(desktop.checkpoints() / "tiny.safetensors", "abd");
    const auto mismatch =
        call("verify_comfyui_catalog_model", {{"request", {{"model_id", " tiny "}}}});
    ASSERT_TRUE(mismatch) << mismatch.error();
    EXPECT_NE(mismatch->find(R"("model_id":"tiny","label":"Tiny · test","status":"mismatch")"),
              std::string::npos);
    // Ids are trimmed but their case counts: " tiny " is found above, "Tiny" is not.
    const auto missing =
        call("verify_comfyui_catalog_model", {{"request", {{"model_id", "Tiny"}}}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Modèle IA Image absent du catalogue épinglé.");
}

// Walks the store through four states in turn, each built on the one before. The refusal must come
// from the command's own checks, before the user is asked anything.
TEST_F(ImageLibraryRoad, RemovalRefusedBeforeAnyDialog) {
    const fs::path model = desktop.checkpoints() / "tiny.safetensors";
    const std::string not_verified =
        "Seul un modèle du catalogue vérifié peut être supprimé par Kelvanor.";
    const json request = {{"request", {{"model_id", "tiny"}}}};
    EXPECT_EQ(call("remove_comfyui_catalog_model", request).error(), not_verified); // not_found
    test::write_text_file(desktop.root() / "real", "abc");
    fs::create_directories(desktop.checkpoints());
    // The link leads to the right bytes and is still refused, because the entry in the store must
    // itself be the model file.
    fs::create_symlink(desktop.root() / "real", model);
    EXPECT_EQ(call("remove_comfyui_catalog_model", request).error(), not_verified); // a link
    fs::remove(model);
    test::write_text_file(model, "abd");
    EXPECT_EQ(call("remove_comfyui_catalog_model", request).error(), not_verified); // mismatch
    test::write_text_file(model, "abc");
    // The file is now the right one, so the running download is the only reason left to refuse.
    ASSERT_TRUE(library->start({{"run_id", "r1"}, {"status", "downloading"}}));
    EXPECT_EQ(call("remove_comfyui_catalog_model", request).error(),
              "Un téléchargement IA Image est déjà en cours.");
    EXPECT_TRUE(dialogs->confirms().empty());
    EXPECT_TRUE(fs::exists(model));
}

TEST_F(ImageLibraryRoad, DeclineKeepsAndAcceptRemovesOnlyTheModel) {
    const fs::path model = desktop.checkpoints() / "tiny.safetensors";
    const fs::path partial = desktop.checkpoints() / ".tiny.safetensors.kelvanor.part";
    test::write_text_file(model, "abc");
    test::write_text_file(partial, "a");
    const json request = {{"request", {{"model_id", "tiny"}}}};

    // A decline comes back as an error whose text starts with a fixed code, and the file stays.
    dialogs->will_confirm(false);
    EXPECT_EQ(call("remove_comfyui_catalog_model", request).error(),
              "image_model_removal_cancelled_by_user: suppression annulée dans la boîte de "
              "dialogue système");
    EXPECT_TRUE(fs::exists(model));
    ASSERT_EQ(dialogs->confirms().size(), 1u);
    EXPECT_EQ(dialogs->confirms()[0].title, "Supprimer un modèle ComfyUI");
    EXPECT_EQ(dialogs->confirms()[0].confirm_label, "Supprimer le modèle");
    EXPECT_EQ(dialogs->confirms()[0].cancel_label, "Conserver");

    // The file still verifies after the decline, so the second attempt gets as far as the dialog,
    // which this time can't be shown.
    dialogs->will_fail({DialogFailure::no_window, ""});
    EXPECT_EQ(call("remove_comfyui_catalog_model", request).error(),
              "Fenêtre native Kelvanor indisponible.");

    dialogs->will_confirm(true);
    const auto removed = call("remove_comfyui_catalog_model", request);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_NE(removed->find(R"("status":"removed","filename":"tiny.safetensors")"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(model));
    // The partial file next to the model belongs to a download and is not part of what the user
    // agreed to remove.
    EXPECT_TRUE(fs::exists(partial));
}

// Checks that the removal looks again at the file and at the download state once the user has
// answered. Without that second look, a file swapped while the dialog is open would be deleted on
// the strength of the first check.
TEST_F(ImageLibraryRoad, WhatChangesDuringTheDialogStopsTheRemoval) {
    const fs::path model = desktop.checkpoints() / "tiny.safetensors";
    const json request = {{"request", {{"model_id", "tiny"}}}};
    // This dialog runs `during` while the question is open. It replaces the fixture's scripted
    // dialogs in the context, which would otherwise still be used.
    auto swapping = std::make_shared<test::DialogWithSideEffect>();
    context->app.dialogs = swapping;

    struct Case {
        const char* name;
        std::function<void()> during;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"content_swapped",
         [&] {
             // Again three bytes, like "abc", so the size can't give the swap away.
             fs::remove(model);
             test::write_text_file(model, "xyz");
         },
         "Le modèle a changé depuis la confirmation ; suppression refusée."},
        {"replaced_by_a_link",
         [&] {
             // The target holds the right content, so following the link and hashing would find
             // nothing changed.
             test::write_text_file(desktop.root() / "real", "abc");
             fs::remove(model);
             fs::create_symlink(desktop.root() / "real", model);
         },
         "Le modèle a changé depuis la confirmation ; suppression refusée."},
        {"download_started",
         [&] {
             // Has to stay the last case: the run remains in `library`, and a later case would be
             // refused before its dialog opened.
             ASSERT_TRUE(library->start({{"run_id", "r2"}, {"status", "starting"}}));
         },
         "Un téléchargement IA Image est déjà en cours."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link left by the second case, not its target; writing without this step
        // would go through the link into "real".
        fs::remove(model);
        test::write_text_file(model, "abc");
        swapping->during = c.during;
        EXPECT_EQ(call("remove_comfyui_catalog_model", request).error(), c.error);
        // `symlink_status` looks at the entry itself, so a link left in place counts as existing
        // too.
        EXPECT_TRUE(fs::exists(fs::symlink_status(model)));
    }
    // One question per case proves that each removal passed its first checks and was stopped only
    // afterwards.
    EXPECT_EQ(swapping->asked, 3);
}

TEST_F(ImageLibraryRoad, ExportWritesIntoDownloads) {
    // The variable belongs to the whole process, so its value is put back for the tests that
    // follow.
    const char* old = std::getenv("XDG_DOWNLOAD_DIR");
    // Copied at once, because `setenv` may invalidate the text that `getenv` returned. Afterwards
    // `old` only tells whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DOWNLOAD_DIR", (desktop.root() / "Downloads").c_str(), 1);
    // The Downloads folder doesn't exist yet. The export refuses instead of creating it, whereas
    // it does create the folders below it.
    const auto missing =
        call("export_comfyui_workflow_pack", {{"request", {{"pack_id", "starter_sd15_512"}}}});
    fs::create_directories(desktop.root() / "Downloads");
    const auto receipt =
        call("export_comfyui_workflow_pack", {{"request", {{"pack_id", " starter_sd15_512 "}}}});
    const auto unknown = call("export_comfyui_workflow_pack", {{"request", json::object()}});
    if (old)
        ::setenv("XDG_DOWNLOAD_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DOWNLOAD_DIR");
    // The results are checked only after the environment is restored, since a failing ASSERT
    // leaves the test at once and would skip that step.
    EXPECT_EQ(missing.error(), "Dossier Téléchargements indisponible.");
    ASSERT_TRUE(receipt) << receipt.error();
    EXPECT_NE(receipt->find(R"("filename":"kelvanor-starter_sd15_512-77.json")"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(desktop.root() / "Downloads" / "Kelvanor" / "ComfyUI-Workflows" /
                           "kelvanor-starter_sd15_512-77.json"));
    EXPECT_EQ(unknown.error(), "Pack de workflow IA Image inconnu.");
}

TEST_F(ImageLibraryRoad, InstallAnswersAtOnceAndTheTransferEndsTheRunInTheBackground) {
    const json request = {{"request", {{"model_id", "tiny"}}}};
    dialogs->will_confirm(false);
    EXPECT_EQ(call("start_comfyui_model_install", request).error(),
              "image_model_install_cancelled_by_user: téléchargement annulé dans la boîte de "
              "dialogue système");
    // A declined install leaves no run behind, so the read answers the JSON text "null".
    EXPECT_EQ(call("get_comfyui_model_download").value(), "null");

    // The tiny row names no source: the transfer refuses it without a connection.
    dialogs->will_confirm(true);
    // The answer is the run as it was created, still "starting"; its outcome can only be learned
    // by asking again with the run id.
    const auto started = call("start_comfyui_model_install", request);
    ASSERT_TRUE(started) << started.error();
    const json run = json::parse(*started);
    EXPECT_EQ(run["status"], "starting");
    const std::string run_id = run["run_id"];
    json last;
    // Waits at most 400 times 25 ms, about ten seconds. If the run is still going by then, the
    // check of the status below fails and prints the last document.
    for (int i = 0; i < 400; ++i) {
        last = json::parse(call("get_comfyui_model_download", {{"runId", run_id}}).value());
        if (last["status"] != "starting" && last["status"] != "downloading")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(last["status"], "failed") << last.dump();
    EXPECT_FALSE(last["failure_class"].is_null());
    EXPECT_FALSE(fs::exists(desktop.checkpoints() / "tiny.safetensors"));
    EXPECT_EQ(call("start_comfyui_model_install", {{"request", {{"model_id", 3}}}})
                      .error()
                      .find("start_comfyui_model_install") != std::string::npos,
              true);
}

TEST_F(ImageLibraryRoad, DownloadReadAndCancelOnTheManagedState) {
    // A null `runId` is accepted as if it were absent. Cancelling is stricter and needs an id.
    EXPECT_EQ(call("get_comfyui_model_download", {{"runId", nullptr}}).value(), "null");
    const auto missing = call("cancel_comfyui_model_download", json::object());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("runId"), std::string::npos) << missing.error();
    // The run is put straight into the state with no transfer working on it, so nothing can move
    // it on from "cancel_requested" before it is read back.
    ASSERT_TRUE(
        library->start(new_model_download_run("imgdl-7", test::tiny_catalog_model(), 0, false, 5)));
    const auto cancelled = call("cancel_comfyui_model_download", {{"runId", "imgdl-7"}});
    ASSERT_TRUE(cancelled) << cancelled.error();
    EXPECT_TRUE(cancelled->starts_with(
        R"({"schema_version":"kelvanor.comfyui_model_download.v1","run_id":"imgdl-7","status":"cancel_requested",)"));
    EXPECT_EQ(call("get_comfyui_model_download", json::object()).value(), *cancelled);
}

} // namespace
} // namespace kelvanor
