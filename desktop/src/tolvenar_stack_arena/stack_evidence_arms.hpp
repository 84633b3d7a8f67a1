#pragma once
// The ledger learns to record the stack arena's attempt documents and scoreboards only
// here, bound to their real validators, so an entry of either type always
// rests on a document this program would have made.
#include "evidence/evidence_claims.hpp"

namespace kelvanor {

// "tolvenar_stack_run_verified", "tolvenar_stack_failure_recorded" and
// "tolvenar_stack_scoreboard_compiled".
void install_tolvenar_stack_evidence_claims(EvidenceClaimsArms& arms);

} // namespace kelvanor
