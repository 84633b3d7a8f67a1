#pragma once
// The one document a local-model candidate run ends in: what it was bound to,
// how the generation went, what the three evaluators found and what the result
// may not be used for. Assembled from the run's records, sealed, and checked
// rule by rule at the end of the run and again when the ledger records it.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar/tolvenar_candidate_checks.hpp"
#include "tolvenar/tolvenar_candidate_exchange.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kCandidateResultSchema =
    "kelvanor.tolvenar_ollama_candidate_result.v3";

// The document's top-level members in their order: the check requires exactly
// these, and the command answers them in this order.
inline const std::vector<std::string_view> kCandidateResultMembers = {"schema",
                                                                      "contract_version",
                                                                      "run_id",
                                                                      "benchmark",
                                                                      "batch_ref",
                                                                      "reference_pilot_ref",
                                                                      "hidden_suite_ref",
                                                                      "host_environment",
                                                                      "selected_backend",
                                                                      "candidate",
                                                                      "consent",
                                                                      "budget",
                                                                      "generation",
                                                                      "submission",
                                                                      "evaluator",
                                                                      "browser_evaluator",
                                                                      "hidden_evaluator",
                                                                      "security",
                                                                      "cost",
                                                                      "readiness",
                                                                      "integrity"};

// What varies between runs; every flag, kind, count and status of the
// document is fixed.
struct CandidateResultParts {
    std::string run_id;
    std::string host_environment; // "linux" here
    std::string selected_backend;
    // The verified sandbox batch the workspace came from.
    std::string batch_id;
    std::string experiment_digest;
    std::string protocol_digest;
    std::string stack_key;
    std::uint64_t public_seed = 0;
    // The reference pilot's `pilot_id` as it stands (null when absent).
    json pilot_id;
    std::string pilot_integrity_digest;
    // The hidden suite of the run.
    std::string suite_id;
    std::string suite_digest;
    std::string receipt_digest;
    std::uint64_t hidden_seeds_total = 0;
    std::uint64_t private_checks_total = 0;
    CandidateStackBinding binding;
    json consent;
    json budget;
    CandidateGeneration generation; // its content is only digested and counted
    std::string prompt_sha256;
    std::string submission_digest;
    std::uint64_t submission_bytes = 0;
    std::uint64_t static_gate_duration_ms = 0;
    json browser_evidence;
    json holdout_proof;
};

// The document without its integrity block.
json assemble_candidate_result(const CandidateResultParts& parts);

// Replaces any integrity block by the one of the document as it stands.
Result<void> seal_candidate_result(json& document);

// Every rule in order; the first that fails decides the text. The run checks
// its own document with it, and the ledger every copy the page sends back.
Result<void> validate_tolvenar_ollama_candidate_result(const json& document);

} // namespace kelvanor
