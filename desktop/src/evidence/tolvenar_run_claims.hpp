#pragma once
// The claims of the Tolvenar preflight, pilot and review documents: the
// isolation probe, the compiled experiment, the reference pilot, the Ollama
// candidate and the owner's finish review. Each runs the owner's validator
// first and passes its message on unchanged; the owner installs the arm with
// that validator (`bind_evidence_claims_arm`) when it starts.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_claims.hpp"

#include <string_view>

namespace kelvanor {

// 3 to 64 bytes, "tv-" first, then ASCII letters, digits, "_" and "-"; no
// trimming. The benchmark's experiment references as the ledger takes them.
bool is_tolvenar_experiment_ref(std::string_view text);

// "tolvenar_isolation_probed"
Result<json> tolvenar_isolation_claims(const EvidenceSourceValidator& validate, const json& source);
// "tolvenar_experiment_compiled"
Result<json> tolvenar_experiment_claims(const EvidenceSourceValidator& validate,
                                        const json& source);
// "tolvenar_reference_pilot_verified"
Result<json> tolvenar_reference_pilot_claims(const EvidenceSourceValidator& validate,
                                             const json& source);
// "tolvenar_ollama_candidate_verified"
Result<json> tolvenar_ollama_candidate_claims(const EvidenceSourceValidator& validate,
                                              const json& source);
// "tolvenar_stack_finish_review_recorded"
Result<json> tolvenar_finish_review_claims(const EvidenceSourceValidator& validate,
                                           const json& source);

} // namespace kelvanor
