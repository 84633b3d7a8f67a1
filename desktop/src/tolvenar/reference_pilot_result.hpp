#pragma once
// The reference pilot's result document: the consent it runs under, its id,
// the seal, and the one check every holder of a copy runs (the pilot before
// it answers, the candidate run, the workstack arena and the ledger). Pure
// functions over JSON values.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kReferencePilotRequestSchema =
    "kelvanor.tolvenar_reference_pilot_request.v1";
inline constexpr std::string_view kReferencePilotResultSchema =
    "kelvanor.tolvenar_reference_pilot_result.v1";
inline constexpr std::string_view kReferencePilotContractVersion = "2026-07-13";

// What the pilot leaves open, in the one order a valid result lists them.
inline constexpr std::array<std::string_view, 4> kReferencePilotBlockers = {
    "candidate_cli_not_executed", "hidden_suite_not_evaluated", "multi_stack_runs_not_completed",
    "cost_measurement_not_implemented"};

// The consent object: confirmed, the pilot's scope, and no network, paid API
// or candidate CLI. Other members are left to the result's own member check.
Result<void> validate_reference_pilot_consent(const json& consent);

// "tvp-" and the first 24 hex digits of the canonical digest of the nonce's
// SHA-256, the start time and the backend; the nonce itself is kept nowhere.
std::string reference_pilot_id(std::span<const std::uint8_t> nonce, std::uint64_t started_at_ms,
                               std::string_view backend);

// The facts of a finished run that the document carries; every other value
// is fixed by the kind of run.
struct ReferencePilotRun {
    std::string pilot_id;
    std::string selected_backend;
    std::string batch_id;
    std::string experiment_digest;
    std::string protocol_digest;
    std::uint64_t public_seed = 0;
    json consent;
    std::uint64_t worker_duration_ms = 0;
    std::uint64_t evaluator_duration_ms = 0;
    std::uint64_t output_bytes = 0;
    std::string submission_digest;
};

// The document of a run in which every step passed, without `integrity`;
// `host_environment` is "linux".
json reference_pilot_document(const ReferencePilotRun& run);

// Replaces any integrity block with the digest of the rest; "Resultat du
// runner Tolvenar invalide." (value unchanged) when it is not an object.
Result<void> seal_reference_pilot_result(json& document);

// The first failing rule's message: member sets, consent, identity and run
// facts, reference digests, batch id, blockers, then the integrity digest.
Result<void> validate_tolvenar_reference_pilot_result(const json& document);

} // namespace kelvanor
