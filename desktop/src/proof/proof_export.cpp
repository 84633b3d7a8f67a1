/*
 * Turns an export request into a signed bundle file and a receipt. The request, the passport and
 * the ledger are checked before the user sees a dialog; then come the confirmation and the choice
 * of folder. Only after both does sign_and_write run under the export lock, where it gets the key,
 * builds and verifies the bundle and writes the file. A cancel is a successful result with its own
 * receipt, while a failure is an error text that ends the export at that step.
 */
#include "proof/proof_export.hpp"

#include "core/clock.hpp"
#include "core/json_decode.hpp"
#include "core/scope_guard.hpp"
#include "evidence/evidence_ledger.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"
#include "proof/passport_check.hpp"
#include "proof/proof_bundle.hpp"
#include "proof/proof_signing_key.hpp"

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRequestStruct = "ExportVelmoraProofRequest";
// Exported and cancelled receipts share this schema; a reader tells them apart by "status".
constexpr std::string_view kReceiptSchema = "kelvanor.proof_export_receipt.v1";

// An error means that the question could not be asked or was cut short. A refusal by the user is
// the value false, which the caller turns into a cancelled receipt.
Result<bool> confirm_proof_export_dialog(const AppHandle& app, std::size_t entries) {
    if (!app.dialogs)
        return fail("Fenetre native Kelvanor indisponible.");
    auto answer = app.dialogs->confirm(ConfirmDialog{
        "Exporter le dossier de preuve",
        "Le fichier contiendra l'instantane machine et " + std::to_string(entries) +
            " entree(s) Evidence Ledger.\n\n"
            "Il exclut prompts, sorties brutes, jetons, fichiers personnels et cle privee.\n\n"
            "La signature Ed25519 prouve l'integrite et la continuite de cette installation, "
            "pas l'identite du proprietaire ni l'authenticite du materiel.",
        "Choisir le dossier",
        "Annuler",
    });
    // A window missing at the time of the call gets the same text as having no dialogs at all;
    // other failures count as an interruption.
    if (!answer)
        return fail(answer.error().failure == DialogFailure::no_window
                        ? "Fenetre native Kelvanor indisponible."
                        : "Confirmation native du dossier interrompue.");
    return *answer;
}

// The result has three outcomes: an error when the dialog failed, an empty optional when nothing
// was picked, and otherwise the folder.
Result<std::optional<fs::path>> pick_proof_export_folder_dialog(const AppHandle& app) {
    if (!app.dialogs)
        return fail("Fenetre native Kelvanor indisponible.");
    auto answer = app.dialogs->pick_folder("Choisir le dossier du dossier de preuve Kelvanor");
    if (!answer)
        return fail(answer.error().failure == DialogFailure::no_window
                        ? "Fenetre native Kelvanor indisponible."
                        : "Dialogue de selection interrompu.");
    return *answer;
}

// Several members are fixed values that hold only because the caller gets here after the file was
// written, read back and verified. Calling this earlier would make "file_created" and
// "verified_after_write" untrue. The receipt gives the file name but not the folder, as
// "path_returned" says.
json exported_receipt(const WrittenProofBundle& written, const json& bundle, const json& report,
                      const std::string& passport_sha256, const std::string& ledger_sha256,
                      std::size_t entries) {
    // Indexing a const json object with a key it lacks is undefined behaviour, so a missing member
    // is looked up first and becomes null.
    auto member = [](const json& document, const char* key) {
        return document.contains(key) ? document[key] : json(nullptr);
    };
    return {{"schema", kReceiptSchema},
            {"status", "exported"},
            {"file_created", true},
            {"filename", written.filename},
            {"path_returned", false},
            {"bytes_written", written.bytes_written},
            {"export_id", member(bundle, "export_id")},
            {"document_sha256", member(report, "document_sha256")},
            {"signature_algorithm", "Ed25519"},
            {"key_id", member(report, "key_id")},
            {"assurance", "local_installation_continuity"},
            {"passport_sha256", passport_sha256},
            {"ledger_sha256", ledger_sha256},
            {"ledger_entries", entries},
            {"verified_after_write", true},
            {"network_used", false},
            {"private_key_exported", false},
            {"local_key_available", true},
            {"same_local_installation", true},
            {"hardware_attested", false},
            {"owner_identity_verified", false},
            {"kelvanor_server_notarized", false}};
}

// Steps run alone under the export lock: the key, the bundle, the file.
Result<json> sign_and_write(const AppHandle& app, const ExportVelmoraProofRequest& request,
                            const json& ledger, const fs::path& folder,
                            const std::string& passport_sha256, const std::string& ledger_sha256,
                            std::size_t entries, std::uint64_t generated_at_ms) {
    // This point is reached only after both dialogs were answered, so a cancelled export creates
    // no key.
    const fs::path key_path = TRY(ensure_proof_key_folder(app));
    const ProofSigningKey key = TRY(read_or_create_proof_key_file(key_path));
    const json bundle = TRY(build_proof_bundle(request.passport, ledger, key, generated_at_ms));
    // Verifying in memory stops a bad bundle before a file exists, and the report supplies the
    // document digest and key id for the receipt.
    const json report = TRY(verify_proof_bundle(bundle));
    const WrittenProofBundle written = TRY(write_proof_bundle_file(folder, bundle));
    return exported_receipt(written, bundle, report, passport_sha256, ledger_sha256, entries);
}

} // namespace

