#pragma once
// The routing pass: a compiled workstack plan, the agent tools the probe
// found and the local models the page reports become one sealed dry-run
// proposal of a planner, a worker and an independent verifier. Only the
// capabilities each candidate declares and local evidence count; nothing is
// started, read or called.
#include "agents/agent_cli_probe.hpp"
#include "agents/capability_router_records.hpp"
#include "core/result.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The capabilities declared for an installed model, in byte order: the base
// set, "code" for coding models, "orchestration" and "planning" for Hermes.
std::vector<std::string> local_model_capabilities(std::string_view model_ref);

// Inserts the local model's candidate under `id` unless the id is already
// there: the first model with an id stays, with its own size.
void local_model_candidate_evidence(std::map<std::string, CapabilityCandidate>& candidates,
                                    const std::string& id, const std::string& model_ref,
                                    std::string_view runtime_word, std::string_view runtime_label,
                                    std::optional<double> size_gb);

struct RoleScoringContext {
    std::string role; // "planner", "worker" or "independent_verifier"
    std::string objective_kind;
    std::string priority;
};

struct ScoredCandidate {
    const CapabilityCandidate* candidate = nullptr;
    std::int64_t score = 0;
    std::vector<std::string> reasons;
};

// Nothing when the candidate is unavailable, the role unknown, or none of
// the role's eligibility capabilities is declared.
std::optional<ScoredCandidate> score_role_candidate(const RoleScoringContext& context,
                                                    const CapabilityCandidate& candidate);

// The whole pass over a decoded request and the probe's candidates: checks
// (contract, plan, mission type, priority, local models), candidates, roles,
// status, seal, and the read-back into the record. `generated_at_ms` is the
// clock reading written into the result.
Result<CapabilityRouterResult> route_capabilities_core(RouteWorkstackCapabilitiesRequest request,
                                                       std::vector<CapabilityCandidate> tools,
                                                       std::uint64_t generated_at_ms);

// The probe the command runs: include_wsl and the time limit in.
using AgentCliProbe = std::function<Result<std::vector<CapabilityCandidate>>(
    bool include_wsl, std::chrono::seconds limit)>;

// The command's body: the contract and the plan are checked before any
// program starts; the limit is clamped to 2..8 s (4 when absent); WSL is
// probed unless `include_wsl` is false.
Result<CapabilityRouterResult>
route_workstack_capabilities(const RouteWorkstackCapabilitiesRequest& request,
                             const AgentCliProbe& probe);

} // namespace kelvanor
