/*
 * Turns ledger JSON into plain records in which a missing or wrongly typed member is simply an
 * empty value. `read_evidence_chain` reads the top level and hands out a pointer to the entries
 * array; the caller walks that array and passes each element to `read_evidence_entry`. Nothing is
 * judged here: the records only carry what was found to the checks that compare it.
 */
#include "evidence/evidence_chain_records.hpp"

#include "core/json_pointer_lookup.hpp"

#include <array>

namespace kelvanor {
namespace {

// Each pointer is paired with the one boolean the policy must hold. `read_json_flags` reads both
// into the record, and `json_flags_hold` can judge them later without the ledger.
constexpr std::array<JsonFlagRule, 2> kLedgerPolicyFlags{{
    {"/policy/raw_source_documents_stored", false},
    {"/policy/append_only_between_resets", true},
}};

} // namespace

EvidenceEntryRecord read_evidence_entry(const json& entry) {
    // Each block is found once and its members read from it: the whole chain
    // is read entry by entry whenever the file is checked in full.
    const json* execution = find_json_member(entry, "execution");
    // Holds the evidence block first and is then narrowed to the claims inside it. It stays null
    // when either level is missing.
    const json* claims = find_json_member(entry, "evidence");
    claims = claims ? find_json_member(*claims, "claims") : nullptr;
    // A null block gives none, so one missing block empties all the fields read from it without a
    // test at each field.
    const auto text = [](const json* block, std::string_view key) {
        return block ? json_optional_text(find_json_member(*block, key)) : std::nullopt;
    };
    const auto flag = [](const json* block, std::string_view key) {
        return block ? json_optional_bool(find_json_member(*block, key)) : std::nullopt;
    };
    // Looked up once for two fields, because an unknown cost must not read as zero: 0 gives a
    // count of 0, null gives no count but sets `api_cost_null`, and 0.0 or an absent member gives
    // neither.
    const json* cost = execution ? find_json_member(*execution, "api_cost_eur") : nullptr;
    return {
        .schema = text(&entry, "schema"),
        .sequence = json_whole_count(find_json_member(entry, "sequence")),
        .previous_digest = text(&entry, "previous_digest"),
        .event_type = text(&entry, "event_type"),
        .raw_source_stored = flag(find_json_member(entry, "privacy"), "raw_source_stored"),
        .started = flag(execution, "started"),
        .independent_run_verification =
            flag(find_json_member(entry, "validation"), "independent_run_verification"),
        .api_cost_count = json_whole_count(cost),
        .api_cost_null = cost != nullptr && cost->is_null(),
        .cost_status = text(execution, "cost_status"),
        .decision = text(find_json_member(entry, "human_decision"), "status"),
        .claimed_action = text(claims, "action"),
        .subscription_automation = flag(claims, "subscription_automation"),
        .winner_declared = flag(claims, "winner_declared"),
        .raw_error_stored = flag(claims, "raw_error_stored"),
        .comparison_eligible = flag(claims, "comparison_eligible"),
        .objective_score_modified = flag(claims, "objective_score_modified"),
        .pareto_eligible = flag(claims, "pareto_eligible"),
        .network_sent = flag(claims, "network_sent"),
        .field_test_proof = flag(claims, "field_test_proof"),
        .community_verified = flag(claims, "community_verified"),
    };
}

EvidenceChainRecord read_evidence_chain(const json& ledger) {
    // Both must be arrays to count. An object in their place reads as not there, so a caller that
    // finds `entries` non-null can walk it as a list.
    const json* history = find_json_member(ledger, "migration_history");
    const json* entries = find_json_member(ledger, "entries");
    return {
        .schema = json_optional_text(find_json_member(ledger, "schema")),
        .storage_version = json_whole_count(find_json_member(ledger, "storage_version")),
        .migration_history_listed = history != nullptr && history->is_array(),
        .entries = entries != nullptr && entries->is_array() ? entries : nullptr,
        .head_digest = json_optional_text(find_json_member(ledger, "head_digest")),
        .policy_flags = read_json_flags(ledger, kLedgerPolicyFlags),
    };
}

} // namespace kelvanor
