/*
 * Runs proof export and verification through the dispatcher against a temporary app folder, with
 * scripted dialogs standing for the user. Calls in one test share that folder, so a key created by
 * one export is found by later exports and verifications. The tests check the written file against
 * its receipt, that a cancel leaves nothing behind, the text of each failure, two exports at once,
 * and how verification separates a valid bundle from one signed here.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/proof_commands.hpp"

#include "evidence/ledger_fixtures_test.hpp"
#include "platform/main_loop.hpp"
#include "proof/proof_bundle.hpp"
#include "proof/proof_export.hpp"
#include "proof/proof_fixtures_test.hpp"
#include "support/scripted_dialogs.hpp"

#include <atomic>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_text_file;
using test::ScriptedDialogs;
using test::sealed_passport;
using test::write_text_file;

// The default passport is already sealed. A test that changes one must seal it again, unless it
// wants the checksum refusal.
json export_request(const json& passport = sealed_passport()) {
    return {{"request", {{"schema", "kelvanor.proof_export_request.v1"}, {"passport", passport}}}};
}

json verify_request(const json& bundle) {
    return {
        {"request", {{"schema", "kelvanor.proof_export_verify_request.v1"}, {"document", bundle}}}};
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make comparisons
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

// The page's road: dispatch by name, the body on its pool, the answer back
// on the main loop that this test thread runs.
class ProofCommandRoad : public ::testing::Test {
  protected:
    ProofCommandRoad() {
        mark_main_thread();
        EXPECT_TRUE(register_proof_commands(table_, composition_).has_value());
        // Just the destination folder is created. The app data folder stays absent until an export
        // needs it, and the verify test relies on that.
        fs::create_directories(folder_);
    }

    Result<json> call(const std::string& name, json args,
                      std::shared_ptr<NativeDialogs> dialogs = nullptr) {
        // Each call gets a new context over the same app data folder, so what carries over between
        // calls is what is on disk, plus the shared table and composition.
        auto context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), dialogs ? dialogs : dialogs_, nullptr}});
        return test::dispatch_and_parse(table_, context, name, std::move(args));
    }

    // Confirms and picks `folder_`, then answers the receipt.
    Result<json> export_to_folder(const json& passport = sealed_passport()) {
        // The answers are queued in the order the export asks for them: first the confirmation,
        // then the folder.
        dialogs_->will_confirm(true);
        dialogs_->will_pick(folder_);
        return call("export_velmora_proof_bundle", export_request(passport));
    }

    fs::path key_file() const { return temp_.app_data() / "proof-export-ed25519-v1.key"; }

    // Declared first because folder_ is computed from it, and members are initialised in
    // declaration order.
    test::TempAppDir temp_;
    fs::path folder_ = temp_.root() / "chosen";
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    Composition composition_;
    CommandTable table_;
};

TEST_F(ProofCommandRoad, RowsHaveTheirKinds) {
    EXPECT_EQ(table_.find("export_velmora_proof_bundle")->kind,
              CommandKind::decode_and_run_on_pool);
    EXPECT_EQ(table_.find("verify_velmora_proof_bundle")->kind, CommandKind::synchronous);
}

TEST_F(ProofCommandRoad, ExportWritesAVerifiedBundleAndAnswersAReceiptWithoutAPath) {
    auto receipt = export_to_folder();
    ASSERT_TRUE(receipt.has_value()) << receipt.error();

    const auto names = entries(folder_);
    ASSERT_EQ(names.size(), 1u);
    const std::string filename = names[0];
    const std::string text = read_text_file(folder_ / filename);
    const json bundle = json::parse(text);
    EXPECT_EQ(filename,
              "kelvanor-proof-bundle-" + bundle["export_id"].get<std::string>() + ".json");
    // Parsing sorts the members by name, so this equality fixes the exact file layout: sorted
    // members, an indent of two spaces and, with the next check, no final newline.
    EXPECT_EQ(text, bundle.dump(2));
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(test::openssl_accepts(bundle));

    // The passport digest comes from a new call to sealed_passport, so that fixture must give the
    // same document each time. The ledger count is 0 because nothing was added to this
    // composition's ledger.
    const json expected = {
        {"schema", "kelvanor.proof_export_receipt.v1"},
        {"status", "exported"},
        {"file_created", true},
        {"filename", filename},
        {"path_returned", false},
        {"bytes_written", text.size()},
        {"export_id", bundle["export_id"]},
        {"document_sha256", bundle["integrity"]["digest"]},
        {"signature_algorithm", "Ed25519"},
        {"key_id", bundle["signer"]["key_id"]},
        {"assurance", "local_installation_continuity"},
        {"passport_sha256", sealed_passport()["integrity"]["digest"]},
        {"ledger_sha256", bundle["references"]["ledger_sha256"]},
        {"ledger_entries", 0},
        {"verified_after_write", true},
        {"network_used", false},
        {"private_key_exported", false},
        {"local_key_available", true},
        {"same_local_installation", true},
        {"hardware_attested", false},
        {"owner_identity_verified", false},
        {"kelvanor_server_notarized", false},
    };
    // Beside the receipt, the ledger the bundle signed (here the empty one,
    // sealed afresh on each read), whose digest the receipt names.
    ASSERT_TRUE(receipt->contains("ledger"));
    EXPECT_EQ((*receipt)["ledger"]["integrity"]["digest"], (*receipt)["ledger_sha256"]);
    EXPECT_EQ(bundle["documents"]["evidence_ledger"], (*receipt)["ledger"]);
    // Once the ledger has been checked it is removed, so the comparison below is exact and an
    // extra receipt member would fail it.
    receipt->erase("ledger");
    EXPECT_EQ(*receipt, expected);
    // The receipt names the file but must not reveal where it lies, so the temporary root may not
    // appear anywhere in its text.
    EXPECT_EQ(receipt->dump().find(temp_.root().string()), std::string::npos);

    // The dialogs' texts, and the count of ledger entries in the first one.
    ASSERT_EQ(dialogs_->confirms().size(), 1u);
    const ConfirmDialog dialog = dialogs_->confirms()[0];
    EXPECT_EQ(dialog.title, "Exporter le dossier de preuve");
    EXPECT_TRUE(dialog.message.starts_with(
        "Le fichier contiendra l'instantane machine et 0 entree(s) Evidence Ledger.\n\nIl exclut"));
    EXPECT_EQ(dialog.confirm_label, "Choisir le dossier");
    EXPECT_EQ(dialog.cancel_label, "Annuler");
    EXPECT_EQ(dialogs_->folder_titles(),
              std::vector<std::string>{"Choisir le dossier du dossier de preuve Kelvanor"});

    // A second export reuses the key.
    auto again = export_to_folder();
    ASSERT_TRUE(again.has_value()) << again.error();
    // The same key id means that the second export loaded the stored key and did not make a new
    // one.
    EXPECT_EQ((*again)["key_id"], (*receipt)["key_id"]);
}

TEST_F(ProofCommandRoad, DecliningEitherDialogAnswersACancelAndCreatesNothing) {
    dialogs_->will_confirm(false);
    auto declined = call("export_velmora_proof_bundle", export_request());
    ASSERT_TRUE(declined.has_value()) << declined.error();
    // A cancel is a successful reply with a reason, not an error. Comparing the whole object also
    // shows that it carries no file name or digest.
    EXPECT_EQ(*declined, json({{"schema", "kelvanor.proof_export_receipt.v1"},
                               {"status", "cancelled"},
                               {"reason", "native_confirmation_cancelled"},
                               {"file_created", false},
                               {"network_used", false},
                               {"private_key_exported", false}}));
    // Declining the confirmation ends the export before the folder dialog is opened.
    EXPECT_TRUE(dialogs_->folder_titles().empty());

    dialogs_->will_confirm(true);
    // An empty optional is the user closing the picker, unlike the empty path used in the failure
    // cases, which is an unreadable choice.
    dialogs_->will_pick(std::nullopt);
    auto closed = call("export_velmora_proof_bundle", export_request());
    ASSERT_TRUE(closed.has_value()) << closed.error();
    EXPECT_EQ((*closed)["reason"], "folder_selection_cancelled");

    // The signing key is created after both dialogs have been accepted, so neither cancel may
    // leave a key file.
    EXPECT_FALSE(fs::exists(key_file()));
    EXPECT_TRUE(entries(folder_).empty());
}

TEST_F(ProofCommandRoad, ExportFailuresAnswerTheirTexts) {
    struct Case {
        const char* why;
        std::function<void()> script;
        json args;
        std::string text;
    };
    // Creating and removing the folder gives a well-formed path that surely does not exist.
    const fs::path gone = temp_.root() / "gone";
    fs::create_directory(gone);
    fs::remove(gone);
    json bad_schema = export_request();
    // One capital letter is the whole difference, which shows that the schema is compared exactly.
    bad_schema["request"]["schema"] = "kelvanor.proof_export_request.V1";
    json bad_passport = sealed_passport();
    // The passport is changed after sealing and not sealed again, so its stored digest no longer
    // fits its content.
    bad_passport["machine"]["cpu"] = "other";
    // So many small elements that the pretty file goes over the cap while the
    // compact passport and bundle stay under theirs.
    json wide = sealed_passport();
    // In compact form each zero takes two bytes with its comma, about 800000 in all.
    // Pretty-printed, it also gets a line break and at least eight spaces of indent, so 11 bytes
    // or more each, over 4400000 in all.
    wide["machine"]["series"] = {{"values", json::array()}};
    for (int i = 0; i < 400'000; ++i)
        wide["machine"]["series"]["values"].push_back(0);
    // The digest has to be renewed after the change, or this case would stop at the checksum and
    // never reach the size limit.
    test::seal_passport(wide);

    // A queued failure hits whichever dialog comes next. Alone it interrupts the confirmation;
    // after a queued yes it interrupts the folder picker. The first two cases queue nothing, as
    // they are refused before any dialog.
    const std::vector<Case> cases = {
        {"schema differs in case", [] {}, bad_schema, "Contrat d'export de preuve invalide."},
        {"passport refused before any dialog", [] {}, export_request(bad_passport),
         "Checksum de l'instantane incoherent."},
        {"no window",
         [&] {
             dialogs_->will_fail({DialogFailure::no_window, ""});
         },
         export_request(), "Fenetre native Kelvanor indisponible."},
        {"confirmation interrupted",
         [&] {
             dialogs_->will_fail({DialogFailure::interrupted, "x"});
         },
         export_request(), "Confirmation native du dossier interrompue."},
        {"picker interrupted",
         [&] {
             dialogs_->will_confirm(true);
             dialogs_->will_fail({DialogFailure::interrupted, "x"});
         },
         export_request(), "Dialogue de selection interrompu."},
        {"a choice that is no local folder",
         [&] {
             dialogs_->will_confirm(true);
             dialogs_->will_pick(fs::path());
         },
         export_request(), "Dossier selectionne illisible."},
        {"folder deleted meanwhile",
         [&] {
             dialogs_->will_confirm(true);
             dialogs_->will_pick(gone);
         },
         export_request(), "Le dossier de destination n'existe pas."},
        {"pretty file over the cap",
         [&] {
             dialogs_->will_confirm(true);
             dialogs_->will_pick(folder_);
         },
         export_request(wide), "Dossier de preuve trop volumineux."},
    };
    for (const auto& c : cases) {
        // All cases share one scripted dialog object, so each script must run right before its own
        // call and queue just the answers that call will use.
        c.script();
        auto answer = call("export_velmora_proof_bundle", c.args);
        ASSERT_FALSE(answer.has_value()) << c.why;
        EXPECT_EQ(test::error_of(answer), c.text) << c.why;
    }
    // The wide case had picked this existing folder, so this also shows that an oversized document
    // leaves no partial file there.
    EXPECT_TRUE(entries(folder_).empty());

    // The page may not name the destination itself. An unknown field is refused in decoding, so
    // the folder can come from the native picker alone.
    auto third_key =
        call("export_velmora_proof_bundle", {{"request",
                                              {{"schema", "kelvanor.proof_export_request.v1"},
                                               {"passport", sealed_passport()},
                                               {"folder", "/tmp"}}}});
    EXPECT_EQ(test::error_of(third_key),
              "invalid args `request` for command `export_velmora_proof_bundle`: "
              "unknown field `folder`, expected `schema` or `passport`");
}

TEST_F(ProofCommandRoad, TwoExportsAtOnceShareOneNewKey) {
    // Each export gets a folder of its own, so both files can be written.
    class TwoFolders final : public NativeDialogs {
      public:
        explicit TwoFolders(fs::path root) : root_(std::move(root)) {}
        std::expected<bool, DialogError> confirm(const ConfirmDialog&) override { return true; }
        std::expected<std::optional<fs::path>, DialogError> pick_folder(std::string_view) override {
            // The two exports may ask from different pool threads, so the counter is atomic and
            // each one gets its own folder, f0 or f1.
            const fs::path folder = root_ / ("f" + std::to_string(next_++));
            fs::create_directories(folder);
            return folder;
        }

      private:
        fs::path root_;
        std::atomic<int> next_{0};
    };
    auto dialogs = std::make_shared<TwoFolders>(temp_.root());
    auto context = std::make_shared<CommandContext>(
        CommandContext{AppHandle{temp_.app_data(), dialogs, nullptr}});
    // The callbacks run on the main loop that this same thread turns below, so the vector needs no
    // lock.
    std::vector<Result<std::string>> replies;
    // Both exports are dispatched before either answer is awaited, so their bodies can overlap
    // while no key exists yet.
    for (int i = 0; i < 2; ++i)
        dispatch_command(table_, context, "export_velmora_proof_bundle", export_request(),
                         [&](Result<std::string> r) { replies.push_back(std::move(r)); });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (replies.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        // The call does not block when no event is ready, so the short sleep keeps the loop from
        // spinning and the deadline is still checked.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(replies.size(), 2u);
    ASSERT_TRUE(replies[0].has_value()) << replies[0].error();
    ASSERT_TRUE(replies[1].has_value()) << replies[1].error();
    // Both bundles must name the same signer; if each export had made its own key, the ids would
    // differ.
    EXPECT_EQ(json::parse(*replies[0])["key_id"], json::parse(*replies[1])["key_id"]);
    // Filtering by prefix also catches a second key or a leftover working file with a similar
    // name, so the list must hold exactly the final key file.
    std::vector<std::string> key_files;
    for (const auto& name : entries(temp_.app_data()))
        if (name.starts_with("proof-export"))
            key_files.push_back(name);
    EXPECT_EQ(key_files, std::vector<std::string>{"proof-export-ed25519-v1.key"});
}

TEST_F(ProofCommandRoad, VerifyTellsWhetherThisInstallationSignedIt) {
    // Never exported: valid, but no local key; and nothing is created.
    const auto stranger = test::key_from_seed_byte(7);
    const json foreign =
        build_proof_bundle(sealed_passport(), test::ledger_with_entries(2), stranger, 5).value();
    // Validity rests on the bundle itself, so a foreign bundle verifies even where no local key
    // exists; the two local members report the origin separately.
    auto before = call("verify_velmora_proof_bundle", verify_request(foreign));
    ASSERT_TRUE(before.has_value()) << before.error();
    EXPECT_EQ(before->size(), 17u);
    EXPECT_EQ((*before)["valid"], true);
    EXPECT_EQ((*before)["local_key_available"], false);
    EXPECT_EQ((*before)["same_local_installation"], false);
    // Verification must not write: even the app data folder is still absent after it.
    EXPECT_FALSE(fs::exists(temp_.app_data()));

    // This export creates the local key that the following checks depend on.
    ASSERT_TRUE(export_to_folder().has_value());
    const json own = json::parse(read_text_file(folder_ / entries(folder_)[0]));
    // The request is sent as an array here, read by position as schema and then document.
    auto mine = call("verify_velmora_proof_bundle",
                     {{"request", json::array({"kelvanor.proof_export_verify_request.v1", own})}});
    ASSERT_TRUE(mine.has_value()) << mine.error();
    EXPECT_EQ((*mine)["local_key_available"], true);
    EXPECT_EQ((*mine)["same_local_installation"], true);

    // A local key now exists but is not the one that signed this bundle, so the two members
    // differ. This is the case that keeps them from being merged into one.
    auto theirs = call("verify_velmora_proof_bundle", verify_request(foreign));
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ((*theirs)["local_key_available"], true);
    EXPECT_EQ((*theirs)["same_local_installation"], false);

    // A key file with no valid key: still valid, both members false.
    write_text_file(key_file(), std::string(31, 'k'));
    // This is the bundle that was recognised as local above, so the damaged key file alone
    // explains why both members are now false.
    auto broken = call("verify_velmora_proof_bundle", verify_request(own));
    ASSERT_TRUE(broken.has_value());
    EXPECT_EQ((*broken)["local_key_available"], false);
    EXPECT_EQ((*broken)["same_local_installation"], false);
}

TEST_F(ProofCommandRoad, VerifyRefusesBadRequestsBeforeLookingAtTheBundle) {
    // The document is empty, which would be refused as incompatible if it were looked at. Getting
    // the contract text instead shows that the schema is checked first.
    json wrong_schema = verify_request(json::object());
    wrong_schema["request"]["schema"] = "kelvanor.proof_export_request.v1";
    EXPECT_EQ(test::error_of(call("verify_velmora_proof_bundle", wrong_schema)),
              "Contrat de verification de preuve invalide.");
    // An extra field is refused even earlier, in decoding, so its error names the command and the
    // fields it accepts.
    json third = verify_request(json::object());
    third["request"]["extra"] = 1;
    EXPECT_EQ(test::error_of(call("verify_velmora_proof_bundle", third)),
              "invalid args `request` for command `verify_velmora_proof_bundle`: unknown field "
              "`extra`, expected `schema` or `document`");
    // With the request itself correct, the empty bundle is finally examined and refused for its
    // own content.
    EXPECT_EQ(test::error_of(call("verify_velmora_proof_bundle", verify_request(json::object()))),
              "Dossier de preuve Kelvanor incompatible.");
}

} // namespace
} // namespace kelvanor
