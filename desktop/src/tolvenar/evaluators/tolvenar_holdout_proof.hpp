#pragma once
// The holdout proof: the only thing that leaves a hidden holdout evaluation.
// Counts and digests only, never seeds, check names, observations,
// screenshots or paths; it also says openly what the local holdout does not
// guarantee (the vault is neither encrypted at rest nor isolated from the
// user's other processes).
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar/hidden_suite_vault.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanor {

struct HoldoutRunFacts {
    std::string browser_origin;
    std::uint64_t duration_ms = 0;
    std::string attestation_digest;
};

// The 31 members in the order the evaluator writes them.
ordered_json build_holdout_proof(const HoldoutRunFacts& facts, const HiddenSuiteRunInputs& suite,
                                 std::string_view submission_digest);

// Form, fixed values and the binding to the expected submission.
Result<void> validate_holdout_proof(const json& proof, std::string_view expected_submission_digest);

// validate_holdout_proof, then the proof against the current vault's inputs.
Result<void> check_holdout_proof_against_vault(const json& proof,
                                               std::string_view expected_submission_digest,
                                               const HiddenSuiteRunInputs& suite);

} // namespace kelvanor
