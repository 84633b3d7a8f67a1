/*
 * Picks the function that turns a source document into claims, by event type. Unknown types are
 * refused first, then the ledger's own types go straight to their functions, and the rest are
 * looked up among the installed arms. A known type whose arm is not installed yet gets a different
 * message from an unknown type.
 */
#include "evidence/evidence_claims.hpp"

#include "evidence/board_observed_claims.hpp"
#include "evidence/local_action_claims.hpp"

#include <algorithm>

namespace kelvanor {

bool is_known_evidence_event_type(std::string_view event_type) {
    return std::find(kEvidenceEventTypes.begin(), kEvidenceEventTypes.end(), event_type) !=
           kEvidenceEventTypes.end();
}

bool is_recorder_only_event_type(std::string_view event_type) {
    return event_type == "local_action_decision_recorded" ||
           event_type == "local_action_execution_recorded" ||
           event_type == "benchmark_commons_export_recorded" ||
           event_type == "benchmark_commons_revocation_recorded";
}

namespace {

bool is_local_action_event_type(std::string_view event_type) {
    return event_type == "local_action_decision_recorded" ||
           event_type == "local_action_execution_recorded";
}

} // namespace

// Installing a type again replaces its earlier arm. Empty functions are refused here, so `find`
// can use an empty one to mean that nothing is installed.
bool EvidenceClaimsArms::install(std::string_view event_type, EvidenceClaimsArm arm) {
    if (!is_known_evidence_event_type(event_type) || !arm || event_type == "board_observed" ||
        is_local_action_event_type(event_type))
        return false;
    std::lock_guard lock(mutex_);
    arms_.insert_or_assign(std::string(event_type), std::move(arm));
    return true;
}

// Returns a copy, so the arm runs after the lock is released and a concurrent install cannot
// destroy it mid-call.
EvidenceClaimsArm EvidenceClaimsArms::find(std::string_view event_type) const {
    std::lock_guard lock(mutex_);
    const auto it = arms_.find(event_type);
    return it == arms_.end() ? EvidenceClaimsArm{} : it->second;
}

Result<json> derive_evidence_claims(const EvidenceClaimsArms& arms, std::string_view event_type,
                                    const json& source) {
    if (!is_known_evidence_event_type(event_type))
        return fail("Type de preuve Evidence Ledger inconnu.");
    // The board observer result has no separate validator, and the local
    // action receipt's check is the ledger's own: these arms are the ledger's.
    if (event_type == "board_observed")
        return board_observed_claims(source);
    // `install` refuses these types too; both places must agree, or an installed arm would be
    // silently ignored.
    if (is_local_action_event_type(event_type))
        return local_action_claims(source);
    const EvidenceClaimsArm arm = arms.find(event_type);
    if (!arm)
        return fail("Controle de source Evidence Ledger indisponible pour ce type de preuve.");
    return arm(source);
}

} // namespace kelvanor
