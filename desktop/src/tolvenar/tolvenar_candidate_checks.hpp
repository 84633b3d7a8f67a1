#pragma once
// The checks a local-model candidate run makes on the small documents it is
// handed (consent, budget, the experiment's Ollama stack and hidden-suite
// reference) when it starts and again in its result, and the fresh folders
// inside its run folder. Everything but the folder check is a pure function
// of its arguments.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar/hidden_suite_vault.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kCandidateConsentScope =
    "ollama_local_hidden_holdout_candidate_v3";
inline constexpr std::size_t kCandidateOutputBudgetBytes = 524288;

// The Ollama model the experiment bound to its worker role.
struct CandidateStackBinding {
    std::string candidate_id; // as the experiment writes it
    std::string model;        // candidate_id after the environment's prefix
    std::string runtime;      // "native" or "wsl"
    std::string environment;  // "ollama_native" or "ollama_wsl"
};

// The eight members with their one accepted value each.
Result<void> validate_candidate_consent(const json& consent);
// The four members; answers max_duration_seconds as the generation limit.
Result<std::chrono::seconds> validate_candidate_budget(const json& budget);

// The compiler's own check of the whole compile result first (its text
// unchanged), then the binding below.
Result<CandidateStackBinding> bind_candidate_stack(const json& compile_result);
// The first "ollama-local" stack of "/experiment/candidate_stacks", ready and
// not started, and its worker's candidate, in a compile result already checked.
Result<CandidateStackBinding> find_candidate_stack_binding(const json& compile_result);

// "/experiment/protocol/hidden_suite" of the compile result, member by member.
Result<void> check_hidden_suite_reference(const json& compile_result);

// The reference again, then the suite a run loaded must be the one the
// experiment was compiled with: ids and digests byte for byte, the counts.
Result<void> check_hidden_suite_unchanged(const json& compile_result,
                                          const HiddenSuiteRunInputs& suite);
// A cleared vault has no suite for the run.
Result<HiddenSuiteRunInputs> require_suite_for_run(std::optional<HiddenSuiteRunInputs> suite);

// 1 to 180 bytes of ASCII letters, digits, "-", ".", "/", ":" and "_", not
// starting with "/", holding neither ".." nor "//".
bool valid_candidate_model_ref(std::string_view text);

// The reference pilot's "/integrity/digest" when it is a text.
Result<std::string> require_reference_pilot_digest(const json& reference_pilot_result);

// A folder inside the run folder: nothing may stand at the name yet (a link
// included); made 0700 in its existing parent.
Result<void> check_candidate_run_dir_fresh(const std::filesystem::path& folder);

} // namespace kelvanor
