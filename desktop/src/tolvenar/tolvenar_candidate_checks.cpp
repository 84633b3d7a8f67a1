/*
 * Decides whether a candidate run may start and whether its inputs still agree, answering with a
 * value or one French refusal. The command uses the consent, budget, stack and suite reference
 * checks before a run begins; the pipeline later compares the loaded suite with that same
 * reference. The functions share no changing state, only constant texts and a table of accepted
 * Ollama environments.
 */
#include "tolvenar/tolvenar_candidate_checks.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "run_road/run_kinds.hpp"
#include "tolvenar/tolvenar_checks.hpp"
#include "tolvenar/tolvenar_experiment.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kelvanor {

namespace {

constexpr std::string_view kConsentRefused =
    "Consentement du candidat Ollama absent ou incoherent.";
constexpr std::string_view kSuiteReferenceInvalid = "Reference Hidden Suite locale invalide.";

// Takes a pointer so that a member lookup can be passed straight in; null is refused. The length
// limits include the prefix, so at most 77 bytes may follow "hs-".
bool suite_id_ok(const json* value) {
    if (value == nullptr || !value->is_string())
        return false;
    const auto& text = value->get_ref<const std::string&>();
    return text.size() >= 3 && text.size() <= 80 && is_prefixed_slug_id(text, "hs-");
}

// Ties an environment name to the prefix its candidate ids must carry and to the runtime written
// into the binding.
struct EnvironmentRoad {
    std::string_view environment;
    std::string_view prefix;
    std::string_view runtime;
};

constexpr std::array<EnvironmentRoad, 2> kRoads = {{
    {"ollama_native", "local-model:ollama_native:", "native"},
    {"ollama_wsl", "local-model:ollama_wsl:", "wsl"},
}};

} // namespace

Result<void> validate_candidate_consent(const json& consent) {
    // The member list is checked before the values, so a missing or extra member is refused under
    // its own text.
    TRY(require_exact_object_fields(consent,
                                    {"confirmed", "scope", "candidate_model_allowed",
                                     "external_network_access", "loopback_ollama_allowed",
                                     "paid_api_allowed", "hidden_suite_allowed",
                                     "generated_code_execution_allowed"},
                                    "consentement candidat"));
    // Five permissions must be true and the scope must match exactly, while external network and
    // paid API must be false. Granting more than the run needs is refused just like granting less.
    const bool accepted = json_is_true(consent, "/confirmed") &&
                          json_text_is(consent, "/scope", kCandidateConsentScope) &&
                          json_is_true(consent, "/candidate_model_allowed") &&
                          json_is_false(consent, "/external_network_access") &&
                          json_is_true(consent, "/loopback_ollama_allowed") &&
                          json_is_false(consent, "/paid_api_allowed") &&
                          json_is_true(consent, "/hidden_suite_allowed") &&
                          json_is_true(consent, "/generated_code_execution_allowed");
    if (!accepted)
        return fail(std::string(kConsentRefused));
    return {};
}

Result<std::chrono::seconds> validate_candidate_budget(const json& budget) {
    TRY(require_exact_object_fields(
        budget, {"max_duration_seconds", "max_attempts", "max_api_cost_eur", "max_output_bytes"},
        "budget candidat"));
    const auto seconds = json_whole_count(find_json_member(budget, "max_duration_seconds"));
    // Both ends are allowed: 30 and 600 pass, 29 and 601 are refused.
    if (!seconds || *seconds < 30 || *seconds > 600)
        return fail("Duree du candidat Ollama invalide.");
    const auto attempts = json_whole_count(find_json_member(budget, "max_attempts"));
    const auto cost = json_whole_count(find_json_member(budget, "max_api_cost_eur"));
    const auto output = json_whole_count(find_json_member(budget, "max_output_bytes"));
    // An empty optional differs from any number, so a value that is not a whole count is refused
    // here without a test of its own. The output budget must equal the constant, so a smaller one
    // is refused too.
    if (attempts != 1u || cost != 0u || output != kCandidateOutputBudgetBytes)
        return fail("Budget du candidat Ollama trop large.");
    return std::chrono::seconds(static_cast<std::int64_t>(*seconds));
}

Result<CandidateStackBinding> bind_candidate_stack(const json& compile_result) {
    // The search that follows reads only the parts it needs, so the whole document is validated
    // first.
    TRY(validate_tolvenar_compile_result(compile_result));
    return find_candidate_stack_binding(compile_result);
}

