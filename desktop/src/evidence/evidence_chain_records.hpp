#pragma once
// The evidence ledger and its entries as the chain check reads them: the
// append writes them (the page's ledger writes the same), and each is read
// here once; the contract, the chain and the local policy then work on these
// values alone. A member of the wrong type reads as absent: each check asks
// for one exact value, so both refuse alike.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct EvidenceEntryRecord {
    std::optional<std::string> schema;
    std::optional<std::uint64_t> sequence;      // a whole count, else none
    std::optional<std::string> previous_digest; // none for null, as the first entry holds
    std::optional<std::string> event_type;
    // What the local policy looks at.
    std::optional<bool> raw_source_stored;            // "/privacy/raw_source_stored"
    std::optional<bool> started;                      // "/execution/started"
    std::optional<bool> independent_run_verification; // "/validation/..."
    std::optional<std::uint64_t> api_cost_count;      // "/execution/api_cost_eur", a whole count
    bool api_cost_null = false;                       // the same member there and null
    std::optional<std::string> cost_status;           // "/execution/cost_status"
    std::optional<std::string> decision;              // "/human_decision/status"
    // "/evidence/claims/..."
    std::optional<std::string> claimed_action;
    std::optional<bool> subscription_automation;
    std::optional<bool> winner_declared;
    std::optional<bool> raw_error_stored;
    std::optional<bool> comparison_eligible;
    std::optional<bool> objective_score_modified;
    std::optional<bool> pareto_eligible;
    std::optional<bool> network_sent;
    std::optional<bool> field_test_proof;
    std::optional<bool> community_verified;
};

struct EvidenceChainRecord {
    std::optional<std::string> schema;
    std::optional<std::uint64_t> storage_version; // a whole count, else none
    bool migration_history_listed = false;        // an array is there
    // The array inside the ledger that was read; null when it is no array.
    const json* entries = nullptr;
    std::optional<std::string> head_digest; // none for null, as an empty chain holds
    // The ledger's own privacy policy: no raw source kept, append only.
    std::vector<JsonFlag> policy_flags;
};

EvidenceEntryRecord read_evidence_entry(const json& entry);
// Points into `ledger`, which must outlive the record.
EvidenceChainRecord read_evidence_chain(const json& ledger);

} // namespace kelvanor
