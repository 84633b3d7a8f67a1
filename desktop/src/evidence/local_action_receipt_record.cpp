/*
 * Flattens a receipt into typed values, so that the check and the claims share one reading of it.
 * Nothing is refused here: members used for decisions become empty when unusable, and copied
 * members get a value in their place.
 */
#include "evidence/local_action_receipt_record.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_claim_rules.hpp"

#include <array>

namespace kelvanor {
namespace {

// An absent flag or a 0 breaks its rule just as true does. Adding a row means raising the array
// size and the count the reader's test expects.
constexpr std::array<JsonFlagRule, 8> kReceiptFlags{{
    {"/privacy/raw_source_stored", false},
    {"/privacy/raw_prompt_stored", false},
    {"/privacy/raw_model_output_stored", false},
    {"/privacy/credentials_stored", false},
    {"/privacy/export_content_stored", false},
    {"/privacy/capability_secret_stored", false},
    {"/capability/secret_stored", false},
    {"/capability/secret_exposed", false},
}};

} // namespace

LocalActionReceiptRecord read_local_action_receipt(const json& receipt) {
    // Read two ways below: 1.7e12 yields no count but is still present, whereas null is neither.
    const json* consumed = find_json_pointer(receipt, "/capability/consumed_at_ms");
    const json* elapsed = find_json_pointer(receipt, "/execution/elapsed_ms");
    // Designated initialisers must follow the order in which the struct declares its members.
    return {
        .schema = text_claim(receipt, "/schema"),
        .contract_version = text_claim(receipt, "/contract_version"),
        .action = text_claim(receipt, "/action"),
        .state = text_claim(receipt, "/state"),
        .plan_sha256 = text_claim(receipt, "/plan_sha256"),
        .session_id_sha256 = text_claim(receipt, "/session_id_sha256"),
        .flags = read_json_flags(receipt, kReceiptFlags),
        .started = json_optional_bool(find_json_pointer(receipt, "/execution/started")),
        .decision = text_claim(receipt, "/human_decision/status"),
        .consumed_at_ms = json_whole_count(consumed),
        .consumed_at_present = consumed != nullptr && !consumed->is_null(),
        .request_id = copy_member_claim(receipt, "request_id"),
        .client_id = copy_member_claim(receipt, "client_id"),
        .target = copy_member_claim(receipt, "target"),
        .elapsed_ms = elapsed ? *elapsed : json(0u),
        .success = copy_flag_claim(receipt, "/execution/success"),
        .capability_issued = copy_flag_claim(receipt, "/capability/issued"),
        .declared_digest = declared_digest_claim(receipt),
    };
}

} // namespace kelvanor
