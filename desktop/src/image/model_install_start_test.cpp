// The install start on a fake ComfyUI Desktop store with scripted dialogs:
// the consent texts, what stops the start before and after the dialog, the
// busy slot, and the run that registration puts in the slot and hands to the
// transfer.
#include "image/model_install_start.hpp"

#include "fakes/fake_comfyui_desktop.hpp"
#include "image/comfyui_model_store.hpp"
#include "image/model_download_run.hpp"
#include "support/dialog_with_side_effect.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FakeComfyuiDesktop;

// Written out again here instead of shared with the code, so a changed wording fails the tests.
constexpr std::string_view kBusy = "Un téléchargement IA Image est déjà en cours.";
constexpr std::string_view kChanged = "Le préflight a changé ; préparez de nouveau l'installation.";
constexpr std::string_view kRefused = "Le préflight n'autorise pas cette installation de modèle.";

// Runs the whole command against a fake store on disk. The plan builder and the library state are
// the real ones; the dialogs, the volumes, the transfer and the clock are replaced.
class InstallStart : public ::testing::Test {
  protected:
    InstallStart() {
        app.dialogs = dialogs;
        env.plan = [this](std::string_view id) -> Result<ModelInstallPlan> {
            // Counted before the hook runs, so before_plan sees 1 for the plan behind the dialog
            // and 2 for the fresh one.
            ++plans;
            // Runs before the store is read, so whatever the hook changes is seen by this very
            // plan. It may also throw, to play a failing plan.
            if (before_plan)
                before_plan(plans);
            const auto model = test::catalog_with_tiny_row(id);
            if (!model)
                return fail(std::string(kCatalogModelMissingText));
            // The configuration is read anew for each plan, as a file may appear between the two.
            return build_model_install_plan(*model, read_comfyui_desktop_config(), volumes);
        };
        // Records the hand-over and runs nothing, so a started run stays "starting" until a test
        // writes another status.
        env.start_transfer = [this](ModelTransferStart start) { started.push_back(start); };
        env.now_ms = [] { return std::uint64_t{1700000000000}; };
    }

    Result<std::string> start(std::string_view model_id) {
        return start_comfyui_model_install(app, state, model_id, env);
    }

    // A run of `status` in the slot, as an earlier start and its transfer left it.
    void put_run(const std::string& run_id, const std::string& status) {
        // Registers first and then sets the status, because new_model_download_run always produces
        // "starting". The slot must be free when this is called.
        ASSERT_TRUE(
            state->start(new_model_download_run(run_id, test::tiny_catalog_model(), 0, false, 1)));
        ASSERT_TRUE(state->update(run_id, [&](json& run) { run["status"] = status; }));
    }

    // Gives a null json for an empty slot, which the tests compare with nullptr.
    json current() { return state->get(std::nullopt).value(); }

    std::vector<fs::path> checkpoint_files() {
        std::vector<fs::path> out;
        // directory_iterator throws on a missing directory, so a store without the folder counts
        // as having no files.
        if (fs::exists(desktop.checkpoints()))
            for (const auto& entry : fs::directory_iterator(desktop.checkpoints()))
                out.push_back(entry.path().filename());
        return out;
    }

    FakeComfyuiDesktop desktop;
    // One volume that reports 80 GiB for any path, far above the 4265146304 bytes of the largest
    // model used here, so space does not decide these tests.
    VolumeProbe volumes{
        [] { return std::vector<std::string>{"/"}; },
        [](const std::string&) { return std::optional<std::uint64_t>(80ULL << 30); }};
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    AppHandle app;
    std::shared_ptr<ImageModelLibraryState> state = std::make_shared<ImageModelLibraryState>();
    ModelInstallStartEnv env;
    std::function<void(int)> before_plan;
    int plans = 0;
    std::vector<ModelTransferStart> started;
};

