#pragma once
// The first evaluator a candidate submission meets: one fixed shell script
// that reads the workspace read-only in the evaluation sandbox (no
// network), checks the shape and text of the three game files without running
// any of them, and prints the submission digest it computed there.
#include "core/result.hpp"
#include "platform/process.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvanor {

// The gate's command on a run folder (its "workspace" read-only, its
// "evaluation" writable); none without bubblewrap. Every failed test ends
// it with status 1, 91 means a forbidden construct, 92 a writable
// submission. The artifact import runs this same gate.
std::optional<ProcessCommand>
candidate_static_gate_command(const std::filesystem::path& run_folder);

// Runs the gate on a run folder whose workspace the submission folder check
// accepted with `expected_submission_digest`. Answers the run's duration in
// milliseconds, or "L'evaluateur statique a refuse la soumission Ollama."
// for any refusal (the builder's and the runner's own texts pass through).
Result<std::uint64_t> run_candidate_static_gate(const std::filesystem::path& run_folder,
                                                const std::filesystem::path& workspace_folder,
                                                std::string_view expected_submission_digest);

// The same gate for another caller, who names the process in the runner's
// texts (`label`) and words the refusal (`refusal`).
Result<std::uint64_t> run_tolvenar_static_gate(const std::filesystem::path& run_folder,
                                               const std::filesystem::path& workspace_folder,
                                               std::string_view expected_submission_digest,
                                               std::string_view label, std::string_view refusal);

} // namespace kelvanor