// Follows the chain from the stack list to the ollama-local stack, its worker binding and that
// candidate's id, with a separate refusal for each broken link.
Result<CandidateStackBinding> find_candidate_stack_binding(const json& compile_result) {
    const json* stacks = find_json_pointer(compile_result, "/experiment/candidate_stacks");
    const json* stack = nullptr;
    if (stacks != nullptr && stacks->is_array()) {
        for (const auto& entry : *stacks) {
            if (json_text_is(entry, "/key", "ollama-local")) {
                stack = &entry;
                break;
            }
        }
    }
    if (stack == nullptr)
        return fail("La stack Ollama locale n'est pas dans l'experience.");
    // The stack must be available and still untouched: one whose execution or scoring is marked as
    // begun is refused.
    if (!json_is_true(*stack, "/available") || !json_is_false(*stack, "/execution_started") ||
        !json_is_false(*stack, "/scores_computed"))
        return fail("La stack Ollama locale n'est pas prete.");

    const json* candidate = nullptr;
    if (const json* bindings = find_json_member(*stack, "bindings");
        bindings && bindings->is_array()) {
        for (const auto& entry : *bindings) {
            // The first worker binding decides. If it has no candidate the loop still stops, and
            // the refusal below follows even when a later worker has one.
            if (json_text_is(entry, "/role", "worker")) {
                candidate = find_json_member(entry, "candidate");
                break;
            }
        }
    }
    if (candidate == nullptr)
        return fail("Worker Ollama absent de l'experience.");
    const json* id = find_json_member(*candidate, "candidate_id");
    if (id == nullptr || !id->is_string())
        return fail("Identifiant du worker Ollama absent.");
    const json* environment = find_json_member(*candidate, "environment");
    if (environment == nullptr || !environment->is_string())
        return fail("Environnement Ollama absent.");
    const auto& environment_text = environment->get_ref<const std::string&>();
    const auto road = std::find_if(kRoads.begin(), kRoads.end(), [&](const EnvironmentRoad& r) {
        return r.environment == environment_text;
    });
    if (road == kRoads.end())
        return fail("Environnement du worker Ollama invalide.");
    const auto& id_text = id->get_ref<const std::string&>();
    // With environment ollama_wsl, the id "local-model:ollama_wsl:abc" leaves "abc" as the model
    // reference and gives the runtime "wsl". The same id under ollama_native fails on its prefix,
    // so id and environment cannot disagree.
    if (!id_text.starts_with(road->prefix) ||
        !valid_candidate_model_ref(std::string_view(id_text).substr(road->prefix.size())))
        return fail("Reference du worker Ollama invalide.");
    return CandidateStackBinding{id_text, id_text.substr(road->prefix.size()),
                                 std::string(road->runtime), environment_text};
}

Result<void> check_hidden_suite_reference(const json& compile_result) {
    const json* suite = find_json_pointer(compile_result, "/experiment/protocol/hidden_suite");
    if (suite == nullptr)
        return fail("Reference Hidden Suite absente de l'experience.");
    const auto seeds = json_whole_count(find_json_member(*suite, "hidden_seeds_total"));
    // The seed count may run from 3 to 16, both included, and the check count must be exactly 5.
    // The four closing flags must be false; a reference that sets one to true is refused.
    const bool valid = json_text_is(*suite, "/status", "locally_sealed") &&
                       suite_id_ok(find_json_member(*suite, "suite_id")) &&
                       json_is_sha256_hex(find_json_member(*suite, "digest")) &&
                       json_is_sha256_hex(find_json_member(*suite, "receipt_digest")) && seeds &&
                       *seeds >= 3 && *seeds <= 16 &&
                       json_whole_count(find_json_member(*suite, "checks_total")) == 5u &&
                       json_is_false(*suite, "/contents_embedded") &&
                       json_is_false(*suite, "/encrypted_at_rest") &&
                       json_is_false(*suite, "/worker_access_blocked") &&
                       json_is_false(*suite, "/evaluator_isolated");
    if (!valid)
        return fail(std::string(kSuiteReferenceInvalid));
    return {};
}

Result<void> check_hidden_suite_unchanged(const json& compile_result,
                                          const HiddenSuiteRunInputs& suite) {
    TRY(check_hidden_suite_reference(compile_result));
    // The pointer can be followed without a null test because the check above has already refused
    // a document that lacks this member.
    const json& reference = *find_json_pointer(compile_result, "/experiment/protocol/hidden_suite");
    // The seed list is compared by its length, the other members by their values.
    const bool same =
        json_text_is(reference, "/suite_id", suite.suite_id) &&
        json_text_is(reference, "/digest", suite.suite_digest) &&
        json_text_is(reference, "/receipt_digest", suite.receipt_digest) &&
        json_whole_count(find_json_member(reference, "hidden_seeds_total")) ==
            suite.hidden_seeds.size() &&
        json_whole_count(find_json_member(reference, "checks_total")) == suite.private_checks_total;
    if (!same)
        return fail("La Hidden Suite locale a change depuis la compilation.");
    return {};
}

// An empty optional stands for a suite that is gone. The argument is taken by value so that its
// contents can be moved out.
Result<HiddenSuiteRunInputs> require_suite_for_run(std::optional<HiddenSuiteRunInputs> suite) {
    if (!suite)
        return fail("La Hidden Suite locale requise a ete effacee.");
    return std::move(*suite);
}

// Applies the candidate id rule as a yes or no and drops the detail of a refusal.
bool valid_candidate_model_ref(std::string_view text) {
    return valid_candidate_id(text).has_value();
}

// Refuses an absent or non-text digest; the form of the text is not examined here.
Result<std::string> require_reference_pilot_digest(const json& reference_pilot_result) {
    const json* digest = find_json_pointer(reference_pilot_result, "/integrity/digest");
    if (digest == nullptr || !digest->is_string())
        return fail("Empreinte du pilote de reference absente.");
    return digest->get<std::string>();
}

// Joins the shared folder check to the candidate run's own refusal texts.
Result<void> check_candidate_run_dir_fresh(const std::filesystem::path& folder) {
    return check_run_dir_fresh(folder, kCandidateRun.folder_texts);
}

} // namespace kelvanor
