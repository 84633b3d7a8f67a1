/*
 * Builds and checks the receipt kept for an export or a local revocation. The builder fills the
 * document, seals it and runs it through the same validation that readers use, so a receipt it
 * answers has passed those checks. Validation goes from schema and integrity to structure to the
 * privacy block, and the binding check adds a comparison with the registry entry, on one single
 * reading of the document.
 */
#include "commons/commons_receipt.hpp"

#include "commons/commons_documents.hpp"
#include "core/canonical_json.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

constexpr std::string_view kApprovedStatus = "explicitly_approved_in_native_ui";
constexpr std::string_view kRevokedStatus = "explicitly_revoked_in_native_ui";

// Whether the receipt keeps the fixed promises and carries the status that goes with its action.
// An absent member fails, since an empty optional equals no text. The id is tested for its prefix
// only; the binding check compares it in full.
bool receipt_structure_holds(const CommonsReceiptRecord& receipt) {
    const auto& action = receipt.action;
    const auto& id = receipt.contribution_id;
    if (receipt.contract_version != kCommonsContractVersion || !action ||
        (*action != "export" && *action != "revoke") || !id || !id->starts_with("bc-") ||
        !is_hex64_text(receipt.observation_sha256) || !is_hex64_text(receipt.document_sha256))
        return false;
    return std::ranges::all_of(receipt.flags, &JsonFlag::holds) &&
           receipt.decision_status == (*action == "export" ? kApprovedStatus : kRevokedStatus);
}

} // namespace

Result<json> build_commons_receipt(const CommonsReceiptFacts& facts) {
    // The receipt id follows from these four facts alone: the same facts give the same id, and
    // another recorded time gives another digest. The id keeps the first 24 digits after its
    // prefix.
    const std::string receipt_digest = canonical_document_digest(json{
        {"action", facts.action},
        {"contribution_id", facts.contribution_id},
        {"document_sha256", facts.document_sha256},
        {"recorded_at_ms", facts.recorded_at_ms},
    });
    json receipt = {
        {"schema", kCommonsReceiptSchema},
        {"contract_version", kCommonsContractVersion},
        {"receipt_id", "bcrec-" + receipt_digest.substr(0, 24)},
        {"action", facts.action},
        {"contribution_id", facts.contribution_id},
        {"observation_sha256", facts.observation_sha256},
        {"document_sha256", facts.document_sha256},
        {"recorded_at_ms", facts.recorded_at_ms},
        {"file",
         {{"destination", facts.destination},
          {"filename", facts.filename},
          {"path_included", false},
          {"deleted", facts.file_deleted}}},
        {"network", {{"sent", false}}},
        {"proof",
         {{"field_test_proof", false},
          {"community_verified", false},
          {"leaderboard_eligible", false}}},
        {"human_decision",
         {{"status", facts.action == "export" ? kApprovedStatus : kRevokedStatus},
          {"native_ui", true}}},
        {"privacy", commons_privacy_block()},
    };
    // Sealing comes after the last member is set and before the check, which tests the integrity.
    TRY(seal_commons_document(receipt));
    // An action that is neither export nor revoke takes the revoked status above and is refused
    // here.
    TRY(validate_commons_receipt(receipt));
    return receipt;
}

Result<std::string> validate_commons_receipt_record(const json& receipt,
                                                    const CommonsReceiptRecord& read) {
    std::string digest = TRY(check_commons_schema_and_integrity(receipt, kCommonsReceiptSchema,
                                                                "du recu Benchmark Commons"));
    if (!receipt_structure_holds(read))
        return fail("Recu Benchmark Commons non conforme.");
    TRY(check_commons_privacy_block(receipt));
    return digest;
}

Result<std::string> validate_commons_receipt(const json& receipt) {
    return validate_commons_receipt_record(receipt, read_commons_receipt(receipt));
}

Result<void> check_commons_receipt_binding(const json& receipt,
                                           const CommonsReceiptBinding& expected) {
    const CommonsReceiptRecord read = read_commons_receipt(receipt);
    TRY(validate_commons_receipt_record(receipt, read));
    const bool bound =
        read.action == expected.action && read.contribution_id == expected.contribution_id &&
        read.observation_sha256 == expected.observation_sha256 &&
        read.document_sha256 == expected.document_sha256 && read.file_present &&
        read.file_destination == expected.destination && read.file_filename == expected.filename;
    if (!bound)
        return fail("Recu Benchmark Commons detache de son export.");
    return {};
}

} // namespace kelvanor
