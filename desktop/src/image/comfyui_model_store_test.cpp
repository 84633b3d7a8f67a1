/*
 * Checks how the Desktop configuration is read and how the checkpoints destination is prepared, on
 * a fake desktop built on disk. A table of cases rewrites the configuration file and compares
 * either the resulting folder or the error; a separate test removes the environment variables. The
 * destination tests change one tree step by step, so the order of their blocks matters.
 */
#include "image/comfyui_model_store.hpp"

#include "fakes/fake_comfyui_desktop.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// JSON allows blanks after the document, so the padding changes the size and nothing else. `size`
// must be at least the text's length, or the unsigned subtraction wraps.
std::string padded_to(std::string text, std::size_t size) {
    text.append(size - text.size(), ' ');
    return text;
}

TEST(ComfyuiDesktopConfig, ReadsTheModelsFolderOrSaysWhy) {
    test::FakeComfyuiDesktop desktop;
    const std::string base = (desktop.root() / "ComfyUI").string();
    const std::string valid = "{\"basePath\":\"" + base + "\"}";
    // One row of the table: `setup` puts the configuration in place just before the read, and its
    // lambda refers to the locals above.
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string_view code; // empty: the models folder
        // When left empty, the detail is not compared.
        std::string_view detail = {};
    };
    // The cap cases sit on both sides of 128 * 1024 = 131072 bytes: that size is accepted and one
    // more byte is refused.
    const std::vector<Case> cases = {
        {"valid", [&] { desktop.write_config(valid); }, ""},
        {"blanks_around", [&] { desktop.write_config("{\"basePath\":\" \\t" + base + " \\n\"}"); },
         ""},
        {"base_path_key", [&] { desktop.write_config("{\"base_path\":\"" + base + "\"}"); }, ""},
        {"no_file", [&] { fs::remove(desktop.config_file()); }, "config_not_found",
         "Installez puis lancez ComfyUI Desktop une première fois avant de gérer ses modèles."},
        {"folder",
         [&] {
             // A folder takes the place of the file, which is reported as a bad format and not as
             // an absent file.
             fs::remove(desktop.config_file());
             fs::create_directory(desktop.config_file());
         },
         "config_invalid",
         "Le fichier de configuration local ne respecte pas le format borné attendu."},
        {"at_the_cap", [&] { desktop.write_config(padded_to(valid, 131072)); }, ""},
        {"over_the_cap", [&] { desktop.write_config(padded_to(valid, 131073)); }, "config_invalid",
         "Le fichier de configuration local ne respecte pas le format borné attendu."},
        {"link_to_a_file",
         [&] {
             // The configuration file may itself be a link, unlike the folders that the
             // destination tests refuse.
             test::write_text_file(desktop.root() / "real.json", valid);
             fs::create_symlink(desktop.root() / "real.json", desktop.config_file());
         },
         ""},
        {"not_json", [&] { desktop.write_config("{\"basePath\":"); }, "config_invalid",
         "Le fichier local n'est pas un document JSON valide."},
        {"number_before_valid_base_path",
         [&] { desktop.write_config("{\"basePath\":42,\"base_path\":\"" + base + "\"}"); },
         "base_path_missing",
         "Ouvrez ComfyUI Desktop et terminez son initialisation avant de continuer."},
        {"array_root", [&] { desktop.write_config("[\"" + base + "\"]"); }, "base_path_missing"},
        {"blank", [&] { desktop.write_config("{\"basePath\":\"  \"}"); }, "base_path_missing"},
        {"relative", [&] { desktop.write_config("{\"basePath\":\"ComfyUI\"}"); },
         "base_path_invalid",
         "La configuration doit désigner un dossier local absolu sans remontée de chemin."},
        {"parent_component",
         [&] { desktop.write_config("{\"basePath\":\"" + base + "/../Other\"}"); },
         "base_path_invalid"},
    };
    for (const auto& c : cases) {
        // Puts the case name in each failure message, as the cases share the assertions below.
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Gives each case a clean start. remove_all is needed because one case leaves a folder and
        // another a link; for a link it removes the link and not the target.
        fs::remove_all(desktop.config_file(), ec);
        c.setup();
        const auto models = read_comfyui_desktop_config();
        if (c.code.empty()) {
            // A failed ASSERT leaves the whole test, so later cases do not run after it.
            ASSERT_TRUE(models.has_value()) << models.error().code;
            EXPECT_EQ(*models, fs::path(base) / "models");
            continue;
        }
        ASSERT_FALSE(models.has_value());
        EXPECT_EQ(models.error().code, c.code);
        if (!c.detail.empty()) {
            EXPECT_EQ(models.error().detail, c.detail);
        }
    }
}

