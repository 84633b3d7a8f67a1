#pragma once
// The ledger learns to record the stack arena's attempt documents,
// scoreboards and owner finish reviews only here, bound to their real
// validators, so an entry of any of these types always rests on a document
// this program would have made.
#include "evidence/evidence_claims.hpp"

namespace kelvanor {

// "tolvenar_stack_run_verified", "tolvenar_stack_failure_recorded",
// "tolvenar_stack_scoreboard_compiled" and "tolvenar_stack_finish_review_recorded".
void install_tolvenar_stack_evidence_claims(EvidenceClaimsArms& arms);

} // namespace kelvanor
