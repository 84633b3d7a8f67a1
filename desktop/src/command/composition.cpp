/*
 * Fills a table, keyed by event type, that pairs the function making an event's claims with the
 * validator of the document behind them. Three features add their own entries, and the other eight
 * are paired here.
 */
#include "command/composition.hpp"

#include "agents/capability_router_records.hpp"
#include "commons/commons_evidence.hpp"
#include "evidence/tolvenar_run_claims.hpp"
#include "evidence/workstack_routing_claims.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/reference_pilot_result.hpp"
#include "tolvenar/tolvenar_candidate_result.hpp"
#include "tolvenar/tolvenar_experiment.hpp"
#include "tolvenar_stack_arena/stack_evidence_arms.hpp"
#include "tolvenar_stack_compass/compass_evidence_arm.hpp"
#include "workstack/workstack_document.hpp"
#include "workstack_arena/workstack_arena_receipt.hpp"
#include "workstack_arena/workstack_review.hpp"

namespace kelvanor {

// Adds to the table it is given and clears nothing. A key must match the event type's text
// exactly, or that event is left without an arm.
void install_owned_claims_arms(EvidenceClaimsArms& arms) {
    // These three choose their event types in their own code, so look there too before adding a
    // key here.
    install_commons_evidence_claims(arms);
    install_tolvenar_stack_evidence_claims(arms);
    install_tolvenar_stack_compass_evidence_claims(arms);
    arms.install("workstack_compiled",
                 bind_evidence_claims_arm(workstack_compiled_claims, validate_workstack_document));
    arms.install(
        "capability_routing_proposed",
        bind_evidence_claims_arm(capability_routing_claims, validate_capability_router_result));
    arms.install("tolvenar_reference_pilot_verified",
                 bind_evidence_claims_arm(tolvenar_reference_pilot_claims,
                                          validate_tolvenar_reference_pilot_result));
    arms.install(
        "tolvenar_isolation_probed",
        bind_evidence_claims_arm(tolvenar_isolation_claims, validate_isolation_probe_result));
    // The validator is named after the compile result, not after the event. Pair by the document
    // an event carries, not by similar names.
    arms.install(
        "tolvenar_experiment_compiled",
        bind_evidence_claims_arm(tolvenar_experiment_claims, validate_tolvenar_compile_result));
    arms.install("tolvenar_ollama_candidate_verified",
                 bind_evidence_claims_arm(tolvenar_ollama_candidate_claims,
                                          validate_tolvenar_ollama_candidate_result));
    // The pilot's event likewise carries an arena run result, so it takes the run validator.
    arms.install("workstack_arena_codex_pilot_verified",
                 bind_evidence_claims_arm(workstack_arena_pilot_claims,
                                          validate_workstack_arena_run_result));
    arms.install("workstack_human_review_recorded",
                 bind_evidence_claims_arm(workstack_human_review_claims,
                                          validate_workstack_human_review_result));
}

} // namespace kelvanor
