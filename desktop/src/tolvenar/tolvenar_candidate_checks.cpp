#include "tolvenar/tolvenar_candidate_checks.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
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

bool is_true(const json* value) {
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool is_false(const json* value) {
    return value != nullptr && value->is_boolean() && !value->get<bool>();
}

bool is_text(const json* value, std::string_view text) {
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool is_hex_64(const json* value) {
    if (value == nullptr || !value->is_string())
        return false;
    return is_sha256_hex(value->get<std::string>()).has_value();
}

bool suite_id_ok(const json* value) {
    if (value == nullptr || !value->is_string())
        return false;
    const auto& text = value->get_ref<const std::string&>();
    return text.size() >= 3 && text.size() <= 80 && is_prefixed_slug_id(text, "hs-");
}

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
    TRY(require_exact_object_fields(consent,
                                    {"confirmed", "scope", "candidate_model_allowed",
                                     "external_network_access", "loopback_ollama_allowed",
                                     "paid_api_allowed", "hidden_suite_allowed",
                                     "generated_code_execution_allowed"},
                                    "consentement candidat"));
    const bool accepted = is_true(find_json_member(consent, "confirmed")) &&
                          is_text(find_json_member(consent, "scope"), kCandidateConsentScope) &&
                          is_true(find_json_member(consent, "candidate_model_allowed")) &&
                          is_false(find_json_member(consent, "external_network_access")) &&
                          is_true(find_json_member(consent, "loopback_ollama_allowed")) &&
                          is_false(find_json_member(consent, "paid_api_allowed")) &&
                          is_true(find_json_member(consent, "hidden_suite_allowed")) &&
                          is_true(find_json_member(consent, "generated_code_execution_allowed"));
    if (!accepted)
        return fail(std::string(kConsentRefused));
    return {};
}

Result<std::chrono::seconds> validate_candidate_budget(const json& budget) {
    TRY(require_exact_object_fields(
        budget, {"max_duration_seconds", "max_attempts", "max_api_cost_eur", "max_output_bytes"},
        "budget candidat"));
    const auto seconds = json_whole_count(find_json_member(budget, "max_duration_seconds"));
    if (!seconds || *seconds < 30 || *seconds > 600)
        return fail("Duree du candidat Ollama invalide.");
    const auto attempts = json_whole_count(find_json_member(budget, "max_attempts"));
    const auto cost = json_whole_count(find_json_member(budget, "max_api_cost_eur"));
    const auto output = json_whole_count(find_json_member(budget, "max_output_bytes"));
    if (attempts != 1u || cost != 0u || output != kCandidateOutputBudgetBytes)
        return fail("Budget du candidat Ollama trop large.");
    return std::chrono::seconds(static_cast<std::int64_t>(*seconds));
}

Result<CandidateStackBinding> bind_candidate_stack(const json& compile_result) {
    TRY(validate_tolvenar_compile_result(compile_result));
    return find_candidate_stack_binding(compile_result);
}

Result<CandidateStackBinding> find_candidate_stack_binding(const json& compile_result) {
    const json* stacks = find_json_pointer(compile_result, "/experiment/candidate_stacks");
    const json* stack = nullptr;
    if (stacks != nullptr && stacks->is_array()) {
        for (const auto& entry : *stacks) {
            if (is_text(find_json_member(entry, "key"), "ollama-local")) {
                stack = &entry;
                break;
            }
        }
    }
    if (stack == nullptr)
        return fail("La stack Ollama locale n'est pas dans l'experience.");
    if (!is_true(find_json_member(*stack, "available")) ||
        !is_false(find_json_member(*stack, "execution_started")) ||
        !is_false(find_json_member(*stack, "scores_computed")))
        return fail("La stack Ollama locale n'est pas prete.");

    const json* candidate = nullptr;
    if (const json* bindings = find_json_member(*stack, "bindings");
        bindings && bindings->is_array()) {
        for (const auto& entry : *bindings) {
            if (is_text(find_json_member(entry, "role"), "worker")) {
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
    const bool valid = is_text(find_json_member(*suite, "status"), "locally_sealed") &&
                       suite_id_ok(find_json_member(*suite, "suite_id")) &&
                       is_hex_64(find_json_member(*suite, "digest")) &&
                       is_hex_64(find_json_member(*suite, "receipt_digest")) && seeds &&
                       *seeds >= 3 && *seeds <= 16 &&
                       json_whole_count(find_json_member(*suite, "checks_total")) == 5u &&
                       is_false(find_json_member(*suite, "contents_embedded")) &&
                       is_false(find_json_member(*suite, "encrypted_at_rest")) &&
                       is_false(find_json_member(*suite, "worker_access_blocked")) &&
                       is_false(find_json_member(*suite, "evaluator_isolated"));
    if (!valid)
        return fail(std::string(kSuiteReferenceInvalid));
    return {};
}

Result<void> check_hidden_suite_unchanged(const json& compile_result,
                                          const HiddenSuiteRunInputs& suite) {
    TRY(check_hidden_suite_reference(compile_result));
    const json& reference = *find_json_pointer(compile_result, "/experiment/protocol/hidden_suite");
    const bool same =
        is_text(find_json_member(reference, "suite_id"), suite.suite_id) &&
        is_text(find_json_member(reference, "digest"), suite.suite_digest) &&
        is_text(find_json_member(reference, "receipt_digest"), suite.receipt_digest) &&
        json_whole_count(find_json_member(reference, "hidden_seeds_total")) ==
            suite.hidden_seeds.size() &&
        json_whole_count(find_json_member(reference, "checks_total")) == suite.private_checks_total;
    if (!same)
        return fail("La Hidden Suite locale a change depuis la compilation.");
    return {};
}

Result<HiddenSuiteRunInputs> require_suite_for_run(std::optional<HiddenSuiteRunInputs> suite) {
    if (!suite)
        return fail("La Hidden Suite locale requise a ete effacee.");
    return std::move(*suite);
}

bool valid_candidate_model_ref(std::string_view text) {
    return valid_candidate_id(text).has_value();
}

Result<std::string> require_reference_pilot_digest(const json& reference_pilot_result) {
    const json* digest = find_json_pointer(reference_pilot_result, "/integrity/digest");
    if (digest == nullptr || !digest->is_string())
        return fail("Empreinte du pilote de reference absente.");
    return digest->get<std::string>();
}

Result<RunSlotHold> acquire_candidate_run_lock(RunSlot& slot) {
    return RunSlotHold::claim(slot, "Un candidat Ollama Tolvenar est deja en cours.");
}

Result<std::filesystem::path> check_candidate_run_root(const std::filesystem::path& data_dir) {
    return check_run_root(data_dir, kCandidateRunRootName, kCandidateFolderTexts);
}

Result<void> check_candidate_run_dir_fresh(const std::filesystem::path& folder) {
    return check_run_dir_fresh(folder, kCandidateFolderTexts);
}

} // namespace kelvanor
