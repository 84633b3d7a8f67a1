#pragma once
// The prepare-only experiment compiler: one compile request (a workstack
// plan, its capability routing and the user's choices) becomes one sealed
// experiment against the built-in benchmark and the public receipt of the
// local hidden suite. Nothing runs: no agent, file, network or spending.
#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kTolvenarCompileRequestSchema =
    "kelvanor.tolvenar_compile_request.v1";
inline constexpr std::string_view kTolvenarCompileResultSchema =
    "kelvanor.tolvenar_compile_result.v1";
inline constexpr std::string_view kTolvenarExperimentSchema = "kelvanor.tolvenar_experiment.v1";

struct CompileTolvenarRequest {
    std::string schema;
    std::string benchmark_id;
    json workstack;
    json capability_routing;
    std::optional<std::string> claim_level;
    std::optional<std::uint64_t> seed_count;
    std::optional<std::vector<std::string>> candidate_stacks;
    std::optional<std::string> ollama_candidate_id;
    // An object by member, or an array of exactly 8 elements by position.
    static Result<CompileTolvenarRequest> from_value(const json& value);
};

// The sealed experiment; `receipt` is the current hidden-suite receipt.
Result<json> build_tolvenar_experiment(const CompileTolvenarRequest& request,
                                       const std::optional<json>& receipt, std::uint64_t now_ms);
// The whole compile reply, sealed and checked, members in declared order.
Result<ordered_json> compile_tolvenar_experiment(const CompileTolvenarRequest& request,
                                                 const std::optional<json>& receipt,
                                                 const std::function<std::uint64_t()>& now_ms);
// The checks every compile reply passes before it leaves: nothing started,
// nothing claimed that its inputs do not support, both seals sound.
Result<void> validate_tolvenar_compile_result(const json& result);

} // namespace kelvanor
