/*
 * Checks the progress arithmetic, the exact text of a new record, and the read and cancel commands
 * on a real ImageModelLibraryState. No transfer runs; the tests write the later statuses through
 * update. The read and cancel test is one continuous sequence, from empty slot to starting, cancel
 * requested, completed and finally a broken lock, so its steps cannot be reordered.
 */
#include "image/model_download_run.hpp"

#include "fakes/fake_comfyui_desktop.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace kelvanor {
namespace {

TEST(ModelDownloadRun, PercentTenths) {
    // The rows cover rounding down, a zero total with and without bytes, the exact end, and one
    // byte too many, which is capped at 1000. In the last row the product would overflow 64 bits,
    // and the result must stay at 999 because one byte is still due.
    const struct {
        std::uint64_t downloaded, total;
        std::uint16_t tenths;
    } cases[] = {{1000000000, 4265146304, 234},
                 {0, 0, 0},
                 {5, 0, 0},
                 {4265146304, 4265146304, 1000},
                 {4265146305, 4265146304, 1000},
                 {UINT64_MAX - 1, UINT64_MAX, 999}};
    for (const auto& c : cases) {
        EXPECT_EQ(download_percent_tenths(c.downloaded, c.total), c.tenths)
            << c.downloaded << "/" << c.total;
    }
}

TEST(ModelDownloadRun, RegistrationDocumentInFieldOrder) {
    const std::string id = new_model_download_run_id();
    EXPECT_TRUE(std::regex_match(id, std::regex("imgdl-[0-9a-f]{24}"))) << id;
    // A real catalog row, so a change to its label, size, revision or hash also changes the text
    // expected below.
    const auto model = find_catalog_model("sd15_starter").value();
    // Compared as text and not as parsed JSON, since parsing would hide a change in key order.
    EXPECT_EQ(
        serialize_model_download_run(
            new_model_download_run("imgdl-1", model, 1000000000, true, 42)),
        R"({"schema_version":"kelvanor.comfyui_model_download.v1","run_id":"imgdl-1","status":"starting",)"
        R"("headline":"Téléchargement vérifié en préparation",)"
        R"("summary":"La source épinglée et la destination ComfyUI viennent d'être revérifiées.",)"
        R"("started_at_ms":42,"completed_at_ms":null,)"
        R"("model":{"id":"sd15_starter","label":"Stable Diffusion 1.5 · démarrage","filename":"v1-5-pruned-emaonly.safetensors",)"
        R"("expected_size_bytes":4265146304,"license_id":"creativeml-openrail-m","revision":"ce8e3e3657a9b767b33fc0171ff91fb04aed1b2f"},)"
        R"("progress":{"bytes_downloaded":1000000000,"bytes_total":4265146304,"resumed_from_bytes":1000000000,"percent_tenths":234},)"
        R"("integrity":{"algorithm":"SHA-256","expected_sha256":"6ce0161689b3853acaa03779ec93eafe75a02f4ced659bee03f50797806fa2fa",)"
        R"("observed_sha256":null,"size_verified":false,"sha256_verified":false,"atomic_rename_completed":false},)"
        R"("evidence":{"native_confirmation_recorded":true,"source":"pinned_hugging_face_revision","source_url_exposed":false,)"
        R"("trusted_redirect_policy":true,"proxy_used":false,"credentials_sent":false,"response_body_persisted":false,)"
        R"("partial_file_preserved":true,"existing_file_overwritten":false,"absolute_path_exposed":false,"cloud_inference_used":false},)"
        R"("failure_class":null})");
}

TEST(ModelDownloadRun, ReadAndCancel) {
    ImageModelLibraryState state;
    // On an empty slot the read succeeds with the text "null", while the cancel is an error.
    EXPECT_EQ(get_comfyui_model_download(state, std::nullopt).value(), "null");
    EXPECT_EQ(cancel_comfyui_model_download(state, "imgdl-1").error(),
              "Aucun téléchargement IA Image actif.");

    const auto model = test::tiny_catalog_model();
    ASSERT_TRUE(state.start(new_model_download_run("imgdl-1", model, 0, false, 1)));
    EXPECT_EQ(get_comfyui_model_download(state, std::string("imgdl-2")).value(), "null");
    EXPECT_NE(
        get_comfyui_model_download(state, std::string("imgdl-1"))->find(R"("status":"starting")"),
        std::string::npos);
    EXPECT_EQ(cancel_comfyui_model_download(state, "imgdl-2").error(),
              "Ce téléchargement IA Image n'est plus actif.");
    // The second pass cancels a run that is already "cancel_requested": repeating the request
    // succeeds and gives the same answer.
    for (int i = 0; i < 2; ++i) {
        const auto cancelled = cancel_comfyui_model_download(state, "imgdl-1");
        ASSERT_TRUE(cancelled) << cancelled.error();
        // The searched text spans two neighbouring keys, so it checks their order as well as their
        // values.
        EXPECT_NE(cancelled->find(R"("status":"cancel_requested","headline":"Arrêt demandé")"),
                  std::string::npos);
    }

    // A cancel that comes too late must not turn "completed" back into "cancel_requested".
    ASSERT_TRUE(state.update("imgdl-1", [](json& run) { run["status"] = "completed"; }));
    EXPECT_NE(cancel_comfyui_model_download(state, "imgdl-1")->find(R"("status":"completed")"),
              std::string::npos);
    // The last run stays readable after it ended.
    EXPECT_NE(get_comfyui_model_download(state, std::nullopt)->find(R"("run_id":"imgdl-1")"),
              std::string::npos);

    // Comes last because a broken lock makes the read and the cancel fail, even though the slot
    // still holds the completed run.
    state.mark_broken();
    EXPECT_EQ(get_comfyui_model_download(state, std::nullopt).error(),
              "État de téléchargement IA Image indisponible.");
    EXPECT_EQ(cancel_comfyui_model_download(state, "imgdl-1").error(),
              "État de téléchargement IA Image indisponible.");
}

} // namespace
} // namespace kelvanor
