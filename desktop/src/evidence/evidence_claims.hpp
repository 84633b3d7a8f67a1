#pragma once
// The claims step: for one event type and one source document, re-run the
// owner's validator and copy out the fixed claims an entry may carry. The
// result is one JSON object (`EvidenceClaimsResult`) of which the append
// reads `workstack_id`, `actor`, `source_integrity_sha256`, `proof_level`,
// `claims`, `validation`, `execution` and `human_decision`.
//
// Each known event type has one arm. The ledger's own arms (the board
// observation and the two local action receipts) are always there. The
// other arms are written here as functions of (owner's validator, source),
// but the validators belong to the features whose documents they check, and
// the ledger cannot link those features (they record into the ledger). So
// the composition installs each arm with its owner's real validator at
// start-up; until then an append of that type is refused.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::array<std::string_view, 18> kEvidenceEventTypes = {
    "board_observed",
    "workstack_compiled",
    "capability_routing_proposed",
    "workstack_human_review_recorded",
    "workstack_arena_codex_pilot_verified",
    "tolvenar_isolation_probed",
    "tolvenar_experiment_compiled",
    "tolvenar_reference_pilot_verified",
    "tolvenar_ollama_candidate_verified",
    "tolvenar_stack_finish_review_recorded",
    "tolvenar_stack_run_verified",
    "tolvenar_stack_failure_recorded",
    "tolvenar_stack_scoreboard_compiled",
    "tolvenar_stack_compass_compiled",
    "local_action_decision_recorded",
    "local_action_execution_recorded",
    "benchmark_commons_export_recorded",
    "benchmark_commons_revocation_recorded",
};

// Byte for byte: no trimming, no case folding.
bool is_known_evidence_event_type(std::string_view event_type);

// Receipts that only the application's own recorders write: a page cannot
// claim a native approval it never had.
bool is_recorder_only_event_type(std::string_view event_type);

// One arm: the owner's validator first (its message unchanged on refusal),
// then the claims, or the first failing rule's message.
using EvidenceClaimsArm = std::function<Result<json>(const json& source)>;

// An owner's check of its own document: nothing, or its French message.
using EvidenceSourceValidator = std::function<Result<void>(const json& source)>;

// An arm of this folder before its owner's validator is bound to it.
using EvidenceClaimsArmOf = Result<json> (*)(const EvidenceSourceValidator& validate,
                                             const json& source);

inline EvidenceClaimsArm bind_evidence_claims_arm(EvidenceClaimsArmOf arm,
                                                  EvidenceSourceValidator validate) {
    return
        [arm, validate = std::move(validate)](const json& source) { return arm(validate, source); };
}

// The arms installed for the known event types. Reads and installs are
// guarded by a short internal lock that never calls out while held.
class EvidenceClaimsArms {
  public:
    // False (and nothing installed) for an event type outside the table and
    // for the ledger's own types, whose arms cannot be replaced.
    bool install(std::string_view event_type, EvidenceClaimsArm arm);
    EvidenceClaimsArm find(std::string_view event_type) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, EvidenceClaimsArm, std::less<>> arms_;
};

// Dispatch over the known event types with the given arms.
Result<json> derive_evidence_claims(const EvidenceClaimsArms& arms, std::string_view event_type,
                                    const json& source);

} // namespace kelvanor
