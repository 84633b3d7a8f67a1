#pragma once
// One Codex pilot from its checked request to its sealed receipt: the
// single-pilot slot, a fresh run folder, the checkout of the Codex Solo
// workspace, Codex under its budget, the contract re-check, the static gate
// and the browser evaluator, then the run folder's removal. The edges that
// touch the sandbox, Codex and the browsers are handed in.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "run_road/run_slot.hpp"
#include "run_road/running_runs.hpp"
#include "tolvenar/pilot_workspace_checkout.hpp"
#include "workstack_arena/codex_sandbox.hpp"
#include "workstack_arena/codex_supervision.hpp"
#include "workstack_arena/workstack_arena_request.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

// The ten fixed lines Codex reads on standard input, without a final line feed.
std::string_view codex_pilot_prompt();

struct CodexPilotEdges {
    // A checked copy of the Codex Solo workspace into the (new) folder.
    std::function<Result<PilotWorkspaceCheckout>(const std::filesystem::path& workspace)> checkout;
    // The browser preflight on the run folder; only its success counts.
    std::function<Result<void>(const std::filesystem::path& run_folder)> preflight;
    // Codex in the workspace for the candidate's environment.
    std::function<Result<CodexRunOutcome>(const std::filesystem::path& workspace,
                                          std::string_view environment,
                                          std::uint64_t max_duration_seconds, std::string prompt)>
        run_codex;
    // The static gate's duration in milliseconds, or its refusal.
    std::function<Result<std::uint64_t>(const std::filesystem::path& run_folder,
                                        const std::filesystem::path& workspace,
                                        std::string_view submission_digest)>
        static_gate;
    // The browser evidence block.
    std::function<Result<json>(const std::filesystem::path& run_folder,
                               std::string_view submission_digest)>
        browser;
};

struct WorkstackArenaServices {
    std::filesystem::path data_dir;
    RunSlot* pilot_slot = nullptr;
    RunningRuns* runs = nullptr;
    CodexPilotEdges edges;
    std::function<std::uint64_t()> now_ms;
    std::function<void(std::span<std::uint8_t>)> random;
};

// The run inside its run folder (which exists and is empty): the unsealed
// receipt, or the first failure.
Result<json> run_codex_vodavo_dizu_pilot(const RunWorkstackArenaCodexPilotRequest& request,
                                         const WorkstackArenaPilotPlan& plan,
                                         const std::filesystem::path& run_folder,
                                         const std::string& run_id, const CodexPilotEdges& edges);

// The whole pilot: checks, then the run on the run road, then seal and check.
Result<json> run_workstack_arena_pilot(const RunWorkstackArenaCodexPilotRequest& request,
                                       const WorkstackArenaServices& services);

// Codex in the workspace with the cleared environment, in its own sandbox
// built from `host`, stopped at the maximum duration plus 12 seconds.
Result<CodexRunOutcome> run_codex_natively(const std::filesystem::path& workspace,
                                           std::string_view environment,
                                           std::uint64_t max_duration_seconds, std::string prompt,
                                           const CodexSandboxHost& host = codex_sandbox_host());

} // namespace kelvanor
