/*
 * Pins the catalog document, the id lookups and the hub origin setting. The setting is an
 * environment variable shared by the whole process, so tests that depend on the default origin
 * unset it first, and the one that changes it unsets it at the end. The document is compared
 * twice, with a literal and with a fixture file, so a catalog change has to reach both.
 */
#include "image/comfyui_model_catalog.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kelvanor {
namespace {

// Compares the whole text, so a renamed, moved or reformatted field fails as surely as a changed
// value. `cfg` has to stay `7.0`, not `7`.
TEST(ComfyModelCatalog, DocumentTextInFieldOrder) {
    ::unsetenv("KELVANOR_MODEL_HUB_URL");
    const std::string text = serialize_comfyui_model_catalog();
    // Two calls have to agree, as the catalog is rebuilt for each one.
    EXPECT_EQ(text, serialize_comfyui_model_catalog());
    EXPECT_EQ(
        text,
        R"({"schema_version":"kelvanor.comfyui_model_catalog.v1","catalog_version":"2026-08-08.1","models":[)"
        R"({"id":"sd15_starter","label":"Stable Diffusion 1.5 · démarrage","family":"stable_diffusion_1_5","category":"checkpoints",)"
        R"("filename":"v1-5-pruned-emaonly.safetensors","size_bytes":4265146304,"sha256":"6ce0161689b3853acaa03779ec93eafe75a02f4ced659bee03f50797806fa2fa",)"
        R"("license_id":"creativeml-openrail-m","publisher":"Comfy Org archive","repository":"Comfy-Org/stable-diffusion-v1-5-archive",)"
        R"("revision":"ce8e3e3657a9b767b33fc0171ff91fb04aed1b2f","source_page":"https://huggingface.co/Comfy-Org/stable-diffusion-v1-5-archive",)"
        R"("minimum_vram_gb":4,"comfortable_vram_gb":8,"vram_guidance_is_estimate":true},)"
        R"({"id":"sdxl_base","label":"Stable Diffusion XL · base 1.0","family":"stable_diffusion_xl","category":"checkpoints",)"
        R"("filename":"sd_xl_base_1.0.safetensors","size_bytes":6938078334,"sha256":"31e35c80fc4829d14f90153f4c74cd59c90b779f6afe05a74cd6120b893f7e5b",)"
        R"("license_id":"openrail++","publisher":"Stability AI","repository":"stabilityai/stable-diffusion-xl-base-1.0",)"
        R"("revision":"462165984030d82259a11f4367a4eed129e94a7b","source_page":"https://huggingface.co/stabilityai/stable-diffusion-xl-base-1.0",)"
        R"("minimum_vram_gb":8,"comfortable_vram_gb":12,"vram_guidance_is_estimate":true}],"workflow_packs":[)"
        R"({"id":"starter_sd15_512","label":"Premier rendu SD 1.5 · 512","summary":"Un graphe txt2img Core léger pour vérifier rapidement une installation locale.",)"
        R"("required_model_id":"sd15_starter","width":512,"height":512,"steps":20,"cfg":7.0,"seed":4242424242,"core_nodes_only":true,"cloud_required":false},)"
        R"({"id":"quality_sdxl_1024","label":"Premier rendu SDXL · 1024","summary":"Un graphe txt2img Core plus exigeant pour exploiter un GPU disposant de davantage de VRAM.",)"
        R"("required_model_id":"sdxl_base","width":1024,"height":1024,"steps":25,"cfg":7.0,"seed":4242424242,"core_nodes_only":true,"cloud_required":false}],)"
        R"("boundaries":{"user_supplied_url_allowed":false,"user_supplied_path_allowed":false,"pinned_revisions":true,)"
        R"("exact_size_and_sha256_required":true,"atomic_install":true,"cloud_api_used":false}})");
    // Names the one field that must not leak, so the failure is plain even if the expected text
    // above is edited along with the code.
    EXPECT_EQ(text.find("download_url"), std::string::npos);
}

// The page's demo copy is checked against the same file.
TEST(ComfyModelCatalog, SharedFixtureIsTheDocument) {
    ::unsetenv("KELVANOR_MODEL_HUB_URL");
    // Binary mode keeps line endings as they are. A file that cannot be opened reads as an empty
    // string and fails the comparison.
    std::ifstream in(std::string(KELVANOR_FIXTURES_DIR) + "/image/model-catalog.json",
                     std::ios::binary);
    const std::string fixture((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // The match is byte for byte, so even a newline at the end of the fixture breaks it.
    EXPECT_EQ(serialize_comfyui_model_catalog(), fixture);
}

// Blanks, tabs and line breaks around an id are dropped, but case and punctuation count:
// `sdxl-base` does not find `sdxl_base`.
TEST(ComfyModelCatalog, LookupsTrimThenCompareExactly) {
    const struct {
        const char* id;
        bool found;
    } cases[] = {
        {"sdxl_base", true},  {" \t\nsdxl_base \r\n", true},
        {"SDXL_BASE", false}, {"sdxl-base", false},
        {"", false},          {"sd15_starter", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_catalog_model(c.id).has_value(), c.found) << c.id;
    EXPECT_TRUE(find_workflow_pack(" starter_sd15_512 "));
    EXPECT_FALSE(find_workflow_pack("Starter_sd15_512"));
    // Follows a pack to the id of the model it needs.
    EXPECT_EQ(find_workflow_pack("quality_sdxl_1024")->required_model_id, "sdxl_base");
}

// Only the first row is kept as given, port included. The others fall back to the default: a wrong
// scheme, a `/` after the host, an `@`, and an empty value.
TEST(ComfyModelCatalog, HubOriginIsAnHttpsOriginSetting) {
    const struct {
        const char* setting;
        const char* origin;
    } cases[] = {
        {"https://hub.test:8443", "https://hub.test:8443"},
        {"http://hub.test", "https://huggingface.co"},
        {"https://hub.test/path", "https://huggingface.co"},
        {"https://user@hub.test", "https://huggingface.co"},
        {"", "https://huggingface.co"},
    };
    for (const auto& c : cases) {
        ::setenv("KELVANOR_MODEL_HUB_URL", c.setting, 1);
        // The variable is changed between calls in one process, so this also shows that the origin
        // is not remembered.
        EXPECT_EQ(model_hub_origin(), c.origin) << c.setting;
    }
    ::setenv("KELVANOR_MODEL_HUB_URL", "https://hub.test", 1);
    // The setting replaces the origin alone; repository, revision and file name still come from
    // the pinned row.
    EXPECT_EQ(
        find_catalog_model("sd15_starter")->download_url,
        "https://hub.test/Comfy-Org/stable-diffusion-v1-5-archive/resolve/"
        "ce8e3e3657a9b767b33fc0171ff91fb04aed1b2f/v1-5-pruned-emaonly.safetensors?download=true");
    ::unsetenv("KELVANOR_MODEL_HUB_URL");
}

} // namespace
} // namespace kelvanor
