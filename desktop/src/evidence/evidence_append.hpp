#pragma once
// The one road by which an entry reaches the ledger: validate the source
// through its claims arm, apply the one-decision, duplicate and size rules,
// build, chain and seal the entry, and verify the result. No file work and
// no lock: callers hold the ledger lock, load before and save after.
#include "core/canonical_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_claims.hpp"

#include <cstdint>
#include <string_view>

namespace kelvanor {

struct EvidenceAppendOutcome {
    bool appended = false; // false: a duplicate, and `ledger` is unchanged
    json ledger;
};

// Verifies the whole ledger first, then appends as below.
Result<EvidenceAppendOutcome> append_evidence_core(json ledger, std::string_view event_type,
                                                   const json& source, std::uint64_t now_ms,
                                                   const EvidenceClaimsArms& arms);
// For a ledger the caller has just verified (load_evidence_ledger does): the
// chain is not walked again, only the new entry is checked against the head
// it extends, so an append costs one verification however long the chain.
// With `ledger_digest` (the ledger's digest held open after its last entry)
// the seal hashes only the new entry and the members after the entries; the
// digest then holds the new entry too.
Result<EvidenceAppendOutcome>
append_to_verified_evidence_ledger(json ledger, std::string_view event_type, const json& source,
                                   std::uint64_t now_ms, const EvidenceClaimsArms& arms,
                                   GrowingArrayDigest* ledger_digest);

// True when an entry of type "tolvenar_stack_finish_review_recorded"
// carries `run_digest` as its claimed run digest.
bool finish_review_exists_for_run(const json& entries, std::string_view run_digest);

} // namespace kelvanor
