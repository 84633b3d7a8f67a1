/*
 * Runs the inventory against fake ComfyUI Desktop trees built on disk. Each test creates its
 * FakeComfyuiDesktop first and then calls the build without arguments, so configuration reading,
 * walking, sorting and matching are exercised together. One test covers the rules for single
 * entries, one the item cap, and one the exact serialized text with its failure variant.
 */
#include "image/comfyui_model_inventory.hpp"

#include "fakes/fake_comfyui_desktop.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FakeComfyuiDesktop;

// Must equal the size the catalog gives for sd15_starter, or the size match expected below fails.
constexpr std::uint64_t kSd15Size = 4265146304;

// Flattens each item to "category:name", with "=id" added for a catalog match, so one comparison
// checks order, relative paths and ids together.
std::vector<std::string> names_of(const ImageModelInventory& inventory) {
    std::vector<std::string> out;
    for (const auto& item : inventory.items)
        out.push_back(item.category + ":" + item.name +
                      (item.catalog_model_id ? "=" + *item.catalog_model_id : ""));
    return out;
}

// One tree holds a case for each naming, depth and link rule, and the expected list shows which
// entries survive.
TEST(ModelInventory, FixtureTree) {
    FakeComfyuiDesktop desktop;
    const fs::path ck = desktop.checkpoints();
    FakeComfyuiDesktop::sparse_file(ck / "v1-5-pruned-emaonly.safetensors", kSd15Size);
    // A catalog file name with a wrong size: still detected by name, but as a size mismatch.
    FakeComfyuiDesktop::sparse_file(ck / "sd_xl_base_1.0.safetensors", 12);
    // The right name and size in a subfolder: listed, but without a catalog id.
    FakeComfyuiDesktop::sparse_file(ck / "sub" / "v1-5-pruned-emaonly.safetensors", kSd15Size);
    // Two folders down is the deepest level whose files are listed.
    FakeComfyuiDesktop::sparse_file(ck / "a" / "b" / "x.ckpt", 5);
    // Empty, yet enough to set `truncated`, because the folder itself lies past the depth limit.
    fs::create_directories(ck / "a" / "b" / "c");
    FakeComfyuiDesktop::sparse_file(ck / "MODEL.SafeTensors", 7);
    FakeComfyuiDesktop::sparse_file(ck / ".v1-5-pruned-emaonly.safetensors.kelvanor.part", 9);
    FakeComfyuiDesktop::sparse_file(ck / "notes.txt", 1);
    FakeComfyuiDesktop::sparse_file(ck / "noext", 1);
    // 149 letters and the 12 bytes of ".safetensors" make 161, one over the name limit; the next
    // file is exactly at it and is kept.
    FakeComfyuiDesktop::sparse_file(ck / (std::string(149, 'n') + ".safetensors"), 1); // 161
    FakeComfyuiDesktop::sparse_file(ck / (std::string(148, 'k') + ".safetensors"), 1); // 160
    fs::create_symlink(ck / "MODEL.SafeTensors", ck / "linked.safetensors");
    fs::create_directory_symlink(ck / "a", ck / "linked-folder");
    FakeComfyuiDesktop::sparse_file(desktop.root() / "elsewhere" / "vae.pt", 3);
    // The category folder itself is a link here, so vae.pt behind it is not counted and vae stays
    // at zero.
    fs::create_directory_symlink(desktop.root() / "elsewhere", desktop.models() / "vae");
    FakeComfyuiDesktop::sparse_file(desktop.models() / "loras" / "style.PTH", 4);
    FakeComfyuiDesktop::sparse_file(desktop.models() / "upscale_models" / "x4.bin", 2);

    const ImageModelInventory inventory = build_model_inventory();
    EXPECT_EQ(inventory.status, "ready");
    EXPECT_TRUE(inventory.truncated); // checkpoints/a/b/c
    // Case is ignored in the order: "MODEL" falls between the "k" name and "sd_xl", where byte
    // order would put it first.
    EXPECT_EQ(names_of(inventory),
              (std::vector<std::string>{"checkpoints:a/b/x.ckpt",
                                        "checkpoints:" + std::string(148, 'k') + ".safetensors",
                                        "checkpoints:MODEL.SafeTensors",
                                        "checkpoints:sd_xl_base_1.0.safetensors=sdxl_base",
                                        "checkpoints:sub/v1-5-pruned-emaonly.safetensors",
                                        "checkpoints:v1-5-pruned-emaonly.safetensors=sd15_starter",
                                        "loras:style.PTH", "upscale_models:x4.bin"}));
    ASSERT_EQ(inventory.catalog_models.size(), 2u);
    // Presence entries follow the catalog's order, not the order of the items.
    EXPECT_EQ(inventory.catalog_models[0].status, "detected_size_match");
    EXPECT_EQ(inventory.catalog_models[1].status, "detected_size_mismatch");
    EXPECT_TRUE(inventory.catalog_models[1].detected_by_filename);
    EXPECT_FALSE(inventory.catalog_models[1].size_matches);
    EXPECT_EQ(inventory.summary, "8 fichiers de modèle inventoriés dans cinq catégories bornées.");
    std::vector<std::string> order;
    for (const auto& c : inventory.categories)
        order.push_back(c.id + "=" + std::to_string(c.count) + "/" +
                        std::to_string(c.total_size_bytes));
    // Categories come in byte order, unlike the walk. The copy in the subfolder counts towards the
    // total, hence twice the large size.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "checkpoints=6/" + std::to_string(2 * kSd15Size + 12 + 5 + 7 + 1),
                         "controlnet=0/0", "loras=1/4", "upscale_models=1/2", "vae=0/0"}));
}

