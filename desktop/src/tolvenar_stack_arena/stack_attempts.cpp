/*
 * Builds and checks the two JSON documents an import attempt can end in. Both builders follow one
 * path: copy members from the plan, add the observations and fixed statements, seal the document,
 * then run the matching validator on it before returning it. The validators also take a document
 * from elsewhere, and share the checks of task, header, claims, autonomy and integrity. Failure
 * triples come from the judge's table on the way out and are looked up there again on the way in,
 * so both directions must agree with that table. Nothing here keeps state between calls.
 */
#include "tolvenar_stack_arena/stack_attempts.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_cost_blocks.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <array>

namespace kelvanor {
namespace {

// These texts are written into receipts and compared again on reading, so changing one makes
// receipts that already hold it fail classification.
constexpr std::string_view kConclusive = "conclusive_artifact_failure";
constexpr std::string_view kInconclusive = "inconclusive_evaluation_failure";

// In the order of StackFailure.
constexpr std::array<JudgeCode, 11> kStageCodes = {
    JudgeCode::temporary_workspace_unavailable,
    JudgeCode::artifact_folder_unreadable,
    JudgeCode::browser_preflight_unavailable,
    JudgeCode::static_evaluator_unavailable,
    JudgeCode::visible_evaluator_inconclusive,
    JudgeCode::hidden_evaluator_inconclusive,
    JudgeCode::artifact_folder_contract_invalid,
    JudgeCode::artifact_submission_contract_invalid,
    JudgeCode::static_checks_failed,
    JudgeCode::visible_gameplay_checks_failed,
    JudgeCode::hidden_holdout_checks_failed,
};

// Any verdict other than conclusive counts as inconclusive, so the artifact is blamed only when
// the table says so outright.
std::string_view failure_class(StageVerdict verdict) {
    return verdict == StageVerdict::conclusive ? kConclusive : kInconclusive;
}

// What a receipt's compact text must never show: members named after raw
// process data, user and mount paths (the Windows one as JSON escapes it),
// and a bearer token.
constexpr std::array<std::string_view, 7> kRawDataMarkers = {
    "\"error\":", "\"stdout\":", "\"stderr\":", R"(C:\\Users\\)", "/home/", "/mnt/", "Bearer "};

// Checks the form of an id, not its origin: 29 characters starting with the prefix. With "tvsr-"
// that leaves 24 characters, whose content is not looked at.
bool attempt_id(const json& document, const char* key, std::string_view prefix) {
    const auto it = document.find(key);
    if (it == document.end() || !it->is_string())
        return false;
    // get_ref throws on another type, so the string test above has to come first.
    const auto& id = it->get_ref<const std::string&>();
    return id.size() == 29 && id.starts_with(prefix);
}

bool elapsed_in_range(const json& document) {
    const json* value = find_json_pointer(document, "/timing/elapsed_ms");
    // From one second to eight hours (28800000 / 3600000 = 8), both ends included. A missing
    // member gives no count and is refused.
    return json_count_within(value, 1000, 28800000);
}

// The three counts must be present as whole numbers, but no upper limit applies: many
// interventions are a valid observation, a missing count is not.
bool autonomy_counted(const json& document) {
    return json_whole_count(find_json_pointer(document, "/autonomy/semantic_interventions"))
               .has_value() &&
           json_whole_count(find_json_pointer(document, "/autonomy/manual_edits")).has_value() &&
           json_whole_count(find_json_pointer(document, "/autonomy/permission_clicks")).has_value();
}

// The schema and the id prefix together keep one kind of document from passing as the other. The
// plan digest must be real hex, so a plan without one, which plan_ref copies as null, is stopped
// here.
bool document_head_is(const json& d, std::string_view schema, const char* id_key,
                      std::string_view id_prefix) {
    return json_text_is(d, "/schema", schema) &&
           json_text_is(d, "/contract_version", kStackContractVersion) &&
           attempt_id(d, id_key, id_prefix) &&
           json_is_sha256_hex(find_json_pointer(d, "/plan_ref/plan_digest")) &&
           json_text_is(d, "/benchmark/id", "vodavo-dizu-v1");
}

// What neither document may claim, and the stopwatch's range.
bool claims_nothing_more(const json& d) {
    return json_is_false(d, "/cost/unknown_cost_is_zero") &&
           json_is_false(d, "/readiness/scientific_eligible") &&
           json_is_false(d, "/readiness/winner_declared") && elapsed_in_range(d);
}

// A member missing from the plan becomes null instead of an error. Building therefore never stops
// here, and it is left to the validator to refuse a null where a value is required.
json plan_ref(const json& plan) {
    return json{{"plan_id", json_copy_or_null(plan, "/plan_id")},
                {"plan_digest", json_copy_or_null(plan, "/integrity/digest")},
                {"label", json_copy_or_null(plan, "/arrangement/label")},
                {"lane", json_copy_or_null(plan, "/arrangement/lane")},
                {"target_runs", json_copy_or_null(plan, "/run_policy/target_runs")}};
}

// The elapsed time is a parameter because the callers get it differently: the run result subtracts
// the stopwatch's ends, the failure receipt passes on what it was given. The evaluator's own
// duration stays apart from it.
json attempt_timing(const TimingObservation& timing, std::uint64_t elapsed_ms,
                    std::uint64_t evaluation_ms) {
    return json{{"started_at_ms", timing.started_at_ms},
                {"ended_at_ms", timing.ended_at_ms},
                {"elapsed_ms", elapsed_ms},
                {"measurement_source", "kelvanor_guided_stopwatch"},
                {"evaluation_ms", evaluation_ms}};
}

// Shared by both documents. The run result's validator tests all four members, so changing a value
// here alone makes every new run result fail its own validation.
json attempt_provenance() {
    return json{{"arrangement_attribution", "user_declared"},
                {"artifact_authorship_verified", false},
                {"handoff_trace_retained", false},
                {"independently_authenticated", false}};
}

// Both validators call this first, so a value that is not an object ends here with the caller's
// text, before any other member is read.
Result<void> check_task_member(const json& document, const char* missing_text) {
    const auto task = document.is_object() ? document.find("task") : document.end();
    if (!document.is_object() || task == document.end())
        return fail(missing_text);
    // Being present is not enough: the task must also match the embedded sources, and the
    // mismatch's own message is passed on.
    TRY(check_task_identity(*task, builtin_arena_task_sources()));
    return {};
}

} // namespace

StackEvaluationFailure stack_failure(StackFailure kind) {
    // The enum value is the index into kStageCodes: static_checks_failed is 8 and picks the ninth
    // code. A new kind must be inserted at the same position in both lists, and its row in the
    // judge's table must hold a triple, which is read here directly.
    const JudgeCodeEntry& entry = judge_code_entry(kStageCodes[static_cast<std::size_t>(kind)]);
    // check_code stays empty, so the receipt names the reason itself as the failed check unless
    // the caller sets a finer one.
    return {std::string(entry.triple->stage), std::string(entry.word),
            entry.triple->verdict == StageVerdict::conclusive};
}

bool valid_failure_classification(std::string_view failure_class_text, std::string_view stage,
                                  std::string_view reason_code) {
    // All three texts must match in the same row. A valid stage paired with the reason of another
    // row is refused.
    for (const JudgeCodeEntry& entry : judge_code_table()) {
        // Rows without a triple are skipped, and that test must stay in front because the rest of
        // the condition reads through it.
        if (entry.triple && failure_class(entry.triple->verdict) == failure_class_text &&
            entry.triple->stage == stage && entry.word == reason_code)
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
    // The receipt keeps the run's id apart from its prefix, so the two can be matched. Both
    // prefixes have five characters, so the length stays at the 29 the validator asks for. An id
    // that already starts with "tvsf-" and holds no "tvsr-" is left as it is.
    if (const auto at = id.find("tvsr-"); at != std::string::npos)
        id.replace(at, 5, "tvsf-");
    // An unknown size or digest is written as null, never as 0 or "", which the validator refuses.
    // The failure's conclusive flag fills the status, the outcome's flag and the reliability
    // denominator alike, so the three cannot disagree. The failed check is the finer code when
    // there is one and the reason code otherwise.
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
          {"failed_check", failure.check_code
                               ? failed_check(*failure.check_code)
                               : failed_check(std::string_view(failure.reason_code))},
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
    // The seal must come after the last change to the receipt and before the validator, which
    // checks integrity as its final step. A member added in between would no longer be covered by
    // the seal.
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
    // Call this only for an evaluation that passed everything: the objective totals and the static
    // counts are constants, not sums over the record. In an accepted record the parts add up to
    // them, for example 7 static, 39 visible and 5 hidden checks make 51. A member missing from
    // the record is copied as null, and a null digest is then refused by the validator.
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
    // This is also where a stopwatch reading outside the range is caught: an attempt of 500 ms is
    // assembled and sealed, but not returned.
    TRY(validate_tolvenar_stack_run_result(result));
    return result;
}

// The checks run from task to claims to autonomy to integrity, and the first failure decides the
// message. A range with equal ends, such as 51 to 51, demands that exact number. The claims share
// one message, so it does not tell which of them failed.
Result<void> validate_tolvenar_stack_run_result(const json& d) {
    TRY(check_task_member(d, "Tache du run Tolvenar absente."));
    const bool truthful =
        document_head_is(d, kStackRunResultSchema, "run_id", "tvsr-") &&
        json_count_within(find_json_pointer(d, "/artifact/files_total"), 3, 3) &&
        json_is_sha256_hex(find_json_pointer(d, "/artifact/digest")) &&
        json_count_within(find_json_pointer(d, "/quality/objective_checks_total"), 51, 51) &&
        json_count_within(find_json_pointer(d, "/quality/objective_checks_passed"), 51, 51) &&
        json_count_within(find_json_pointer(d, "/quality/objective_percent"), 100, 100) &&
        json_is_false(d, "/security/subscription_automation") &&
        json_text_is(d, "/provenance/arrangement_attribution", "user_declared") &&
        json_is_false(d, "/provenance/artifact_authorship_verified") &&
        json_is_false(d, "/provenance/handoff_trace_retained") &&
        json_is_false(d, "/provenance/independently_authenticated") &&
        json_is_true(d, "/security/artifact_frozen_before_hidden_suite_evaluation") &&
        json_is_true(d, "/security/temporary_workspace_removed") &&
        json_is_true(d, "/readiness/comparison_eligible") && claims_nothing_more(d);
    if (!truthful)
        return fail("Recu Tolvenar Stack Arena trompeur.");
    if (!autonomy_counted(d))
        return fail("Mesure d'autonomie absente.");
    // A change to a member that no condition above reads, such as the arrangement's label, is left
    // for this step to find.
    TRY(check_stack_document_integrity(d, "du run Stack Arena"));
    return {};
}

Result<void> validate_tolvenar_stack_failure_receipt(const json& d) {
    TRY(check_task_member(d, "Tache du recu Tolvenar absente."));
    const std::string status = json_text_or(d, "/outcome/status");
    // The status decides what the other flags must say. An unknown text also gives false here, but
    // such a receipt still fails, because no row of the table matches it.
    const bool expected_conclusive = status == kConclusive;
    const json* digest = find_json_pointer(d, "/artifact/digest");
    // Null means the digest was not known when the evaluation stopped. Leaving the member out is
    // something else and is refused.
    const bool digest_ok = digest != nullptr && (digest->is_null() || json_is_sha256_hex(digest));
    const json* bytes = find_json_pointer(d, "/artifact/bytes_total");
    // The same rule for the size, which must be at least 1 when known. The whole-number test comes
    // first because get would otherwise convert a value of another kind.
    const bool bytes_ok =
        bytes != nullptr && (bytes->is_null() || (json_whole_count(bytes).has_value() &&
                                                  bytes->get<std::uint64_t>() >= 1));
    // Older receipts name no check; a named one must be a code and a sentence.
    const json* check = find_json_pointer(d, "/outcome/failed_check");
    const bool check_ok = check == nullptr || failed_check_holds(*check);

    // The triple is looked up with the status as its class, then both the conclusive flag and the
    // reliability denominator must equal what that status implies. A conclusive receipt that keeps
    // itself out of the denominator is refused, and so is an inconclusive one that counts itself
    // in.
    const bool truthful =
        document_head_is(d, kStackFailureReceiptSchema, "attempt_id", "tvsf-") &&
        valid_failure_classification(status, json_text_or(d, "/outcome/stage"),
                                     json_text_or(d, "/outcome/reason_code")) &&
        json_bool_is(find_json_pointer(d, "/outcome/conclusive"), expected_conclusive) &&
        json_is_false(d, "/outcome/raw_error_stored") &&
        json_whole_count(find_json_pointer(d, "/artifact/expected_files_total")).has_value() &&
        digest_ok && bytes_ok && check_ok &&
        json_count_within(find_json_pointer(d, "/artifact/expected_files_total"), 3, 3) &&
        json_is_false(d, "/artifact/source_path_returned") &&
        json_is_false(d, "/artifact/raw_files_stored") &&
        json_is_true(d, "/security/native_execution_confirmed") &&
        json_is_false(d, "/security/subscription_automation") &&
        json_is_false(d, "/security/external_network_during_evaluation") &&
        json_is_false(d, "/security/isolation_bypassed") &&
        json_is_true(d, "/security/temporary_workspace_removed") &&
        json_text_is(d, "/provenance/arrangement_attribution", "user_declared") &&
        json_is_false(d, "/provenance/artifact_authorship_verified") &&
        json_is_false(d, "/readiness/comparison_eligible") &&
        json_bool_is(find_json_pointer(d, "/readiness/reliability_denominator_eligible"),
                     expected_conclusive) &&
        claims_nothing_more(d);
    if (!truthful)
        return fail("Recu d'echec Tolvenar Stack Arena trompeur.");
    if (!autonomy_counted(d))
        return fail("Mesure d'autonomie du recu d'echec absente.");
    std::string text;
    try {
        // dump throws on strings that are not valid UTF-8. The catch turns that into an ordinary
        // refusal, so the caller gets a Result and not an exception.
        text = d.dump();
    } catch (const json::exception&) {
        return fail("Recu d'echec Tolvenar non serialisable.");
    }
    // The search covers the whole text, including what was copied from the plan. It relies on the
    // compact form, which puts no space between a name and its colon; an indented dump would break
    // up no marker but the text must stay escaped as JSON for the Windows path to match. The
    // opening quote in a marker keeps "raw_error_stored" from matching "error".
    for (const auto marker : kRawDataMarkers) {
        if (text.find(marker) != std::string::npos)
            return fail("Le recu d'echec Tolvenar contient une donnee brute.");
    }
    TRY(check_stack_document_integrity(d, "du recu d'echec Stack Arena"));
    return {};
}

} // namespace kelvanor