Result<ExportVelmoraProofRequest> ExportVelmoraProofRequest::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, kRequestStruct, 2));
    TRY(reader.refuse_unknown({"schema", "passport"}));
    // Positions 0 and 1 are the places in the array form and must match the order of the fields.
    // Braces evaluate left to right, so a problem with the schema is reported before one with the
    // passport. The schema's value is checked later, by the export itself.
    return ExportVelmoraProofRequest{TRY(reader.required<std::string>(0, "schema")),
                                     TRY(reader.required<json>(1, "passport"))};
}

ProofExportEnv proof_export_env(ProofExportLock& lock, EvidenceLedgerState& ledger) {
    // The ledger's env() is called at each read and the clock is passed as a function, so neither
    // is fixed when this object is made.
    return {&lock,
            [&ledger](const AppHandle& app) { return get_evidence_ledger(app, ledger.env()); },
            now_ms};
}

json proof_export_receipt(std::string_view reason) {
    return {{"schema", kReceiptSchema}, {"status", "cancelled"}, {"reason", reason},
            {"file_created", false},    {"network_used", false}, {"private_key_exported", false}};
}

Result<WrittenProofBundle> write_proof_bundle_file(const fs::path& folder, const json& bundle) {
    std::error_code ec;
    // The error code form does not throw. A missing path, a plain file and a folder that cannot be
    // examined all end in this one text.
    if (!fs::is_directory(folder, ec))
        return fail("Le dossier de destination n'existe pas.");
    // find() on a json that is not an object gives end(), so a null or an array is refused here
    // too.
    const auto export_id = bundle.find("export_id");
    if (export_id == bundle.end() || !export_id->is_string())
        return fail("Identifiant du dossier de preuve absent.");
    const std::string filename = "kelvanor-proof-bundle-" + export_id->get<std::string>() + ".json";
    std::string text;
    try {
        // The strict handler throws on text that is not valid UTF-8; the catch turns that into an
        // error text before a file is created.
        text = bundle.dump(2, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
        return fail("Dossier de preuve ecrit illisible.");
    }
    // The cap applies here to the indented text, while the verifier measures the compact form. A
    // bundle that verifies can therefore still be too large to write.
    if (text.size() > kProofBundleMaxBytes)
        return fail("Dossier de preuve trop volumineux.");
    const fs::path target = folder / filename;
    // The guard below is set up only after this succeeds. Set up earlier, it would delete the file
    // that already had the name.
    if (auto written = write_new_file(target, text); !written) {
        if (written.error() == std::errc::file_exists)
            return fail("Un dossier de preuve du meme nom existe deja.");
        return fail("Ecriture du dossier de preuve impossible: " + written.error().message());
    }
    // From here the file is ours: one that does not read back as the same
    // valid bundle is removed before the error is answered.
    ScopeGuard unchecked([&] { (void)remove_file(target); });
    auto reread = read_regular_file(target, kProofBundleMaxBytes);
    if (!reread)
        return fail("Relecture du dossier de preuve impossible.");
    // The check works on what the disk gives back, not on the json in memory, so a damaged write
    // is noticed.
    auto parsed = parse_json_strict(*reread);
    if (!parsed)
        return fail("Dossier de preuve ecrit illisible.");
    TRY(verify_proof_bundle(*parsed));
    // Reached only when the reread bundle verified; without it the guard would delete the good
    // file on return.
    unchecked.dismiss();
    return WrittenProofBundle{filename, text.size()};
}

Result<json> export_velmora_proof_bundle(const AppHandle& app,
                                         const ExportVelmoraProofRequest& request,
                                         const ProofExportEnv& env) {
    if (request.schema != "kelvanor.proof_export_request.v1")
        return fail("Contrat d'export de preuve invalide.");
    const std::string passport_sha256 = TRY(check_passport_for_export(request.passport));
    // The ledger lock is taken and released inside this read.
    const json ledger = TRY(env.read_ledger(app));
    const LedgerExportRecord ledger_read = read_ledger_for_export(ledger);
    const std::string ledger_sha256 = TRY(validate_ledger_for_export(ledger, ledger_read));
    // A record without an entry count is shown and reported as 0 entries.
    const std::size_t entries = ledger_read.entries.value_or(0);

    if (!TRY(confirm_proof_export_dialog(app, entries)))
        return proof_export_receipt("native_confirmation_cancelled");
    const auto folder = TRY(pick_proof_export_folder_dialog(app));
    if (!folder)
        return proof_export_receipt("folder_selection_cancelled");
    if (!folder->is_absolute())
        return fail("Dossier selectionne illisible.");

    // The ledger was read before the dialogs, so entries recorded while they were open are not
    // exported and the count the user confirmed is the count signed. The clock is read here, so
    // the bundle carries the time of signing and not that of the request.
    auto outcome = env.lock->with_lock([&](std::monostate&) {
        return sign_and_write(app, request, ledger, *folder, passport_sha256, ledger_sha256,
                              entries, env.clock());
    });
    // There are two layers of result: this one fails when the lock cannot be used, and the one
    // inside carries the outcome of signing and writing.
    if (!outcome)
        return fail("Verrou d'export de preuve indisponible.");
    // The answer hands back, beside the receipt, the ledger the bundle signed:
    // an empty ledger is sealed afresh on every read, so only this copy has
    // the digest the receipt names.
    Result<json> answer = std::move(*outcome);
    // Only a written bundle gets this member; an error is passed on unchanged.
    if (answer)
        (*answer)["ledger"] = ledger;
    return answer;
}

} // namespace kelvanor
