/*
 * Turns a validated scoreboard into a compass document and checks such documents later. Each row
 * goes through the gates: rows without blockers feed the lenses and the price flags, the others
 * are listed with their codes. The core compile is a function of the scoreboard and a given time,
 * and both public paths rely on that. Compiling seals the core result and runs the validator on
 * it; validating recompiles from the embedded scoreboard and compares digests. A change in the
 * core's output therefore makes compasses sealed before it fail validation.
 */
#include "tolvenar_stack_compass/stack_compass.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar_stack_arena/stack_aggregation.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_scoreboard.hpp"
#include "tolvenar_stack_compass/compass_lenses.hpp"

#include <algorithm>
#include <vector>

namespace kelvanor {
namespace {

// The task id and family are required of the incoming scoreboard, written into the scope and
// required again when a compass is validated.
constexpr std::string_view kTaskId = "vodavo-dizu-greenfield-v1";
constexpr std::string_view kTaskFamily = "greenfield_browser_game";
constexpr std::string_view kInvalid = "Boussole Tolvenar invalide.";
// Only reported in the scope. The gates read ready flags already present in the row, so changing
// this number alters the stated minimum and not who is eligible.
constexpr std::uint64_t kMonthlyRuns = 5;

// Flattens a row for display. Absent counts become 0, but absent measures and prices stay null, so
// an undeclared subscription is not shown as free.
json eligible_record(const json& row) {
    return {
        {"plan_digest", json_copy_or(row, "/plan_digest", nullptr)},
        {"label", json_copy_or(row, "/label", nullptr)},
        {"lane", json_copy_or(row, "/lane", nullptr)},
        {"arrangement", json_copy_or(row, "/arrangement", nullptr)},
        {"accepted_runs", json_copy_or(row, "/runs_recorded", 0u)},
        {"conclusive_attempts", json_copy_or(row, "/reliability/conclusive_attempts", 0u)},
        {"inconclusive_attempts", json_copy_or(row, "/reliability/inconclusive_attempts", 0u)},
        {"objective_median_percent",
         json_copy_or(row, "/quality/objective_median_percent", nullptr)},
        {"median_wall_clock_ms", json_copy_or(row, "/speed/median_ms", nullptr)},
        {"median_autonomy_index", json_copy_or(row, "/autonomy/median_index", nullptr)},
        {"observed_success_rate_percent",
         json_copy_or(row, "/reliability/observed_success_rate_percent", nullptr)},
        {"declared_monthly_commitment_eur",
         json_copy_or(row, "/cost/monthly_subscription_eur", nullptr)},
        {"marginal_cost_complete", json_copy_or(row, "/cost/marginal_cost_complete", false)},
        {"median_observed_marginal_eur", json_copy_or(row, "/cost/median_marginal_eur", nullptr)}};
}

// The short form for a row that failed: it identifies the row, gives its two evidence counts and
// carries its blockers, without measures that could be compared with eligible rows.
json excluded_record(const json& row, json blockers) {
    return {{"plan_digest", json_copy_or(row, "/plan_digest", nullptr)},
            {"label", json_copy_or(row, "/label", nullptr)},
            {"accepted_runs", json_copy_or(row, "/runs_recorded", 0u)},
            {"conclusive_attempts", json_copy_or(row, "/reliability/conclusive_attempts", 0u)},
            {"blockers", std::move(blockers)}};
}

// Whole-number medians go through `compass_best_view`, euros and percentages through
// `compass_real_view`, which also takes the reason to report when the metric is missing. The gates
// already ensure both medians and a rate, so among these four metrics only the declared commitment
// can be absent from an eligible row.
json lenses_of(const std::vector<json>& eligible, bool ready) {
    return {{"minimum_declared_monthly_commitment",
             compass_real_view(eligible, ready,
                               {"fixed_commitment", "declared_monthly_subscription_eur",
                                "/cost/monthly_subscription_eur", true},
                               "unknown_declared_monthly_commitment")},
            {"fastest_wall_clock",
             compass_best_view(eligible, ready,
                               {"speed", "median_wall_clock_ms", "/speed/median_ms", true})},
            {"highest_autonomy", compass_best_view(eligible, ready,
                                                   {"autonomy", "median_autonomy_index",
                                                    "/autonomy/median_index", false})},
            {"highest_observed_reliability",
             compass_real_view(eligible, ready,
                               {"reliability", "observed_success_rate_percent",
                                "/reliability/observed_success_rate_percent", false},
                               "observed_reliability_missing")},
            {"pareto_shortlist", compass_pareto_shortlist(eligible, ready)}};
}

json anti_fomo_of(const std::vector<json>& eligible) {
    std::vector<double> commitments;
    for (const auto& row : eligible) {
        const json* value = find_json_pointer(row, "/cost/monthly_subscription_eur");
        // Undeclared prices are skipped, not counted as 0, so the vector can be shorter than the
        // list of eligible rows.
        if (value && value->is_number())
            commitments.push_back(value->get<double>());
    }
    const bool two = eligible.size() >= 2;
    // With no declared price both iterators equal `end()` and must not be dereferenced, hence the
    // emptiness test that comes first on the next line.
    const auto [low, high] = std::minmax_element(commitments.begin(), commitments.end());
    const bool more_expensive = !commitments.empty() && *high > *low;
    // The first flag needs a declared price on every eligible row. Prices 20, 20 and 10 set all
    // three flags. With 20 and one undeclared price, the sizes 1 and 2 differ and 20 is not above
    // itself, so all three are false.
    json flags = {
        {"lower_declared_commitment_passed_objective_gate",
         two && commitments.size() == eligible.size()},
        {"more_expensive_arrangement_exists", more_expensive},
        {"more_expensive_not_proven_necessary_for_objective_pass", two && more_expensive}};
    // Written as false whatever the rows contain. `guarded_constants_hold` names four of them; the
    // others are covered by the digest comparison with the recompiled compass.
    for (const char* fixed :
         {"overall_sufficiency_claimed", "reliability_equivalence_claimed",
          "declared_monthly_commitment_is_total_cost", "unknown_cost_is_zero",
          "subscription_purchase_recommended", "subscription_cancellation_recommended",
          "local_always_better_claimed", "cloud_always_better_claimed"})
        flags[fixed] = false;
    return flags;
}

// Constant statements, independent of the scoreboard apart from sharing the task family. They are
// part of the digested content, so rewording one changes the digest of every compass.
json claims_block() {
    return {{"single_global_winner_declared", false},
            {"scientific_superiority_claimed", false},
            {"universal_model_quality_claimed", false},
            {"arrangement_attribution", "user_declared"},
            {"artifact_authorship_verified", false},
            {"exact_versions_required", true},
            {"ties_preserved", true},
            {"hidden_composite_score_used", false},
            {"human_finish_review_used", false},
            {"valid_for_task_family", kTaskFamily},
            {"published", false}};
}

// States what the derivation did not do, again as constants. The validator tests some of these by
// name and the rest through recompilation.
json security_block() {
    json security = {{"read_only_derivation", true}};
    for (const char* never :
         {"execution_started", "network_used", "subscription_automation", "credential_read",
          "raw_prompt_stored", "raw_worker_output_stored", "raw_artifact_stored",
          "human_finish_review_read", "purchase_action_started"})
        security[never] = false;
    return security;
}

// The members no compass may ever change: what it is, which task it speaks
// for, and that it names no winner, hides no score and recommends no purchase.
bool guarded_constants_hold(const json& compass) {
    // The status only has to be one of the two known texts here. Whether it fits the evidence is
    // settled by the recompilation, which derives it again from the eligible rows.
    if (!json_text_is(compass, "/schema", kStackCompassSchema) ||
        !json_text_is(compass, "/contract_version", kStackContractVersion) ||
        !json_text_is(compass, "/scope/benchmark_id", "vodavo-dizu-v1") ||
        !json_text_is(compass, "/scope/task_id", kTaskId) ||
        !json_text_is(compass, "/scope/task_family", kTaskFamily) ||
        !(json_text_is(compass, "/status", "needs_two_monthly_arrangements") ||
          json_text_is(compass, "/status", "monthly_compass_ready")))
        return false;
    for (const char* never :
         {"/claims/single_global_winner_declared", "/claims/scientific_superiority_claimed",
          "/claims/hidden_composite_score_used", "/claims/human_finish_review_used",
          "/anti_fomo/subscription_purchase_recommended",
          "/anti_fomo/subscription_cancellation_recommended",
          "/anti_fomo/overall_sufficiency_claimed", "/anti_fomo/reliability_equivalence_claimed"})
        if (!json_is_false(compass, never))
            return false;
    // These tests want real JSON booleans: a 0 in place of false is refused.
    return json_is_true(compass, "/security/read_only_derivation") &&
           json_is_false(compass, "/security/execution_started") &&
           json_is_false(compass, "/security/network_used") &&
           json_is_false(compass, "/security/raw_artifact_stored");
}

} // namespace

Result<CompileTolvenarStackCompassRequest>
CompileTolvenarStackCompassRequest::from_value(const json& value) {
    // The record has two fields and may come as an object or as an array. The indexes below are
    // the positions in the array form, so they must keep this order.
    const auto reader = TRY(RecordReader::open(value, "CompileTolvenarStackCompassRequest", 2));
    CompileTolvenarStackCompassRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    // Taken as any JSON value. The shape of the scoreboard is checked when it is compiled, and the
    // schema text is compared there too.
    request.scoreboard = TRY(reader.required<json>(1, "scoreboard"));
    return request;
}

json compass_blockers(const json& row) {
    // A lookup gives a null pointer for an absent path, so a row with missing members ends up with
    // blockers and not with an error.
    const json* objective = find_json_pointer(row, "/quality/objective_median_percent");
    const json* stages = find_json_pointer(row, "/arrangement/stages");
    const json* rate = find_json_pointer(row, "/reliability/observed_success_rate_percent");
    // All gates are evaluated, with no stop at the first failure, so a row lists everything it
    // lacks. The order of this table is the order of the codes in the document, and it therefore
    // enters the digest.
    const std::pair<bool, const char*> gates[] = {
        {json_is_true(row, "/monthly_compass_ready"), "five_accepted_runs_required"},
        {json_is_true(row, "/reliability/reliability_monthly_ready"),
         "five_conclusive_attempts_required"},
        {json_whole_count(objective) == 100u &&
             json_is_true(row, "/quality/all_accepted_runs_passed"),
         "objective_quality_gate_not_met"},
        {json_whole_count(find_json_pointer(row, "/speed/median_ms")).has_value(),
         "wall_clock_median_missing"},
        {json_whole_count(find_json_pointer(row, "/autonomy/median_index")).has_value(),
         "autonomy_median_missing"},
        {rate && rate->is_number(), "observed_reliability_missing"},
        {stages && stages->is_array() && !stages->empty(), "exact_worker_versions_missing"}};
    json blockers = json::array();
    // An empty array is the eligible result, which the caller tests with `empty()`.
    for (const auto& [passed, code] : gates)
        if (!passed)
            blockers.push_back(code);
    return blockers;
}

// The time is an argument and not read from a clock, so that the validator can repeat the
// compilation with the time stored in the compass.
Result<json> compile_stack_compass_core(const json& scoreboard, std::uint64_t compiled_at_ms) {
    // Runs before any member is read, so a malformed or altered scoreboard fails with its own
    // error and not with one about the track.
    TRY(validate_tolvenar_stack_scoreboard(scoreboard));
    if (!json_text_is(scoreboard, "/task/id", kTaskId) ||
        !json_text_is(scoreboard, "/task/task_family", kTaskFamily))
        return fail("La Boussole v1 reste limitee a la piste greenfield; les pistes ne sont "
                    "jamais fondues.");
    const json* rows = find_json_pointer(scoreboard, "/arrangements");
    if (!rows || !rows->is_array())
        return fail("Arrangements Tolvenar absents.");

    // Whole rows are kept for the lenses, which read the scoreboard's pointers; the flattened
    // records go into the document. Both keep scoreboard order, which is also the order in which
    // ties appear.
    std::vector<json> eligible;
    json eligible_records = json::array();
    json excluded_records = json::array();
    for (const auto& row : *rows) {
        json blockers = compass_blockers(row);
        if (blockers.empty()) {
            eligible.push_back(row);
            eligible_records.push_back(eligible_record(row));
        } else {
            excluded_records.push_back(excluded_record(row, std::move(blockers)));
        }
    }
    // Fewer than two eligible rows is not an error: the compass is still produced, with `ready`
    // false and lenses that report why they are unavailable.
    const std::uint64_t n = eligible.size();
    const bool ready = n >= 2;

    // Entries of a braced list are evaluated from first to last. The readiness block reads the
    // size of `excluded_records` before that array is moved into its own entry, so the move must
    // stay below it. The scoreboard is embedded whole under evidence because the validator
    // recompiles from it.
    return json{
        {"schema", kStackCompassSchema},
        {"contract_version", kStackContractVersion},
        {"compiled_at_ms", compiled_at_ms},
        {"source_ref",
         {{"schema", "kelvanor.tolvenar_stack_scoreboard.v2"},
          {"scoreboard_digest", json_copy_or(scoreboard, "/integrity/digest", nullptr)},
          {"scoreboard_compiled_at_ms", json_copy_or(scoreboard, "/compiled_at_ms", nullptr)}}},
        {"benchmark", json_copy_or(scoreboard, "/benchmark", nullptr)},
        {"scope",
         {{"benchmark_id", "vodavo-dizu-v1"},
          {"task_id", kTaskId},
          {"task_family", kTaskFamily},
          {"challenge", "vodavo_dizu_v1"},
          {"interpretation", "bounded_monthly_stack_compass"},
          {"valid_for_this_task_only", true},
          {"exact_worker_versions_locked", true},
          {"minimum_accepted_runs_per_arrangement", kMonthlyRuns},
          {"minimum_conclusive_attempts_per_arrangement", kMonthlyRuns}}},
        {"status", ready ? "monthly_compass_ready" : "needs_two_monthly_arrangements"},
        {"readiness",
         {{"comparison_ready", ready},
          {"eligible_arrangements", n},
          {"excluded_arrangements", static_cast<std::uint64_t>(excluded_records.size())},
          {"minimum_eligible_arrangements", 2u},
          {"objective_quality_is_entry_gate_not_hidden_weight", true}}},
        {"eligible_arrangements", std::move(eligible_records)},
        {"excluded_arrangements", std::move(excluded_records)},
        {"lenses", lenses_of(eligible, ready)},
        {"anti_fomo", anti_fomo_of(eligible)},
        {"claims", claims_block()},
        {"security", security_block()},
        {"evidence", {{"scoreboard", scoreboard}}}};
}

Result<json> compile_tolvenar_stack_compass(const CompileTolvenarStackCompassRequest& request,
                                            const std::function<std::uint64_t()>& now_ms) {
    // Checked before the clock is called or the scoreboard is looked at.
    if (request.schema != kStackCompassRequestSchema)
        return fail("Contrat de Boussole Tolvenar invalide.");
    // The clock is read once, and that value is the one sealed and later reused for recompilation.
    json compass = TRY(compile_stack_compass_core(request.scoreboard, now_ms()));
    if (!compass.is_object())
        return fail(std::string(kInvalid));
    // Adds the integrity block and writes integral reals as integers, so 20.0 becomes 20 in the
    // compass. Nothing may change the document after this step, or its digest no longer matches.
    TRY(seal_stack_document(compass));
    // The result passes the same check a reader will apply later, so a compass that could not be
    // validated is not handed out.
    TRY(validate_tolvenar_stack_compass(compass));
    return compass;
}

Result<void> check_compass_integrity(const json& compass) {
    // Tests the form of the digest first. "abc" counts as absent, while an upper-case copy of the
    // right digest has a valid form and fails later as a mismatch.
    const json* digest = find_json_pointer(compass, "/integrity/digest");
    if (!digest || !digest->is_string() || !is_sha256_hex(digest->get<std::string>()))
        return fail("Empreinte de la Boussole absente.");
    // A digest shows that the content is unchanged, not who produced it, so a compass that claims
    // authenticated provenance is refused even if its digest is right.
    if (!json_text_is(compass, "/integrity/kind", "integrity_digest_not_signature") ||
        !json_is_false(compass, "/integrity/provenance_authenticated"))
        return fail("La Boussole ne doit pas presenter son empreinte comme une signature.");
    if (!compass.is_object())
        return fail(std::string(kInvalid));
    IntegrityTexts texts;
    texts.missing_digest = "Empreinte de la Boussole absente.";
    texts.mismatch = "Empreinte de la Boussole incoherente.";
    // Normalizing makes 20 and 20.0 digest alike, so a rewritten number form alone does not count
    // as a change.
    return check_document_integrity(compass, {.normalize = true}, texts);
}

Result<void> validate_tolvenar_stack_compass(const json& compass) {
    if (!guarded_constants_hold(compass))
        return fail("Boussole Tolvenar trompeuse.");
    // Must stay ahead of the recompilation, which dereferences this same pointer without a null
    // test and reads it as an unsigned integer.
    if (!json_whole_count(find_json_pointer(compass, "/compiled_at_ms")).has_value())
        return fail("Date de compilation de la Boussole absente.");
    const json* scoreboard = find_json_pointer(compass, "/evidence/scoreboard");
    if (!scoreboard)
        return fail("Tableau source de la Boussole absent.");
    // The embedded scoreboard has to stand on its own before its digest is compared with the
    // reference.
    TRY(validate_tolvenar_stack_scoreboard(*scoreboard));
    const json* source = find_json_pointer(compass, "/source_ref/scoreboard_digest");
    const json* embedded = find_json_pointer(*scoreboard, "/integrity/digest");
    // Both digests must be absent, or both present and equal. This catches a valid scoreboard
    // swapped for another valid one.
    if ((source == nullptr) != (embedded == nullptr) ||
        (source && !same_json_value(*source, *embedded)))
        return fail("Reference du tableau source incoherente.");
    // Uses the stored time, so the outcome does not depend on when validation happens.
    json recompiled = TRY(compile_stack_compass_core(
        *scoreboard, find_json_pointer(compass, "/compiled_at_ms")->get<std::uint64_t>()));
    if (!compass.is_object())
        return fail(std::string(kInvalid));
    // The core copies numbers as the scoreboard wrote them, while a sealed compass has integral
    // reals as integers. Without this step 20.0 and 20 could differ in the digest.
    normalize_integral_numbers(recompiled);
    // The integrity block is left out on one side because the core result on the other side has
    // none. A lens edited and then resealed is caught here, since its own digest would be
    // consistent.
    if (digest_without_integrity(compass, {.normalize = true}) !=
        canonical_document_digest(recompiled))
        return fail("Decision de la Boussole non deterministe ou alteree.");
    // Still needed after the comparison: a changed compile time is fed into the recompilation as
    // well, so both sides agree and only the stored digest reveals it.
    return check_compass_integrity(compass);
}

} // namespace kelvanor