TEST(ComfyuiDesktopConfig, WithoutAnyProfileFolder) {
    test::FakeComfyuiDesktop desktop;
    const char* home = std::getenv("HOME");
    // Copied because unsetenv may invalidate the pointer that getenv returned.
    const std::string saved_home = home ? home : "";
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    const auto models = read_comfyui_desktop_config();
    // Restored before the assertions, since a failing ASSERT returns early and would leave later
    // tests without HOME.
    if (home)
        ::setenv("HOME", saved_home.c_str(), 1);
    ASSERT_FALSE(models.has_value());
    EXPECT_EQ(models.error().code, "config_not_found");
    EXPECT_EQ(models.error().detail,
              "Le profil Windows ne publie pas son dossier de configuration.");
}

TEST(CheckpointsDestination, CreatesAMissingFolderAndRefusesLinks) {
    test::FakeComfyuiDesktop desktop;
    const fs::path target = desktop.checkpoints() / "v1-5-pruned-emaonly.safetensors";

    // The first call makes sure the folder exists, and the second finds a real folder and succeeds
    // without creating anything.
    ASSERT_TRUE(ensure_checkpoints_destination(target).has_value());
    EXPECT_TRUE(fs::is_directory(desktop.checkpoints()));
    EXPECT_TRUE(ensure_checkpoints_destination(target).has_value());

    // fs::remove deletes a folder only when it is empty, which holds because the check creates no
    // file at the target.
    fs::remove(desktop.checkpoints());
    fs::create_directory(desktop.root() / "elsewhere");
    // The link leads to a real folder and is still refused: what counts is the entry itself, not
    // where it points.
    fs::create_directory_symlink(desktop.root() / "elsewhere", desktop.checkpoints());
    auto refused = ensure_checkpoints_destination(target);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "destination_symlink_refused");
    EXPECT_EQ(refused.error().message,
              "La catégorie checkpoints est un lien ou n'est pas un dossier.");

    // Removes the link and leaves "elsewhere" in place.
    fs::remove(desktop.checkpoints());
    // Now the link is one level higher, at the models folder, with checkpoints absent below it.
    fs::rename(desktop.models(), desktop.root() / "real-models");
    fs::create_directory_symlink(desktop.root() / "real-models", desktop.models());
    refused = ensure_checkpoints_destination(target);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "Le dossier des modèles ComfyUI est un lien ou n'est pas un dossier.");
    // Shows that the refusal comes before the creation: nothing was made through the link.
    EXPECT_FALSE(fs::exists(desktop.root() / "real-models" / "checkpoints"));

    fs::remove(desktop.models());
    // A plain file in place of the models folder gets the same code as a link.
    test::write_text_file(desktop.models(), "a file");
    refused = ensure_checkpoints_destination(target);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "destination_symlink_refused");
}

TEST(CheckpointsDestination, UncreatableFolder) {
    test::FakeComfyuiDesktop desktop;
    // The models folder's metadata cannot be read (a file stands in the
    // path), so the check goes on to the creation, which fails.
    test::write_text_file(desktop.root() / "blocked", "a file");
    const auto refused = ensure_checkpoints_destination(desktop.root() / "blocked" / "models" /
                                                        "checkpoints" / "x.safetensors");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "destination_create_failed");
    EXPECT_EQ(refused.error().message, "La catégorie checkpoints ne peut pas être créée.");
    // A bare file name has no parent folder, so it is refused before the disk is consulted.
    const auto invalid = ensure_checkpoints_destination("x.safetensors");
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().code, "destination_invalid");
}

} // namespace
} // namespace kelvanor
