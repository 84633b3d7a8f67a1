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
inline constexpr std::string_view kTolvenarProtocolSchema = "kelvanor.tolvenar_protocol.v1";
inline constexpr std::string_view kDeterministicEvaluatorId = "tolvenar:deterministic-evaluator";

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

// Seals `document` in place: any `integrity` removed, then the block over
// the canonical text of the rest. "Document Tolvenar invalide." for a value
// that is not an object.
Result<void> attach_tolvenar_integrity(json& document);
// The stored digest, or "Empreinte " + label + " absente ou invalide." /
// "Document " + label + " invalide." / "Empreinte " + label + " incoherente.".
Result<std::string> check_tolvenar_integrity(const json& document, std::string_view label);

// The built-in benchmark description, parsed and checked.
Result<json> check_tolvenar_benchmark_contract(std::string_view text);
// The "locally_sealed" form from a checked receipt, else the description's own.
Result<json> tolvenar_hidden_suite_summary(const json& benchmark,
                                           const std::optional<json>& receipt);
json build_tolvenar_protocol_snapshot(const json& benchmark, const std::string& benchmark_sha256,
                                      std::size_t seed_count, json hidden_suite);
Result<void> validate_tolvenar_protocol_snapshot(const json& protocol);

// Safe candidate id: 1 to 320 bytes of ASCII letters, digits and "-./:_",
// not starting with "/", without ".." or "//".
bool is_safe_candidate_id(std::string_view id);
// "local-model:ollama_native:" or "local-model:ollama_wsl:" then a model
// reference of 1 to 180 bytes of the same characters, without "..", "//" or
// a leading "/".
bool is_ollama_candidate_id(std::string_view id);

json take_public_seeds(const json& default_seeds, std::size_t count);
std::vector<std::string> missing_role_blockers(const json& bindings);
std::vector<std::string> collect_binding_roles(const json& bindings);
// One catalog entry for one of the four stack keys (checked by the caller).
json tolvenar_stack_catalog(std::string_view key, const json& routing,
                            const std::string& protocol_digest,
                            const std::optional<std::string>& ollama_candidate_id);
std::vector<json> build_candidate_stack_entries(const std::vector<std::string>& keys,
                                                const json& routing,
                                                const std::string& protocol_digest,
                                                const std::optional<std::string>& ollama_id);
Result<void> validate_tolvenar_stack_roles(std::string_view key, const json& bindings,
                                           bool candidates_required);

// The sealed experiment; `receipt` is the current hidden-suite receipt.
Result<json> build_tolvenar_experiment(const CompileTolvenarRequest& request,
                                       const std::optional<json>& receipt, std::uint64_t now_ms);
// The whole compile reply, sealed and checked, members in declared order.
Result<ordered_json> compile_tolvenar_experiment(const CompileTolvenarRequest& request,
                                                 const std::optional<json>& receipt,
                                                 const std::function<std::uint64_t()>& now_ms);
Result<void> validate_tolvenar_compile_result(const json& result);

} // namespace kelvanor
