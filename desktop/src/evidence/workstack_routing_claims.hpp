#pragma once
// The claims of the workstack chain's documents: the compiled plan, the
// capability router's proposal, the arena's Codex pilot and the owner's
// review of that pilot. Each runs the owner's validator first and passes its
// message on unchanged; the owner installs the arm with that validator
// (`bind_evidence_claims_arm`) when it starts.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_claims.hpp"

namespace kelvanor {

// "workstack_compiled"
Result<json> workstack_compiled_claims(const EvidenceSourceValidator& validate, const json& source);
// "capability_routing_proposed"
Result<json> capability_routing_claims(const EvidenceSourceValidator& validate, const json& source);
// "workstack_arena_codex_pilot_verified"
Result<json> workstack_arena_pilot_claims(const EvidenceSourceValidator& validate,
                                          const json& source);
// "workstack_human_review_recorded"
Result<json> workstack_human_review_claims(const EvidenceSourceValidator& validate,
                                           const json& source);

} // namespace kelvanor
