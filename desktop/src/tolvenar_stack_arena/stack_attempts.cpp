#include "tolvenar_stack_arena/stack_attempts.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_cost_blocks.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <array>

namespace kelvanor {
namespace {

constexpr std::string_view kConclusive = "conclusive_artifact_failure";
constexpr std::string_view kInconclusive = "inconclusive_evaluation_failure";

struct Classification {
    std::string_view failure_class;
    std::string_view stage;
    std::string_view reason_code;
};

constexpr std::array<Classification, 9> kClassifications = {{
    {kInconclusive, "temporary_workspace", "temporary_workspace_unavailable"},
    {kInconclusive, "artifact_import", "artifact_folder_unreadable"},
    {kInconclusive, "browser_preflight", "browser_preflight_unavailable"},
    {kInconclusive, "static_checks", "static_evaluator_unavailable"},
    {kInconclusive, "visible_gameplay", "visible_evaluator_inconclusive"},
    {kInconclusive, "hidden_holdout", "hidden_evaluator_inconclusive"},
    {kConclusive, "artifact_import", "artifact_folder_contract_invalid"},
    {kConclusive, "artifact_contract", "artifact_submission_contract_invalid"},
    {kConclusive, "static_checks", "static_checks_failed"},
}};

// What a receipt's compact text must never show: members named after raw
// process data, user and mount paths (the Windows one as JSON escapes it),
// and a bearer token.
constexpr std::array<std::string_view, 7> kRawDataMarkers = {
    "\"error\":", "\"stdout\":", "\"stderr\":", R"(C:\\Users\\)", "/home/", "/mnt/", "Bearer "};

bool flag_is(const json& document, const char* pointer, bool expected) {
    const json* value = find_json_pointer(document, pointer);
    return value != nullptr && value->is_boolean() && value->get<bool>() == expected;
}

// A non-negative integer: parsed text holds it unsigned, a document built
// in memory may hold it signed; 3.0 and 1e3 are no integers.
bool whole_number(const json* value) {
    return value != nullptr && (value->is_number_unsigned() ||
                                (value->is_number_integer() && value->get<std::int64_t>() >= 0));
}

bool whole_number_is(const json& document, const char* pointer, std::uint64_t expected) {
    const json* value = find_json_pointer(document, pointer);
    return whole_number(value) && value->get<std::uint64_t>() == expected;
}

bool hex_digest(const json* value) {
    return value != nullptr && value->is_string() &&
           is_sha256_hex(value->get<std::string>()).has_value();
}

bool attempt_id(const json& document, const char* key, std::string_view prefix) {
    const auto it = document.find(key);
    if (it == document.end() || !it->is_string())
        return false;
    const auto& id = it->get_ref<const std::string&>();
    return id.size() == 29 && id.starts_with(prefix);
}

bool elapsed_in_range(const json& document) {
    const json* value = find_json_pointer(document, "/timing/elapsed_ms");
    if (!whole_number(value))
        return false;
    const auto ms = value->get<std::uint64_t>();
    return ms >= 1000 && ms <= 28800000;
}

bool autonomy_counted(const json& document) {
    return whole_number(find_json_pointer(document, "/autonomy/semantic_interventions")) &&
           whole_number(find_json_pointer(document, "/autonomy/manual_edits")) &&
           whole_number(find_json_pointer(document, "/autonomy/permission_clicks"));
}

bool document_head_is(const json& d, std::string_view schema, const char* id_key,
                      std::string_view id_prefix) {
    return json_text_is(d, "/schema", schema) &&
           json_text_is(d, "/contract_version", kStackContractVersion) &&
           attempt_id(d, id_key, id_prefix) &&
           hex_digest(find_json_pointer(d, "/plan_ref/plan_digest")) &&
           json_text_is(d, "/benchmark/id", "vodavo-dizu-v1");
}

// What neither document may claim, and the stopwatch's range.
bool claims_nothing_more(const json& d) {
    return flag_is(d, "/cost/unknown_cost_is_zero", false) &&
           flag_is(d, "/readiness/scientific_eligible", false) &&
           flag_is(d, "/readiness/winner_declared", false) && elapsed_in_range(d);
}

std::string text_or_empty(const json& document, const char* pointer) {
    const json* value = find_json_pointer(document, pointer);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

json plan_ref(const json& plan) {
    return json{{"plan_id", json_copy_or_null(plan, "/plan_id")},
                {"plan_digest", json_copy_or_null(plan, "/integrity/digest")},
                {"label", json_copy_or_null(plan, "/arrangement/label")},
                {"lane", json_copy_or_null(plan, "/arrangement/lane")},
                {"target_runs", json_copy_or_null(plan, "/run_policy/target_runs")}};
}

json attempt_timing(const TimingObservation& timing, std::uint64_t elapsed_ms,
                    std::uint64_t evaluation_ms) {
    return json{{"started_at_ms", timing.started_at_ms},
                {"ended_at_ms", timing.ended_at_ms},
                {"elapsed_ms", elapsed_ms},
                {"measurement_source", "kelvanor_guided_stopwatch"},
                {"evaluation_ms", evaluation_ms}};
}

json attempt_provenance() {
    return json{{"arrangement_attribution", "user_declared"},
                {"artifact_authorship_verified", false},
                {"handoff_trace_retained", false},
                {"independently_authenticated", false}};
}

Result<void> check_task_member(const json& document, const char* missing_text) {
    const auto task = document.is_object() ? document.find("task") : document.end();
    if (!document.is_object() || task == document.end())
        return fail(missing_text);
    TRY(check_task_identity(*task, builtin_arena_task_sources()));
    return {};
}

} // namespace

bool valid_failure_classification(std::string_view failure_class, std::string_view stage,
                                  std::string_view reason_code) {
    for (const auto& allowed : kClassifications) {
        if (allowed.failure_class == failure_class && allowed.stage == stage &&
            allowed.reason_code == reason_code)
            return true;
    }
    return false;
}

Result<json> emit_stack_attempt(const EvaluateTolvenarStackArtifactRequest& request,
                                std::string_view run_id, std::uint64_t elapsed_ms,
                                std::uint64_t evaluation_ms, const json& cost_observation,
                                const KnownArtifact& artifact,
                                const StackEvaluationFailure& failure,
                                std::uint64_t recorded_at_ms) {
    const json& plan = request.stack_plan;
    std::string id(run_id);
    if (const auto at = id.find("tvsr-"); at != std::string::npos)
        id.replace(at, 5, "tvsf-");
    json receipt = {
        {"schema", kStackFailureReceiptSchema},
        {"contract_version", kStackContractVersion},
        {"attempt_id", std::move(id)},
        {"recorded_at_ms", recorded_at_ms},
        {"plan_ref", plan_ref(plan)},
        {"benchmark", json_copy_or_null(plan, "/benchmark")},
        {"task", json_copy_or_null(plan, "/task")},
        {"artifact",
         {{"expected_files_total", 3},
          {"bytes_total", artifact.bytes_total ? json(*artifact.bytes_total) : json(nullptr)},
          {"digest", artifact.digest ? json(*artifact.digest) : json(nullptr)},
          {"source_path_returned", false},
          {"raw_files_stored", false}}},
        {"outcome",
         {{"status", failure.conclusive ? kConclusive : kInconclusive},
          {"stage", failure.stage},
          {"reason_code", failure.reason_code},
          {"conclusive", failure.conclusive},
          {"raw_error_stored", false}}},
        {"timing", attempt_timing(request.timing, elapsed_ms, evaluation_ms)},
        {"autonomy", build_autonomy_block(request.autonomy)},
        {"cost", build_stack_cost_block(plan, cost_observation)},
        {"provenance", attempt_provenance()},
        {"security",
         {{"folder_selected_by_user", true},
          {"native_execution_confirmed", true},
          {"temporary_workspace_removed", true},
          {"subscription_automation", false},
          {"external_network_during_evaluation", false},
          {"isolation_bypassed", false},
          {"hidden_suite_mounted_into_worker", false},
          {"raw_prompt_stored", false},
          {"raw_worker_output_stored", false},
          {"credentials_read", false},
          {"personal_path_returned", false}}},
        {"readiness",
         {{"comparison_eligible", false},
          {"reliability_denominator_eligible", failure.conclusive},
          {"scientific_eligible", false},
          {"winner_declared", false}}},
    };
    TRY(seal_stack_document(receipt));
    TRY(validate_tolvenar_stack_failure_receipt(receipt));
    return receipt;
}

Result<json> assemble_stack_run_result(const EvaluateTolvenarStackArtifactRequest& request,
                                       std::string_view run_id, std::uint64_t evaluation_ms,
                                       const json& cost_observation, const json& evaluation_record,
                                       std::uint64_t recorded_at_ms) {
    const json& plan = request.stack_plan;
    const json& record = evaluation_record;
    json result = {
        {"schema", kStackRunResultSchema},
        {"contract_version", kStackContractVersion},
        {"run_id", run_id},
        {"recorded_at_ms", recorded_at_ms},
        {"plan_ref", plan_ref(plan)},
        {"arrangement", json_copy_or_null(plan, "/arrangement")},
        {"benchmark", json_copy_or_null(plan, "/benchmark")},
        {"task", json_copy_or_null(plan, "/task")},
        {"artifact",
         {{"files_total", 3},
          {"bytes_total", json_copy_or_null(record, "/submission_bytes")},
          {"digest", json_copy_or_null(record, "/submission_digest")},
          {"source_path_returned", false},
          {"raw_files_stored", false}}},
        // The stopwatch was checked before the import, so the difference
        // does not wrap.
        {"timing",
         attempt_timing(request.timing, request.timing.ended_at_ms - request.timing.started_at_ms,
                        evaluation_ms)},
        {"autonomy", build_autonomy_block(request.autonomy)},
        {"cost", build_stack_cost_block(plan, cost_observation)},
        {"quality",
         {{"objective_checks_total", 51},
          {"objective_checks_passed", 51},
          {"objective_percent", 100},
          {"static_checks",
           {{"passed", 7},
            {"total", 7},
            {"duration_ms", json_copy_or_null(record, "/static_duration_ms")}}},
          {"visible_gameplay",
           {{"passed", json_copy_or_null(record, "/browser/checks_passed")},
            {"total", json_copy_or_null(record, "/browser/checks_total")},
            {"viewports", json_copy_or_null(record, "/browser/viewports_total")}}},
          {"hidden_holdout",
           {{"passed", json_copy_or_null(record, "/hidden/private_checks_passed")},
            {"total", json_copy_or_null(record, "/hidden/private_checks_total")},
            {"observations_returned", false}}},
          {"subjective_polish_scored", false}}},
        {"provenance", attempt_provenance()},
        {"security",
         {{"folder_selected_by_user", true},
          {"evaluator_isolated", true},
          {"artifact_frozen_before_hidden_suite_evaluation", true},
          {"temporary_workspace_removed", true},
          {"subscription_automation", false},
          {"external_network_during_evaluation", false},
          {"hidden_suite_mounted_into_worker", false},
          {"raw_prompt_stored", false},
          {"raw_worker_output_stored", false},
          {"credentials_read", false},
          {"personal_path_returned", false}}},
        {"readiness",
         {{"run_verified", true},
          {"comparison_eligible", true},
          {"scientific_eligible", false},
          {"winner_declared", false},
          {"blockers", {"single_task_result", "subjective_polish_not_scored"}}}},
    };
    TRY(seal_stack_document(result));
    TRY(validate_tolvenar_stack_run_result(result));
    return result;
}

Result<void> validate_tolvenar_stack_run_result(const json& d) {
    TRY(check_task_member(d, "Tache du run Tolvenar absente."));
    const bool truthful =
        document_head_is(d, kStackRunResultSchema, "run_id", "tvsr-") &&
        whole_number_is(d, "/artifact/files_total", 3) &&
        hex_digest(find_json_pointer(d, "/artifact/digest")) &&
        whole_number_is(d, "/quality/objective_checks_total", 51) &&
        whole_number_is(d, "/quality/objective_checks_passed", 51) &&
        whole_number_is(d, "/quality/objective_percent", 100) &&
        flag_is(d, "/security/subscription_automation", false) &&
        json_text_is(d, "/provenance/arrangement_attribution", "user_declared") &&
        flag_is(d, "/provenance/artifact_authorship_verified", false) &&
        flag_is(d, "/provenance/handoff_trace_retained", false) &&
        flag_is(d, "/provenance/independently_authenticated", false) &&
        flag_is(d, "/security/artifact_frozen_before_hidden_suite_evaluation", true) &&
        flag_is(d, "/security/temporary_workspace_removed", true) &&
        flag_is(d, "/readiness/comparison_eligible", true) && claims_nothing_more(d);
    if (!truthful)
        return fail("Recu Tolvenar Stack Arena trompeur.");
    if (!autonomy_counted(d))
        return fail("Mesure d'autonomie absente.");
    TRY(check_stack_document_integrity(d, "du run Stack Arena"));
    return {};
}

Result<void> validate_tolvenar_stack_failure_receipt(const json& d) {
    TRY(check_task_member(d, "Tache du recu Tolvenar absente."));
    const std::string status = text_or_empty(d, "/outcome/status");
    const bool expected_conclusive = status == kConclusive;
    const json* digest = find_json_pointer(d, "/artifact/digest");
    const bool digest_ok = digest != nullptr && (digest->is_null() || hex_digest(digest));
    const json* bytes = find_json_pointer(d, "/artifact/bytes_total");
    const bool bytes_ok =
        bytes != nullptr &&
        (bytes->is_null() || (whole_number(bytes) && bytes->get<std::uint64_t>() >= 1));

    const bool truthful =
        document_head_is(d, kStackFailureReceiptSchema, "attempt_id", "tvsf-") &&
        valid_failure_classification(status, text_or_empty(d, "/outcome/stage"),
                                     text_or_empty(d, "/outcome/reason_code")) &&
        flag_is(d, "/outcome/conclusive", expected_conclusive) &&
        flag_is(d, "/outcome/raw_error_stored", false) &&
        whole_number(find_json_pointer(d, "/artifact/expected_files_total")) && digest_ok &&
        bytes_ok && whole_number_is(d, "/artifact/expected_files_total", 3) &&
        flag_is(d, "/artifact/source_path_returned", false) &&
        flag_is(d, "/artifact/raw_files_stored", false) &&
        flag_is(d, "/security/native_execution_confirmed", true) &&
        flag_is(d, "/security/subscription_automation", false) &&
        flag_is(d, "/security/external_network_during_evaluation", false) &&
        flag_is(d, "/security/isolation_bypassed", false) &&
        flag_is(d, "/security/temporary_workspace_removed", true) &&
        json_text_is(d, "/provenance/arrangement_attribution", "user_declared") &&
        flag_is(d, "/provenance/artifact_authorship_verified", false) &&
        flag_is(d, "/readiness/comparison_eligible", false) &&
        flag_is(d, "/readiness/reliability_denominator_eligible", expected_conclusive) &&
        claims_nothing_more(d);
    if (!truthful)
        return fail("Recu d'echec Tolvenar Stack Arena trompeur.");
    if (!autonomy_counted(d))
        return fail("Mesure d'autonomie du recu d'echec absente.");
    std::string text;
    try {
        text = d.dump();
    } catch (const json::exception&) {
        return fail("Recu d'echec Tolvenar non serialisable.");
    }
    for (const auto marker : kRawDataMarkers) {
        if (text.find(marker) != std::string::npos)
            return fail("Le recu d'echec Tolvenar contient une donnee brute.");
    }
    TRY(check_stack_document_integrity(d, "du recu d'echec Stack Arena"));
    return {};
}

} // namespace kelvanor
