// The proof export through the real command table and the real GTK dialogs,
// parented to a window "main" on an Xvfb display of its own: the user reads
// the confirmation, accepts it, picks a folder, and a signed file appears.
#include "command/all_commands.hpp"
#include "platform/gtk/gtk_dialogs.hpp"
#include "proof/proof_fixtures_test.hpp"
#include "support/xvfb_gtk.hpp"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the main loop until `found` gives something or 30 s pass.
GtkWidget* pump_until(const std::function<GtkWidget*()>& found) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    GtkWidget* widget = nullptr;
    while (!(widget = found()) && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE);
    return widget;
}

std::string text_property(GtkWidget* widget, const char* name) {
    gchar* value = nullptr;
    g_object_get(widget, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

using ProofExportWindow = test::MainWindowTest;

TEST_F(ProofExportWindow, TheRealDialogsLeadToASignedFile) {
    test::TempAppDir temp;
    const fs::path folder = temp.root() / "preuves";
    fs::create_directories(folder);

    CommandTable table;
    const Composition composition;
    ASSERT_TRUE(register_all_commands(table, composition).has_value());
    auto context = std::make_shared<CommandContext>(CommandContext{
        AppHandle{temp.app_data(), std::make_shared<GtkDialogs>(&find_main), nullptr}});
    // Shared with the answer, which may come after a failed assertion ends
    // the test.
    auto reply = std::make_shared<std::optional<Result<std::string>>>();
    ASSERT_TRUE(dispatch_command(table, context, "export_velmora_proof_bundle",
                                 json{{"request",
                                       {{"schema", "kelvanor.proof_export_request.v1"},
                                        {"passport", test::sealed_passport()}}}},
                                 [reply](Result<std::string> r) { *reply = std::move(r); }));

    GtkWidget* confirmation = pump_until(test::open_message_dialog);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(confirmation)), "Exporter le dossier de preuve");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(confirmation)), find_main());
    EXPECT_TRUE(text_property(confirmation, "text")
                    .starts_with("Le fichier contiendra l'instantane machine et 0 entree(s)"));
    ASSERT_NE(test::button_labelled(confirmation, "Annuler"), nullptr);
    GtkWidget* choose = test::button_labelled(confirmation, "Choisir le dossier");
    ASSERT_NE(choose, nullptr);
    gtk_button_clicked(GTK_BUTTON(choose));

    GtkWidget* chooser = pump_until(test::open_file_chooser);
    ASSERT_NE(chooser, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)),
                 "Choisir le dossier du dossier de preuve Kelvanor");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), find_main());
    // The chooser loads folders in the background: answer once it shows ours.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    ASSERT_NE(pump_until([&]() -> GtkWidget* {
                  gchar* shown = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
                  const bool ours = shown && fs::path(shown) == folder;
                  g_free(shown);
                  return ours ? chooser : nullptr;
              }),
              nullptr);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);

    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!*reply && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(reply->has_value());
    ASSERT_TRUE((*reply)->has_value()) << (*reply)->error();
    const json receipt = json::parse(***reply);
    EXPECT_EQ(receipt["status"], "exported");
    const json bundle =
        json::parse(test::read_text_file(folder / receipt["filename"].get<std::string>()));
    EXPECT_EQ(bundle["signer"]["key_id"], receipt["key_id"]);
    EXPECT_TRUE(test::openssl_accepts(bundle));
}

} // namespace
} // namespace kelvanor

static auto* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new kelvanor::test::XvfbDisplay());
