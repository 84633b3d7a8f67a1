#include "commons/commons_receipt.hpp"

#include "commons/commons_documents.hpp"
#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

constexpr std::string_view kApprovedStatus = "explicitly_approved_in_native_ui";
constexpr std::string_view kRevokedStatus = "explicitly_revoked_in_native_ui";

bool receipt_structure_holds(const json& receipt) {
    const std::string* action = find_json_member_text(receipt, "action");
    const std::string* id = find_json_member_text(receipt, "contribution_id");
    const json* network = object_member(receipt, "network");
    const json* proof = object_member(receipt, "proof");
    const json* decision = object_member(receipt, "human_decision");
    if (!holds_string(receipt, "contract_version", kCommonsContractVersion) || !action ||
        (*action != "export" && *action != "revoke") || !id || !id->starts_with("bc-") ||
        !is_hex64(receipt.value("observation_sha256", json())) ||
        !is_hex64(receipt.value("document_sha256", json())))
        return false;
    if (!network || !holds_bool(*network, "sent", false) || !proof ||
        !holds_bool(*proof, "field_test_proof", false) ||
        !holds_bool(*proof, "community_verified", false) ||
        !holds_bool(*proof, "leaderboard_eligible", false))
        return false;
    return decision && holds_bool(*decision, "native_ui", true) &&
           holds_string(*decision, "status",
                        *action == "export" ? kApprovedStatus : kRevokedStatus);
}

} // namespace

Result<json> build_commons_receipt(const CommonsReceiptFacts& facts) {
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
    TRY(seal_commons_document(receipt));
    TRY(validate_commons_receipt(receipt));
    return receipt;
}

Result<std::string> validate_commons_receipt(const json& receipt) {
    std::string digest = TRY(check_commons_schema_and_integrity(receipt, kCommonsReceiptSchema,
                                                                "du recu Benchmark Commons"));
    if (!receipt_structure_holds(receipt))
        return fail("Recu Benchmark Commons non conforme.");
    TRY(check_commons_privacy_block(receipt));
    return digest;
}

Result<void> check_commons_receipt_binding(const json& receipt,
                                           const CommonsReceiptBinding& expected) {
    TRY(validate_commons_receipt(receipt));
    const json* file = object_member(receipt, "file");
    const bool bound = holds_string(receipt, "action", expected.action) &&
                       holds_string(receipt, "contribution_id", expected.contribution_id) &&
                       holds_string(receipt, "observation_sha256", expected.observation_sha256) &&
                       holds_string(receipt, "document_sha256", expected.document_sha256) && file &&
                       holds_string(*file, "destination", expected.destination) &&
                       holds_string(*file, "filename", expected.filename);
    if (!bound)
        return fail("Recu Benchmark Commons detache de son export.");
    return {};
}

} // namespace kelvanor
