#pragma once
// The claims of the stack arena's documents: an accepted run, a failure
// receipt, a scoreboard and a monthly compass. Besides what the arena
// measured, each entry states the limits of that evidence as fixed values
// no source can change (arrangements are declared by the user, authorship is
// not verified, no winner). Each runs the owner's validator first and passes
// its message on unchanged; the owner installs the arm with that validator
// (`bind_evidence_claims_arm`) when it starts.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_claims.hpp"

namespace kelvanor {

// "tolvenar_stack_run_verified"
Result<json> tolvenar_stack_run_claims(const EvidenceSourceValidator& validate, const json& source);
// "tolvenar_stack_failure_recorded"
Result<json> tolvenar_stack_failure_claims(const EvidenceSourceValidator& validate,
                                           const json& source);
// "tolvenar_stack_scoreboard_compiled"
Result<json> tolvenar_stack_scoreboard_claims(const EvidenceSourceValidator& validate,
                                              const json& source);
// "tolvenar_stack_compass_compiled". Reads a compass of up to 10 MiB by
// pointer only: nothing is copied but the claimed values.
Result<json> tolvenar_stack_compass_claims(const EvidenceSourceValidator& validate,
                                           const json& source);

} // namespace kelvanor
