#pragma once
// The commons' side of the evidence ledger: recording an export or
// revocation receipt, and the claims the ledger copies from one.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_ledger.hpp"
#include "platform/app_handle.hpp"

namespace kelvanor {

// Checks the receipt, chooses its event type from its action, and appends it
// under the ledger's lock. Callers must not hold the commons lock.
Result<json> record_commons_evidence(const AppHandle& app, const json& receipt,
                                     const EvidenceLedgerEnv& env);

// The claims of a commons receipt, the receipt's own check first.
Result<json> commons_evidence_claims(const json& receipt);

// Installs the claims for both commons event types among `arms`.
void install_commons_evidence_claims(EvidenceClaimsArms& arms);

} // namespace kelvanor
