/*
 * Connects four ledger entry types with the stack arena by installing, under each type name, an
 * arm made of a claims function and the validator of the same document. `append_evidence_core` is
 * then given the filled arms, so the installation has to come before the first append of these
 * types.
 */
#include "tolvenar_stack_arena/stack_evidence_arms.hpp"

#include "evidence/tolvenar_run_claims.hpp"
#include "evidence/tolvenar_stack_claims.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"
#include "tolvenar_stack_arena/stack_scoreboard.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review_check.hpp"

namespace kelvanor {

void install_tolvenar_stack_evidence_claims(EvidenceClaimsArms& arms) {
    // Each pair must belong to one document type: a validator bound to another type's claims would
    // judge the wrong document.
    arms.install(
        "tolvenar_stack_run_verified",
        bind_evidence_claims_arm(tolvenar_stack_run_claims, validate_tolvenar_stack_run_result));
    arms.install("tolvenar_stack_failure_recorded",
                 bind_evidence_claims_arm(tolvenar_stack_failure_claims,
                                          validate_tolvenar_stack_failure_receipt));
    arms.install("tolvenar_stack_scoreboard_compiled",
                 bind_evidence_claims_arm(tolvenar_stack_scoreboard_claims,
                                          validate_tolvenar_stack_scoreboard));
    arms.install("tolvenar_stack_finish_review_recorded",
                 bind_evidence_claims_arm(tolvenar_finish_review_claims,
                                          validate_tolvenar_stack_finish_review));
}

} // namespace kelvanor
