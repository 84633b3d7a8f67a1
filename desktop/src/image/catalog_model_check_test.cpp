/*
 * Exercises verification and removal on small files in a fake ComfyUI Desktop store, with a
 * one-row catalog passed in as the lookup. The fake has to exist before the calls, since the code
 * under test finds the checkpoints folder by reading the desktop configuration. Preparation and
 * removal are called directly, one after the other, so no native dialog takes part.
 */
#include "image/catalog_model_check.hpp"

#include "core/plain_text.hpp"
#include "core/sha256.hpp"
#include "fakes/fake_comfyui_desktop.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FakeComfyuiDesktop;

// Trims the id but keeps its case: "  tiny " finds the row, "TINY" does not. The row describes a
// file of 3 bytes holding "abc".
std::optional<CatalogModel> tiny_lookup(std::string_view id) {
    if (trim_white_space(id) != "tiny")
        return std::nullopt;
    return test::tiny_catalog_model();
}

// Each case puts something different under the catalog name, then compares the serialized fields,
// so the null values are checked as well.
TEST(CatalogModelCheck, VerificationOutcomes) {
    const std::string abc = sha256_hex("abc");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> setup;
        const char* status;
        json observed_size, observed_sha256;
        bool size_verified, sha256_verified;
    };
    // "ab" fails on size and leaves the hash null, while "abd" has the right length and so reaches
    // the hash, which then differs.
    const std::vector<Case> cases = {
        {"no_file", [](const fs::path&) {}, "not_found", nullptr, nullptr, false, false},
        {"folder", [](const fs::path& f) { fs::create_directories(f); }, "not_found", nullptr,
         nullptr, false, false},
        {"link_to_a_valid_file",
         [](const fs::path& f) {
             // The target holds the right bytes, so following the link would give "verified";
             // "not_found" shows that it was not followed.
             test::write_text_file(f.parent_path() / "real", "abc");
             fs::create_symlink(f.parent_path() / "real", f);
         },
         "not_found", nullptr, nullptr, false, false},
        {"one_byte_short", [](const fs::path& f) { test::write_text_file(f, "ab"); }, "mismatch", 2,
         nullptr, false, false},
        {"one_byte_changed", [](const fs::path& f) { test::write_text_file(f, "abd"); }, "mismatch",
         3, sha256_hex("abd"), true, false},
        {"verified", [](const fs::path& f) { test::write_text_file(f, "abc"); }, "verified", 3, abc,
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case keeps one setup's file, folder or link out of the next.
        FakeComfyuiDesktop desktop;
        fs::create_directories(desktop.checkpoints());
        c.setup(desktop.checkpoints() / "tiny.safetensors");
        const auto verification = verify_catalog_model("  tiny ", tiny_lookup);
        ASSERT_TRUE(verification.has_value()) << verification.error();
        const json doc = json::parse(serialize_model_verification(*verification));
        EXPECT_EQ(doc["status"], c.status);
        EXPECT_EQ(doc["observed_size_bytes"], c.observed_size);
        EXPECT_EQ(doc["observed_sha256"], c.observed_sha256);
        EXPECT_EQ(doc["size_verified"], c.size_verified);
        EXPECT_EQ(doc["sha256_verified"], c.sha256_verified);
    }
    FakeComfyuiDesktop desktop;
    test::write_text_file(desktop.checkpoints() / "tiny.safetensors", "abc");
    // Compares the whole text, because the parsed comparisons above would not notice a change in
    // key order.
    EXPECT_EQ(serialize_model_verification(verify_catalog_model("tiny", tiny_lookup).value()),
              R"({"schema_version":"kelvanor.comfyui_model_verification.v1","model_id":"tiny",)"
              R"("label":"Tiny · test","status":"verified","filename":"tiny.safetensors",)"
              R"("expected_size_bytes":3,"observed_size_bytes":3,"expected_sha256":")" +
                  abc + R"(","observed_sha256":")" + abc +
                  R"(","size_verified":true,"sha256_verified":true,)"
                  R"("file_contents_exported":false,"absolute_path_exposed":false})");
}

TEST(CatalogModelCheck, VerificationErrors) {
    FakeComfyuiDesktop desktop;
    // The lookup fails before the configuration is read, so this error is about the catalog
    // although the store is in place.
    auto missing = verify_catalog_model("TINY", tiny_lookup);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Modèle IA Image absent du catalogue épinglé.");
    // With the configuration gone, a known id gets past the lookup and fails on the store instead.
    fs::remove(desktop.config_file());
    auto unconfigured = verify_catalog_model("tiny", tiny_lookup);
    ASSERT_FALSE(unconfigured.has_value());
    EXPECT_EQ(
        unconfigured.error(),
        "Installez puis lancez ComfyUI Desktop une première fois avant de gérer ses modèles.");
}

TEST(CatalogModelCheck, RemovalDeletesOnlyTheVerifiedFile) {
    FakeComfyuiDesktop desktop;
    ImageModelLibraryState state;
    const fs::path model = desktop.checkpoints() / "tiny.safetensors";
    const fs::path partial = desktop.checkpoints() / ".tiny.safetensors.kelvanor.part";
    test::write_text_file(model, "abc");
    test::write_text_file(partial, "ab");
    // Same bytes as the model under another name: its survival shows that deletion goes by the
    // name and not by the contents.
    test::write_text_file(desktop.checkpoints() / "other.safetensors", "abc");

    const auto confirmation = prepare_catalog_model_removal(state, "tiny", tiny_lookup);
    ASSERT_TRUE(confirmation.has_value()) << confirmation.error();
    EXPECT_EQ(confirmation->dialog.message,
              "Local Tarvelo va supprimer le modèle vérifié suivant de la catégorie checkpoints "
              ":\n\nTiny · test\ntiny.safetensors\n\nLe SHA-256 sera revérifié juste avant la "
              "suppression. Aucun autre fichier ne sera touché.");
    const auto removal = remove_catalog_model(state, "tiny", tiny_lookup);
    ASSERT_TRUE(removal.has_value()) << removal.error();
    EXPECT_FALSE(fs::exists(model));
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(desktop.checkpoints() / "other.safetensors"));
    const std::string text = serialize_model_removal(*removal);
    // The removal time changes from run to run, so the text is checked up to that number and again
    // after it.
    EXPECT_TRUE(text.starts_with(
        R"({"schema_version":"kelvanor.comfyui_model_removal.v1","model_id":"tiny","label":"Tiny · test",)"
        R"("status":"removed","filename":"tiny.safetensors","removed_at_ms":)"));
    EXPECT_TRUE(text.ends_with(
        R"(,"sha256_verified_before_removal":true,"partial_removed":false,"other_files_removed":false,)"
        R"("absolute_path_exposed":false})"));

    // The file is now gone, so verification succeeds with "not_found" and preparation refuses it
    // with the same text as a mismatch. The partial file left in the folder does not count as the
    // model.
    const auto again = prepare_catalog_model_removal(state, "tiny", tiny_lookup);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(),
              "Seul un modèle du catalogue vérifié peut être supprimé par Kelvanor.");
}

} // namespace
} // namespace kelvanor
