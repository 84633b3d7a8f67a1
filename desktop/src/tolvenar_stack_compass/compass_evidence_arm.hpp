#pragma once
// The ledger learns to record a compiled compass only here, bound to the
// compass's own validator, so an entry always rests on a compass this
// program would recompile from the scoreboard it carries.
#include "evidence/evidence_claims.hpp"

namespace kelvanor {

// "tolvenar_stack_compass_compiled".
void install_tolvenar_stack_compass_evidence_claims(EvidenceClaimsArms& arms);

} // namespace kelvanor