TEST(InstallSizeText, GigabytesWithTwoDecimalsElseWholeMegabytes) {
    // The first two pairs sit on either side of 1 GiB. 1000000000 bytes is 953.67 MiB and shows as
    // "954 Mo", which checks rounding to nearest and not down.
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {1073741823, "1024 Mo"}, {1073741824, "1.00 Go"}, {1000000000, "954 Mo"},
        {4265146304, "3.97 Go"}, {6938078334, "6.46 Go"}, {0, "0 Mo"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(install_size_text(bytes), text) << bytes;
}

TEST_F(InstallStart, DeclineKeepsTheLastRunAndWritesNothing) {
    put_run("imgdl-old", "failed");
    dialogs->will_confirm(false);
    const auto answer = start("sd15_starter");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "image_model_install_cancelled_by_user: téléchargement annulé dans "
                              "la boîte de dialogue système");
    // The failed run is still in the slot because registration comes after the consent.
    EXPECT_EQ(current()["run_id"], "imgdl-old");
    EXPECT_EQ(current()["status"], "failed");
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(checkpoint_files().empty());

    // A fresh install: no resume, so the seventh line is empty.
    const auto asked = dialogs->confirms();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Installer un modèle ComfyUI");
    EXPECT_EQ(asked[0].confirm_label, "Télécharger et vérifier");
    EXPECT_EQ(asked[0].cancel_label, "Annuler");
    // The lone "\n" after the licence is the empty resume line. The full comparison also fixes the
    // order of the lines.
    EXPECT_EQ(asked[0].message,
              "Local Tarvelo va télécharger un modèle public épinglé vers la catégorie "
              "checkpoints de ComfyUI.\n\n"
              "Modèle : Stable Diffusion 1.5 · démarrage\n"
              "Taille exacte : 3.97 Go\n"
              "Éditeur : Comfy Org archive\n"
              "Licence : creativeml-openrail-m\n"
              "\n"
              "Le fichier final ne sera créé qu'après vérification de la taille et du SHA-256. "
              "Aucun fichier existant ne sera écrasé.");
}

TEST_F(InstallStart, AnExistingFinalFileIsRefusedBeforeTheDialog) {
    // The two contents have the same length and differ in the last byte. Both are refused, so a
    // file under the final name blocks the install whatever it holds.
    test::write_text_file(desktop.checkpoints() / "tiny.safetensors", "abc");
    EXPECT_EQ(start("tiny").error(), kRefused);
    test::write_text_file(desktop.checkpoints() / "tiny.safetensors", "abd");
    EXPECT_EQ(start("tiny").error(), kRefused);
    // No dialog answer is scripted in this test, since the refusal must come before the user is
    // asked.
    EXPECT_TRUE(dialogs->confirms().empty());
    EXPECT_EQ(current(), nullptr);
}

TEST_F(InstallStart, AFinalFileAppearingDuringTheDialogStopsTheStart) {
    auto during = std::make_shared<test::DialogWithSideEffect>();
    // Writes the file while the dialog is open, after the first plan allowed the install and
    // before the second one looks.
    during->during = [&] {
        test::write_text_file(desktop.checkpoints() / "tiny.safetensors", "abc");
    };
    app.dialogs = during;
    EXPECT_EQ(start("tiny").error(), kChanged);
    // The consent must be followed by a second plan; with one plan the new file would go
    // unnoticed.
    EXPECT_EQ(plans, 2);
    EXPECT_EQ(current(), nullptr);
    EXPECT_TRUE(started.empty());
}

TEST_F(InstallStart, EveryActiveStatusKeepsTheSlotBusy) {
    for (const std::string status : {"starting", "downloading", "verifying", "cancel_requested"}) {
        // A new state for each status, as put_run could not register over the active run of the
        // previous pass.
        state = std::make_shared<ImageModelLibraryState>();
        put_run("imgdl-busy", status);
        // The user is still asked when the slot is busy: the busy check belongs to
        // start_model_download, which runs after the consent.
        dialogs->will_confirm(true);
        EXPECT_EQ(start("tiny").error(), kBusy) << status;
        EXPECT_EQ(current()["status"], status);
    }
    EXPECT_TRUE(started.empty());

    // The slot still holds the active run of the last pass, and the broken lock's text wins over
    // the busy one.
    state->mark_broken();
    dialogs->will_confirm(true);
    EXPECT_EQ(start("tiny").error(), "État de téléchargement IA Image indisponible.");
}

TEST_F(InstallStart, ARunRegisteredWhileTheFreshPlanRunsWins) {
    // The second plan is the fresh one: another start registers meanwhile.
    before_plan = [&](int n) {
        // By the second plan the idle check has already passed, so the refusal has to come from
        // state->start, which checks the slot again.
        if (n == 2)
            put_run("imgdl-other", "starting");
    };
    dialogs->will_confirm(true);
    EXPECT_EQ(start("tiny").error(), kBusy);
    EXPECT_EQ(current()["run_id"], "imgdl-other");
    EXPECT_TRUE(started.empty());
}

