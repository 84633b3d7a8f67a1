/*
 * Checks the exported file byte for byte, the receipt, and the refusals that must leave existing
 * files as they were. Each test works in its own temporary directory with a fixed clock, so file
 * names are known in advance. The hook before the rename serves to stage a name conflict at the
 * last moment.
 */
#include "image/workflow_pack_export.hpp"

#include "core/sha256.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

WorkflowExportEnv fixed_clock(std::uint64_t ms) {
    return {[ms] { return ms; }, {}};
}

TEST(WorkflowPackExport, GoldenFileAndItsReceipt) {
    test::TempAppDir dir;
    // The id is padded with a space and a tab on purpose: the lookup accepts it, and the file name
    // and receipt carry the bare id.
    const auto receipt =
        export_workflow_pack_file(dir.root(), " starter_sd15_512\t", fixed_clock(1234));
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    const fs::path file =
        dir.root() / "Kelvanor" / "ComfyUI-Workflows" / "kelvanor-starter_sd15_512-1234.json";
    const std::string text = test::read_text_file(file);
    // The document holds no time, so one fixture fits whatever the clock says.
    EXPECT_EQ(text, test::read_text_file(fs::path(KELVANOR_FIXTURES_DIR) / "image" /
                                         "kelvanor-starter_sd15_512.json"));
    // Size and hash are worked out from the file read back, which ties the receipt's in-memory
    // figures to what reached the disk.
    EXPECT_EQ(
        *receipt,
        R"({"schema_version":"kelvanor.comfyui_workflow_export.v1","pack_id":"starter_sd15_512",)"
        R"("label":"Premier rendu SD 1.5 · 512","filename":"kelvanor-starter_sd15_512-1234.json",)"
        R"("destination":"downloads/Kelvanor/ComfyUI-Workflows","bytes_written":)" +
            std::to_string(fs::file_size(file)) + R"(,"content_sha256":")" + sha256_hex(text) +
            R"(","required_model_id":"sd15_starter","required_model_filename":"v1-5-pruned-emaonly.safetensors",)"
            R"("core_nodes_only":true,"model_download_started":false,"workflow_executed":false,)"
            R"("personal_data_included":false,"absolute_path_exposed":false})");
    EXPECT_EQ(receipt->find(dir.root().string()), std::string::npos);

    const auto sdxl = export_workflow_pack_file(dir.root(), "quality_sdxl_1024", fixed_clock(0));
    ASSERT_TRUE(sdxl.has_value());
    const std::string other = test::read_text_file(dir.root() / "Kelvanor" / "ComfyUI-Workflows" /
                                                   "kelvanor-quality_sdxl_1024-0.json");
    EXPECT_NE(other.find("\"sd_xl_base_1.0.safetensors\""), std::string::npos);
    // Eight spaces are four levels of two: document, nodes array, node, widget array. The missing
    // comma after 1 shows it ends the list.
    EXPECT_NE(other.find("        1024,\n        1024,\n        1\n"), std::string::npos);
}

TEST(WorkflowPackExport, RefusalsLeaveFilesAlone) {
    test::TempAppDir dir;
    const fs::path folder = dir.root() / "Kelvanor" / "ComfyUI-Workflows";
    // Apart from padding, ids match exactly: case and underscores count.
    for (const char* id : {"STARTER_SD15_512", "starter-sd15-512", ""}) {
        const auto refused = export_workflow_pack_file(dir.root(), id, fixed_clock(5));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "Pack de workflow IA Image inconnu.");
    }
    EXPECT_FALSE(fs::exists(folder));

    ASSERT_TRUE(export_workflow_pack_file(dir.root(), "starter_sd15_512", fixed_clock(5)));
    const std::string first = test::read_text_file(folder / "kelvanor-starter_sd15_512-5.json");
    // The same clock value yields the same name, so this stops at the check made before the
    // temporary is written.
    const auto collision =
        export_workflow_pack_file(dir.root(), "starter_sd15_512", fixed_clock(5));
    ASSERT_FALSE(collision.has_value());
    EXPECT_EQ(collision.error(), "Un workflow portant ce nom existe déjà.");
    EXPECT_EQ(test::read_text_file(folder / "kelvanor-starter_sd15_512-5.json"), first);

    WorkflowExportEnv racing = fixed_clock(6);
    // The rival file appears after the name check has passed, so only the no-replace rename can
    // catch it.
    racing.before_rename = [](const fs::path& final_path) {
        test::write_text_file(final_path, "arrived first");
    };
    const auto raced = export_workflow_pack_file(dir.root(), "starter_sd15_512", racing);
    ASSERT_FALSE(raced.has_value());
    EXPECT_TRUE(raced.error().starts_with("Impossible de finaliser le workflow : "))
        << raced.error();
    EXPECT_EQ(raced.error().find(dir.root().string()), std::string::npos);
    EXPECT_EQ(test::read_text_file(folder / "kelvanor-starter_sd15_512-6.json"), "arrived first");
    EXPECT_FALSE(fs::exists(folder / ".kelvanor-starter_sd15_512-6.json.tmp"));
}

TEST(WorkflowPackExport, MissingDownloadsFolderIsNotCreated) {
    test::TempAppDir dir;
    const char* old = std::getenv("XDG_DOWNLOAD_DIR");
    // Copied because setenv may invalidate the pointer getenv returned; `old` is later used only
    // to tell set from unset.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DOWNLOAD_DIR", (dir.root() / "Downloads").c_str(), 1);
    // The variable belongs to the whole process, so both results are collected and it is restored
    // before any ASSERT, which would leave the test early. The second call can reuse clock value 1
    // because the refused one wrote nothing.
    const auto refused = export_comfyui_workflow_pack("starter_sd15_512", fixed_clock(1));
    EXPECT_FALSE(fs::exists(dir.root() / "Downloads"));
    fs::create_directory(dir.root() / "Downloads");
    const auto written = export_comfyui_workflow_pack("starter_sd15_512", fixed_clock(1));
    if (old)
        ::setenv("XDG_DOWNLOAD_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DOWNLOAD_DIR");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Dossier Téléchargements indisponible.");
    EXPECT_TRUE(written.has_value());
}

} // namespace
} // namespace kelvanor
