#pragma once
// An arrangement as the user declares it: the compile request, its stages
// and costs, the stage rule that turns declared stages into stored stage
// records, and the lane of an arrangement.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// In order of work: a stage's role must come later than the one before it.
inline constexpr std::array<std::string_view, 5> kStackRoles = {"planner", "builder", "reviewer",
                                                                "repairer", "final_verifier"};
inline constexpr std::array<std::string_view, 8> kStackProviders = {
    "ollama_local", "openai_codex", "anthropic_claude", "moonshot_kimi",
    "xai_grok",     "zai_glm",      "google_gemini",    "other_official"};
inline constexpr std::string_view kLocalProvider = "ollama_local";

// Unknown members are ignored, so a stored stage record decodes too.
struct StackStageInput {
    std::string role;
    std::string provider;
    std::string identity;
    std::string version;
    static Result<StackStageInput> from_value(const json& value);
};

// Missing and null both mean unknown.
struct StackCostProfileInput {
    std::optional<double> monthly_subscription_eur;
    std::optional<double> local_hardware_amortization_eur_per_run;
    static Result<StackCostProfileInput> from_value(const json& value);
};

struct CompileTolvenarStackPlanRequest {
    std::string schema;
    std::optional<std::string> task_id;
    std::string label;
    std::uint64_t target_runs = 0;
    std::vector<StackStageInput> stages;
    StackCostProfileInput cost_profile;
    static Result<CompileTolvenarStackPlanRequest> from_value(const json& value);
};

// The stage records (`ordinal`, trimmed keys, checked identity and version,
// `execution_by_kelvanor` false), or the first failure's text.
Result<json> validate_stack_stages(const std::vector<StackStageInput>& stages);

// "local" when every record's provider is the local one, "subscription" when
// none is, else "hybrid".
std::string stack_lane(const json& stage_records);

// Whether `role` is one of the five role keys.
bool is_stack_role(std::string_view role);

} // namespace kelvanor
