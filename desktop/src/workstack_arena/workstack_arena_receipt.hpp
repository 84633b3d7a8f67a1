#pragma once
// The receipt of one Codex pilot of the workstack arena: its seal, its full
// check, and the consent and budget blocks that both the request and the
// receipt carry. Pure functions over JSON values.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "workstack_arena/agent_sandbox_report.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kWorkstackArenaResultSchema =
    "kelvanor.workstack_arena_run_result.v1";
inline constexpr std::uint64_t kWorkstackArenaOutputBudget = 524288;

// What one finished pilot measured and copied; everything else in the
// receipt is fixed, because a run that fails any step gives no receipt.
struct WorkstackArenaRunValues {
    std::string run_id;
    const json* workstack = nullptr; // copied: workstack_id, integrity digest
    const json* capability_routing = nullptr;
    const json* reference_pilot_result = nullptr;
    const json* consent = nullptr; // copied member for member
    const json* budget = nullptr;
    std::string batch_id;
    std::string experiment_digest;
    std::string protocol_digest;
    std::string stack_key;
    std::uint64_t public_seed = 0;
    std::string selected_backend;
    std::string candidate_id;
    std::string candidate_label;
    std::string candidate_environment;
    std::optional<std::string> candidate_version;
    std::uint64_t codex_duration_ms = 0;
    std::string prompt_sha256;
    std::string stdout_sha256;
    std::uint64_t stdout_bytes = 0;
    std::string stderr_sha256;
    std::uint64_t stderr_bytes = 0;
    std::uint64_t submission_bytes = 0;
    std::string submission_digest;
    std::uint64_t gate_duration_ms = 0;
    const json* browser_evidence = nullptr;
    // What the agent's own sandbox (bubblewrap, its network limited to the
    // vendor) reported; nothing when Codex ran outside any sandbox of ours.
    std::optional<AgentSandboxReport> agent_sandbox;
};

// The receipt without its integrity block. The host is named as it is:
// "linux".
json build_workstack_arena_receipt(const WorkstackArenaRunValues& run);

// 10 to 160 bytes, starting with "codex-cli:", of ASCII letters, digits and
// ".", "_", ":", "-". No trimming: the caller trims where it must.
bool is_codex_candidate_id(std::string_view text);

// Exactly the twelve consent members with their required values, the
// candidate id byte for byte equal to `expected_candidate_id`.
Result<void> check_workstack_arena_consent(const json& consent,
                                           std::string_view expected_candidate_id);

// Exactly the three budget members; the maximum duration in whole seconds.
Result<std::uint64_t> check_workstack_arena_budget(const json& budget);

// Adds the integrity block (any old one replaced). Integral floats become
// integers first, so the digest survives the page's round trip.
Result<json> seal_workstack_arena_result(json receipt);

// The complete check of a receipt, first failure only.
Result<void> validate_workstack_arena_run_result(const json& receipt);

} // namespace kelvanor