TEST_F(InstallStart, AFailedRunIsReplacedAndTheTransferGetsTheNewOne) {
    put_run("imgdl-old", "failed");
    dialogs->will_confirm(true);
    // The spaces around the id are deliberate input: the row must still be found.
    const auto answer = start(" tiny ");
    ASSERT_TRUE(answer) << answer.error();
    const json run = json::parse(*answer);
    EXPECT_EQ(run["status"], "starting");
    // The value of the fixture's fixed clock.
    EXPECT_EQ(run["started_at_ms"], 1700000000000ULL);
    EXPECT_EQ(run["progress"]["bytes_downloaded"], 0);
    EXPECT_EQ(run["evidence"]["partial_file_preserved"], false);
    EXPECT_EQ(current()["run_id"], run["run_id"]);
    // There is one slot and no history, so the replaced run can no longer be read by its id.
    EXPECT_EQ(state->get(std::string("imgdl-old")).value(), nullptr);

    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].run_id, run["run_id"].get<std::string>());
    // Compares pointers: the transfer must write into the same state object that the page's reads
    // use.
    EXPECT_EQ(started[0].state, state);
    // A new run must not inherit a cancel request from the one it replaces.
    EXPECT_FALSE(started[0].cancel->load());
    EXPECT_EQ(started[0].job.final_path, desktop.checkpoints() / "tiny.safetensors");
    EXPECT_EQ(started[0].job.model.sha256, test::tiny_catalog_model().sha256);
    // Nothing is written by the start itself.
    EXPECT_TRUE(checkpoint_files().empty());
}

TEST_F(InstallStart, AKeptPartialRegistersWhereItStopped) {
    const auto model = find_catalog_model("sd15_starter").value();
    // The sparse file has the length of a partial without its data being written, and lies at the
    // path where the plan looks for a kept partial.
    FakeComfyuiDesktop::sparse_file(managed_partial_path(desktop.models(), model), 1000000000);
    dialogs->will_confirm(true);
    const auto answer = start("sd15_starter");
    ASSERT_TRUE(answer) << answer.error();
    const json run = json::parse(*answer);
    // Compared as json objects, so key order does not matter here. 1000000000 * 1000 / 4265146304
    // rounds down to 234.
    EXPECT_EQ(run["progress"], json({{"bytes_downloaded", 1000000000},
                                     {"bytes_total", 4265146304ULL},
                                     {"resumed_from_bytes", 1000000000},
                                     {"percent_tenths", 234}}));
    EXPECT_EQ(run["evidence"]["partial_file_preserved"], true);
    const std::string message = dialogs->confirms().at(0).message;
    // The line breaks on both sides make sure the text fills a whole line of the message.
    EXPECT_NE(message.find("\nTaille exacte : 3.97 Go\n"), std::string::npos) << message;
    EXPECT_NE(message.find("\nReprise : 954 Mo déjà reçus par Kelvanor\n"), std::string::npos)
        << message;
}

TEST_F(InstallStart, RunIdsAreFreshAndShaped) {
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        dialogs->will_confirm(true);
        const auto answer = start("tiny");
        ASSERT_TRUE(answer) << answer.error();
        ids.push_back(json::parse(*answer)["run_id"]);
        // Ends the run, as the second start would otherwise be refused as busy.
        ASSERT_TRUE(state->update(ids.back(), [](json& run) { run["status"] = "cancelled"; }));
    }
    for (const auto& id : ids) {
        // Six characters of prefix and 24 hex digits.
        EXPECT_EQ(id.size(), 30u);
        EXPECT_TRUE(std::regex_match(id, std::regex("imgdl-[0-9a-f]{24}"))) << id;
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(InstallStart, PlanAndDialogFailuresInTheirOwnWords) {
    // An unknown id fails in the first plan, so no dialog answer is needed.
    EXPECT_EQ(start("nope").error(), "Modèle IA Image absent du catalogue épinglé.");
    // The exception must not escape the command; its message is appended to the plan's error
    // prefix.
    before_plan = [](int) { throw std::runtime_error("lecture impossible"); };
    EXPECT_EQ(start("tiny").error(), "Préflight modèle IA Image interrompu : lecture impossible");
    // Without this reset the starts below would fail in the plan and not reach the dialog.
    before_plan = nullptr;

    // A dialog that fails is reported with its own text and is not taken for a decline.
    dialogs->will_fail({DialogFailure::no_window, ""});
    EXPECT_EQ(start("tiny").error(), "Fenêtre native Kelvanor indisponible.");
    dialogs->will_fail({DialogFailure::interrupted, "bus fermé"});
    EXPECT_EQ(start("tiny").error(), "Dialogue système Kelvanor interrompu : bus fermé");
    // None of these failures may leave a run in the slot.
    EXPECT_EQ(current(), nullptr);
}

} // namespace
} // namespace kelvanor
