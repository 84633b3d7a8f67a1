#pragma once
// The Tolvenar preflight, pilot and review documents as the ledger's arms
// read them, each read once after its owner's validator accepted it; the
// arms then work on these values alone. Values the claims copy whole are
// kept as found (null when absent); a text an arm checks reads as absent
// when it is not a string; counts follow the count rule (0 unless a whole
// count) and list sizes are 0 unless an array is there.
#include "core/json_reader.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// The isolation probe's result.
struct IsolationProbeRecord {
    std::optional<std::string> host_environment;
    std::optional<std::string> selected_backend; // top-level member
    std::uint64_t candidates_total = 0;
    // Copied whole, false when absent.
    json isolation_backend_ready;
    json user_namespace_available;
    json mount_namespace_available;
    json network_namespace_available;
    json pid_namespace_available;
    json host_root_hidden_in_canary;
    json declared_digest;
};

// The compile result of an experiment ("/experiment/...").
struct ExperimentRecord {
    std::optional<std::string> workstack_id;
    std::optional<std::string> experiment_id;
    json benchmark_id;
    json benchmark_version;
    json claim_level;
    std::uint64_t candidate_stacks_total = 0;
    std::uint64_t seeds_total = 0;
    // Copied whole, false when absent.
    json protocol_ready;
    json exploratory_ready;
    json scientific_ready;
    json declared_digest;
};

// The reference pilot's result.
struct ReferencePilotRecord {
    json pilot_id;         // top-level member
    json selected_backend; // top-level member
    json benchmark_id;
    json worker_kind;
    json evaluator_kind;
    json submission_digest;
    std::uint64_t worker_duration_ms = 0;
    std::uint64_t evaluator_duration_ms = 0;
    json declared_digest;
};

// The Ollama candidate's result.
struct OllamaCandidateRecord {
    json run_id;           // top-level member
    json selected_backend; // top-level member
    json benchmark_id;
    json candidate_id;
    json model_ref;
    json runtime;
    json submission_digest;
    std::uint64_t visible_seeds_total = 0;
    std::uint64_t visible_viewports_total = 0;
    std::uint64_t visible_checks_passed = 0;
    std::uint64_t screenshots_total = 0;
    std::uint64_t hidden_seeds_total = 0;
    std::uint64_t hidden_checks_passed = 0;
    std::uint64_t generation_duration_ms = 0;
    std::uint64_t evaluator_duration_ms = 0;
    std::uint64_t browser_evaluator_duration_ms = 0;
    std::uint64_t hidden_evaluator_duration_ms = 0;
    std::uint64_t eval_count = 0;
    json declared_digest;
};

// The five axes of an owner's finish review, in the order the review's
// claims carry them.
inline constexpr std::array<std::string_view, 5> kFinishReviewAxes = {
    "visual_coherence", "interaction_clarity", "desktop_finish", "mobile_finish",
    "perceived_responsiveness"};

// The owner's finish review of a stack run. No text of the review is read.
struct FinishReviewRecord {
    json review_id; // top-level member
    // "/source_ref/..."
    json run_id;
    json run_integrity_digest;
    json plan_digest;
    json artifact_digest;
    json benchmark_id;
    json task_id;
    json task_family;
    std::uint64_t objective_checks_passed = 0;
    std::uint64_t objective_checks_total = 0;
    // "/assessment/..."
    json scope;
    json method;
    std::uint64_t owner_finish_mean_tenths = 0;
    json owner_finish_band;
    std::array<std::uint64_t, kFinishReviewAxes.size()> axes{}; // by kFinishReviewAxes
    json declared_digest;
};

IsolationProbeRecord read_isolation_probe_result(const json& result);
ExperimentRecord read_experiment_compile_result(const json& result);
ReferencePilotRecord read_reference_pilot_result(const json& result);
OllamaCandidateRecord read_ollama_candidate_result(const json& result);
FinishReviewRecord read_finish_review(const json& review);

} // namespace kelvanor
