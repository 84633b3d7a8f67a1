/*
 * Registers the compass's claims function and its validator as one arm, under the name an append
 * must give to reach it.
 */
#include "tolvenar_stack_compass/compass_evidence_arm.hpp"

#include "evidence/tolvenar_stack_claims.hpp"
#include "tolvenar_stack_compass/stack_compass.hpp"

namespace kelvanor {

void install_tolvenar_stack_compass_evidence_claims(EvidenceClaimsArms& arms) {
    arms.install(
        "tolvenar_stack_compass_compiled",
        bind_evidence_claims_arm(tolvenar_stack_compass_claims, validate_tolvenar_stack_compass));
}

} // namespace kelvanor
