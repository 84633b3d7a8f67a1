#pragma once
// Sealed attempts built by the import's own code, each with a fresh id, for
// the scoreboard's tests, its command, its benchmark and the ledger's owner
// fixture. Everything is fixed (suite entropy, clocks, ids), so a compile
// over the same calls gives the same document byte for byte.
#include "tolvenar_stack_arena/stack_attempt_fixture.hpp"
#include "tolvenar_stack_arena/stack_scoreboard.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::test {

inline const std::vector<StackStageInput> kSubscriptionStages = {
    {"planner", "moonshot_kimi", "Kimi", "K2"}, {"builder", "xai_grok", "Grok Code", "4.2"}};
inline const std::vector<StackStageInput> kHybridStages = {
    {"builder", "anthropic_claude", "Claude", "4.5"},
    {"final_verifier", "ollama_local", "Qwen", "3"}};
inline const std::vector<StackStageInput> kLocalStages = {
    {"builder", "ollama_local", "Qwen", "3"}, {"final_verifier", "ollama_local", "Gemma", "3"}};

inline constexpr std::uint64_t kScoreboardCompiledAtMs = 1700009000000;

class StackAttemptBuilder {
  public:
    json plan(const std::string& label, const std::vector<StackStageInput>& stages,
              std::optional<double> subscription = std::nullopt,
              std::optional<std::string> task_id = std::nullopt) const {
        auto request = stack_request(stages);
        request.label = label;
        request.task_id = std::move(task_id);
        request.cost_profile.monthly_subscription_eur = subscription;
        // With the energy each attempt observes, a local stage's marginal
        // cost is complete, so the costs can enter the frontier.
        if (std::any_of(stages.begin(), stages.end(),
                        [](const auto& stage) { return stage.provider == "ollama_local"; }))
            request.cost_profile.local_hardware_amortization_eur_per_run = 0.02;
        return compile_stack_plan_core(request, suite_, builtin_arena_task_sources(),
                                       [] { return 1700000000000u; })
            .value();
    }
    // An accepted run; `extra_ms` makes it slower.
    json run(const json& plan, std::uint64_t extra_ms = 0) {
        auto request = observed(plan);
        request.timing = {1700000100000, 1700001900000 + extra_ms};
        return accepted_run_document(request, fresh_id());
    }
    // A failure receipt at the static checks, conclusive or not.
    json receipt(const json& plan, bool conclusive = true) {
        const StackEvaluationFailure failure =
            conclusive
                ? StackEvaluationFailure{"static_checks", "static_checks_failed", true}
                : StackEvaluationFailure{"static_checks", "static_evaluator_unavailable", false};
        return failure_receipt_document(observed(plan), fresh_id(), failure).value();
    }
    std::vector<json> runs(const json& plan, int count, std::uint64_t extra_ms = 0) {
        std::vector<json> attempts;
        for (int i = 0; i < count; ++i)
            attempts.push_back(run(plan, extra_ms));
        return attempts;
    }

  private:
    static EvaluateTolvenarStackArtifactRequest observed(const json& plan) {
        auto request = stack_run_request(plan);
        request.cost_observation.local_energy_wh = 120.0;
        request.cost_observation.electricity_eur_per_kwh = 0.25;
        return request;
    }
    std::string fresh_id() {
        char id[32];
        std::snprintf(id, sizeof id, "tvsr-%024d", ++next_id_);
        return id;
    }

    json suite_ = sealed_suite_receipt();
    int next_id_ = 0;
};

inline std::vector<json> joined(std::vector<json> a, const std::vector<json>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Three arrangements with five accepted runs each, so every row can also
// reach the monthly compass: the local one costs nothing a month but is the
// slowest, the hybrid one costs as much as the first and is slower, so it
// leaves the frontier; one conclusive and one inconclusive failure receipt.
inline std::vector<json> owner_scoreboard_attempts() {
    StackAttemptBuilder build;
    const json fast = build.plan("Kimi planifie · Grok construit", kSubscriptionStages, 20.0);
    const json hybrid = build.plan("Claude construit · Qwen verifie", kHybridStages, 20.0);
    const json local = build.plan("Qwen construit · Gemma verifie", kLocalStages, 0.0);
    std::vector<json> attempts = build.runs(fast, 5);
    attempts.push_back(build.receipt(fast, true));
    attempts = joined(attempts, build.runs(hybrid, 5, 60000));
    attempts.push_back(build.receipt(hybrid, false));
    return joined(attempts, build.runs(local, 5, 120000));
}

inline Result<json> owner_scoreboard() {
    return compile_stack_scoreboard_core(owner_scoreboard_attempts(),
                                         [] { return kScoreboardCompiledAtMs; });
}

} // namespace kelvanor::test