TEST(ModelInventory, StopsAt512ItemsInWalkOrder) {
    FakeComfyuiDesktop desktop;
    // Starting at 1000 gives each number four digits, so alphabetical order is also numeric order.
    for (int i = 0; i < 600; ++i)
        FakeComfyuiDesktop::sparse_file(
            desktop.models() / "loras" / ("l" + std::to_string(1000 + i) + ".safetensors"), 1);
    FakeComfyuiDesktop::sparse_file(desktop.checkpoints() / "z.ckpt", 1);
    FakeComfyuiDesktop::sparse_file(desktop.models() / "vae" / "a.pt", 1);

    const ImageModelInventory inventory = build_model_inventory();
    EXPECT_TRUE(inventory.truncated);
    ASSERT_EQ(inventory.items.size(), 512u);
    EXPECT_EQ(inventory.items.front().name, "z.ckpt");
    // z.ckpt takes the first place because checkpoints is walked first, leaving 511 for loras:
    // l1000 to l1510.
    EXPECT_EQ(inventory.items.back().name, "l1510.safetensors");
    for (const auto& item : inventory.items) {
        // The walk ends once the cap is reached in loras, so the vae file is not seen.
        EXPECT_NE(item.category, "vae");
    }
}

TEST(ModelInventory, EmptyStoreAndMissingConfigurationDocuments) {
    FakeComfyuiDesktop desktop;
    // The models folder exists without any category folder in it, which still gives a ready
    // document with five zero counts.
    fs::create_directories(desktop.models());
    // Comparing the whole text also fixes the order of the keys.
    EXPECT_EQ(
        serialize_model_inventory(build_model_inventory()),
        R"({"schema_version":"kelvanor.comfyui_model_inventory.v1","catalog_version":"2026-08-08.1",)"
        R"("status":"ready","headline":"Bibliothèque ComfyUI détectée",)"
        R"("summary":"0 fichier de modèle inventorié dans cinq catégories bornées.",)"
        R"("store":{"source":"comfyui_desktop_config","detected":true,"platform_supported":true,"absolute_path_exposed":false},)"
        R"("categories":[{"id":"checkpoints","count":0,"total_size_bytes":0},{"id":"controlnet","count":0,"total_size_bytes":0},)"
        R"({"id":"loras","count":0,"total_size_bytes":0},{"id":"upscale_models","count":0,"total_size_bytes":0},)"
        R"({"id":"vae","count":0,"total_size_bytes":0}],"items":[],"catalog_models":[)"
        R"({"model_id":"sd15_starter","status":"not_detected","detected_by_filename":false,"size_matches":false,"sha256_verified":false},)"
        R"({"model_id":"sdxl_base","status":"not_detected","detected_by_filename":false,"size_matches":false,"sha256_verified":false}],)"
        R"("truncated":false,"boundaries":{"model_directories_only":true,"symlinks_followed":false,)"
        R"("personal_images_read":false,"workflows_read":false,"file_contents_read":false,)"
        R"("absolute_paths_exposed":false,"max_items":512,"max_depth":2}})");

    // One file checks the singular form of the summary.
    FakeComfyuiDesktop::sparse_file(desktop.models() / "vae" / "one.pt", 1);
    EXPECT_EQ(build_model_inventory().summary,
              "1 fichier de modèle inventorié dans cinq catégories bornées.");

    // The store still holds its file, but without the configuration nothing is walked and the
    // items stay empty.
    fs::remove(desktop.config_file());
    const std::string text = serialize_model_inventory(build_model_inventory());
    EXPECT_NE(
        text.find(
            R"("status":"config_not_found","headline":"Configuration ComfyUI Desktop non détectée")"),
        std::string::npos);
    EXPECT_NE(
        text.find(
            R"("store":{"source":"comfyui_desktop_config","detected":false,"platform_supported":true)"),
        std::string::npos);
    // The failure document keeps the walk order: loras comes second here, where the ready document
    // has controlnet.
    EXPECT_NE(
        text.find(
            R"("categories":[{"id":"checkpoints","count":0,"total_size_bytes":0},{"id":"loras")"),
        std::string::npos);
    EXPECT_NE(
        text.find(R"({"model_id":"sdxl_base","status":"unknown","detected_by_filename":false)"),
        std::string::npos);
    EXPECT_NE(text.find(R"("items":[],)"), std::string::npos);
}

} // namespace
} // namespace kelvanor
