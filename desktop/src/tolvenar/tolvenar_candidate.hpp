#pragma once
// One local-model candidate run: the request the page hands over, the
// pipeline that checks out the Ollama stack's workspace, asks the model for
// the game and judges it with the static gate, the visible gameplay gate and
// the hidden holdout, and the command around it (one run at a time, a run
// folder that exists only while the run does, the sealed document).
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "run_road/run_on_road.hpp"
#include "tolvenar/hidden_suite_vault.hpp"
#include "tolvenar/pilot_workspace_checkout.hpp"
#include "tolvenar/tolvenar_candidate_checks.hpp"
#include "tolvenar/tolvenar_candidate_exchange.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kCandidateRequestSchema =
    "kelvanor.tolvenar_ollama_candidate_request.v3";

struct RunTolvenarOllamaCandidateRequest {
    std::string schema;
    json tolvenar_result;
    json reference_pilot_result;
    json isolation_result;
    json consent;
    json budget;
    // By name (other members ignored) or as an array of exactly six.
    static Result<RunTolvenarOllamaCandidateRequest> from_value(const json& value);
};

// The outside steps of the pipeline, in the order it calls them; tests wrap
// the real ones to see what ran.
struct CandidatePipelineEdges {
    // Fills the workspace (which must not exist yet) from the active batch.
    std::function<Result<PilotWorkspaceCheckout>(const std::filesystem::path& workspace)> checkout;
    std::function<Result<void>(const std::filesystem::path& run_folder)> browser_preflight;
    std::function<Result<CandidateGeneration>(const CandidateStackBinding&, const std::string&,
                                              std::chrono::seconds)>
        generate;
    std::function<Result<std::uint64_t>(const std::filesystem::path& run_folder,
                                        const std::filesystem::path& workspace,
                                        std::string_view submission_digest)>
        static_gate;
    std::function<Result<json>(const std::filesystem::path& run_folder,
                               std::string_view submission_digest)>
        visible_evaluator;
    std::function<Result<std::optional<HiddenSuiteRunInputs>>()> load_suite;
    std::function<Result<json>(const std::filesystem::path& run_folder,
                               std::string_view submission_digest, const HiddenSuiteRunInputs&)>
        holdout;
};

// The pipeline's edges, then the command's own: removal, randomness, clock.
struct CandidateRunEdges {
    CandidatePipelineEdges pipeline;
    RunFolderRemoval remove_run_folder;
    std::function<void(std::span<std::uint8_t>)> fill_random;
    std::function<std::uint64_t()> now_ms;
};

// The real steps: the checkout under the worker sandbox's lock, the suite
// read under the vault's lock, real bubblewrap, Chromium and Ollama.
CandidateRunEdges candidate_run_edges(WorkerSandboxLock& sandbox, HiddenSuiteVault& vault,
                                      const std::filesystem::path& data_dir);

// What the command hands the pipeline.
struct CandidateRunInputs {
    std::filesystem::path workspace; // run folder / "workspace"
    json compile_result;
    json reference_pilot_result;
    json consent;
    json budget;
    std::filesystem::path evaluation; // run folder / "evaluation"
    std::filesystem::path run_folder;
    CandidateStackBinding binding;
    std::chrono::seconds generation_limit{0};
    std::string run_id;
    std::string selected_backend;
};

// The result document without its integrity block, or the first failing
// step's text. The model is asked only once the workspace, the batch and the
// browser are proven; no evaluator runs on a submission an earlier one
// refused. It removes nothing: all it writes lies in the run folder.
Result<json> run_ollama_candidate_pipeline(const CandidateRunInputs& inputs,
                                           const CandidatePipelineEdges& edges);

// "tvo-" and the first 24 hex digits of the canonical digest of the run's
// identity (a fresh nonce's digest, the start time, the candidate, the
// backend).
std::string candidate_run_id(std::span<const std::uint8_t> nonce, std::uint64_t started_at_ms,
                             std::string_view candidate_id, std::string_view backend);

// The whole run: the request's checks (no file, process or model call), then
// the pipeline on the run road, then the sealed document once its check
// accepts it.
Result<json> run_tolvenar_ollama_candidate(const RunTolvenarOllamaCandidateRequest& request,
                                           const std::filesystem::path& data_dir, RunSlot& run_slot,
                                           RunningRuns& runs, const CandidateRunEdges& edges);

// The sealed document with its top-level members in the document's order.
ordered_json candidate_result_answer(const json& sealed);

} // namespace kelvanor
