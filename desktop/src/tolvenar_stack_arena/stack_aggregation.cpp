/*
 * Folds the attempts of one plan digest into a scoreboard row, or refuses the group with a text.
 * The first attempt's task is checked, then every attempt is held against the first one; only
 * after that are shared values read from the first attempt alone. Attempts are then split by
 * schema: runs feed the sample lists and their medians, receipts the failure counts. A median that
 * cannot be formed comes out as null, not zero.
 */
#include "tolvenar_stack_arena/stack_aggregation.hpp"

#include "core/json_pointer_lookup.hpp"
#include "tolvenar_stack_arena/arena_tasks.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kelvanor {
namespace {

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();
constexpr const char* kIncoherent = "Tentatives d'une meme stack incoherentes.";

} // namespace

namespace {

// Sums without wrapping: the test uses kMaxCount - b, which cannot underflow, so kMaxCount plus 1
// stays kMaxCount instead of becoming 0.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > kMaxCount - b ? kMaxCount : a + b;
}

// The refs point into `attempts`, which must outlive them. An attempt with a missing, non-string
// or other schema lands in neither selection, yet the row's attempts_recorded still counts it.
AttemptRefs select_schema(const std::vector<json>& attempts, std::string_view schema) {
    AttemptRefs selected;
    for (const auto& attempt : attempts) {
        const json* value = find_json_pointer(attempt, "/schema");
        if (value && value->is_string() && value->get_ref<const std::string&>() == schema)
            selected.emplace_back(attempt);
    }
    return selected;
}

bool is_run_result(const json& attempt) {
    const json* value = find_json_pointer(attempt, "/schema");
    return value && value->is_string() &&
           value->get_ref<const std::string&>() == kStackRunResultSchema;
}

// Holds one attempt against the group's first one, which passes through here too. The caller must
// already have found /task in the reference, since it is dereferenced below without a check.
Result<void> check_agreement(const json& attempt, const json& reference,
                             std::string_view plan_digest, const json& reference_arrangement) {
    // Compared with the digest asked for, not with the reference's, so a group that agrees on some
    // other digest is refused as well.
    const json* digest = find_json_pointer(attempt, "/plan_ref/plan_digest");
    if (!digest || !digest->is_string() || digest->get_ref<const std::string&>() != plan_digest)
        return fail(kIncoherent);
    // A member may be absent on both sides but not on one. Numbers keep their type here: a target
    // of 3.0 does not agree with 3.
    for (const char* path : {"/plan_ref/label", "/plan_ref/lane", "/plan_ref/target_runs"}) {
        if (!same_optional_json_value(find_json_pointer(attempt, path),
                                      find_json_pointer(reference, path)))
            return fail(kIncoherent);
    }
    const json* task = find_json_pointer(attempt, "/task");
    if (!task || !same_json_value(*task, *find_json_pointer(reference, "/task")))
        return fail(kIncoherent);
    // 12 and 12.0 are one subscription: only the amount matters here.
    if (json_optional_number(find_json_pointer(attempt, "/cost/monthly_subscription_eur")) !=
        json_optional_number(find_json_pointer(reference, "/cost/monthly_subscription_eur")))
        return fail(kIncoherent);
    // Receipts are not asked for an arrangement. When the first run lacks one, the reference is
    // null and that run is refused here for its own missing member.
    if (is_run_result(attempt)) {
        const json* arrangement = find_json_pointer(attempt, "/arrangement");
        if (!arrangement || !same_json_value(*arrangement, reference_arrangement))
            return fail("Versions d'une meme stack incoherentes.");
    }
    return {};
}

json optional_number(const std::optional<double>& value) {
    return value ? json(*value) : json(nullptr);
}

} // namespace

AttemptRefs select_run_results(const std::vector<json>& attempts) {
    return select_schema(attempts, kStackRunResultSchema);
}

AttemptRefs select_failure_receipts(const std::vector<json>& attempts) {
    return select_schema(attempts, kStackFailureReceiptSchema);
}

// For example, 10 and 13 sum to 23 and give 11. An empty list would index before its start, which
// is why run_figures returns early without runs.
std::uint64_t median_count(std::vector<std::uint64_t>& values) {
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return saturating_add(values[middle - 1], values[middle]) / 2;
}

double median_rounded(std::vector<double>& values) {
    // IEEE total order: the bits as a signed integer, negatives' magnitude
    // bits flipped, so -0 sorts before 0 and NaNs sort at the ends.
    const auto key = [](double v) {
        // For a negative, the signed shift gives all ones and the unsigned one clears the top bit,
        // so the XOR flips everything but the sign: -0.0 becomes -1, just below the 0 of +0.0. A
        // plain < would not do, because NaN breaks the strict weak ordering std::sort needs.
        auto bits = std::bit_cast<std::int64_t>(v);
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    };
    std::sort(values.begin(), values.end(), [&](double a, double b) { return key(a) < key(b); });
    const auto middle = values.size() / 2;
    const double median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) * 0.5;
    // Scales, rounds and scales back: 1.23456 becomes 12345.6, then 12346, then 1.2346.
    return std::round(median * 10000.0) / 10000.0;
}

namespace {

// The arrangement every run result of the group must carry: the first
// one's, or none when the group holds only failure receipts.
json first_run_arrangement(const std::vector<json>& attempts) {
    // The search goes past leading receipts, so this may come from a later attempt than the other
    // reference values.
    for (const auto& attempt : attempts) {
        if (is_run_result(attempt))
            return json_copy_or_null(attempt, "/arrangement");
    }
    return nullptr;
}

std::uint64_t count_conclusive_failures(const AttemptRefs& receipts) {
    std::uint64_t conclusive = 0;
    for (const json& receipt : receipts) {
        const json* status = find_json_pointer(receipt, "/outcome/status");
        if (status && status->is_string() &&
            status->get_ref<const std::string&>() == "conclusive_artifact_failure")
            ++conclusive;
    }
    return conclusive;
}

json reliability_block(std::uint64_t run_count, std::uint64_t receipt_count,
                       std::uint64_t conclusive_failures) {
    const std::uint64_t conclusive = saturating_add(run_count, conclusive_failures);
    // Two runs and one conclusive failure give 2 / 3 * 1000, rounded to 667, then 66.7 percent.
    // With nothing conclusive the rate is null, while conclusive failures alone give 0.0.
    const json success_rate = conclusive == 0
                                  ? json(nullptr)
                                  : json(std::round(static_cast<double>(run_count) /
                                                    static_cast<double>(conclusive) * 1000.0) /
                                         10.0);
    // The inconclusive count cannot wrap, as the conclusive failures are counted among the same
    // receipts; a receipt without a readable status falls on the inconclusive side.
    return {{"accepted_runs", run_count},
            {"conclusive_failed_runs", conclusive_failures},
            {"conclusive_attempts", conclusive},
            {"inconclusive_attempts", receipt_count - conclusive_failures},
            {"observed_success_rate_percent", success_rate},
            {"reliability_arcade_ready", conclusive >= 3},
            {"reliability_monthly_ready", conclusive >= 5},
            {"failure_receipts_supported", true},
            {"inconclusive_excluded_from_rate", true}};
}

// What each accepted run measured, one entry per run; the marginal costs
// only of runs whose cost is complete, the quota deltas only in the group's
// unit.
struct RunSamples {
    std::vector<std::uint64_t> elapsed, objective, index, semantic, edits;
    std::vector<double> marginal, quota;
    bool all_complete = true;
};

RunSamples collect_run_samples(const AttemptRefs& runs, const std::string& quota_unit) {
    RunSamples samples;
    for (const json& run : runs) {
        // A count that is missing or stored as a real, even 100.0, reads as 0 and still takes its
        // place, so these five lists are as long as the list of runs.
        samples.elapsed.push_back(json_count_or(run, "/timing/elapsed_ms", 0));
        samples.objective.push_back(json_count_or(run, "/quality/objective_percent", 0));
        samples.index.push_back(json_count_or(run, "/autonomy/exploratory_index", 0));
        samples.semantic.push_back(json_count_or(run, "/autonomy/semantic_interventions", 0));
        samples.edits.push_back(json_count_or(run, "/autonomy/manual_edits", 0));
        // A run marked complete but without a readable amount adds 0.0; an incomplete one adds
        // nothing and withholds the median for the whole group.
        if (json_is_true(run, "/cost/marginal_cost_complete"))
            samples.marginal.push_back(
                json_optional_number(find_json_pointer(run, "/cost/known_marginal_components_eur"))
                    .value_or(0.0));
        else
            samples.all_complete = false;
        // A run in another unit or without a delta is left out, which run_figures notices as a
        // list shorter than the elapsed one.
        const json* unit = find_json_pointer(run, "/cost/quota/unit");
        const auto delta = json_optional_number(find_json_pointer(run, "/cost/quota/delta"));
        if (unit && unit->is_string() && unit->get_ref<const std::string&>() == quota_unit && delta)
            samples.quota.push_back(*delta);
    }
    return samples;
}

// The medians of the accepted runs; every figure null when there is none.
struct RunFigures {
    json quality = {{"objective_median_percent", nullptr}, {"all_accepted_runs_passed", false}};
    json speed = {
        {"median_ms", nullptr}, {"min_ms", nullptr}, {"max_ms", nullptr}, {"spread_ms", nullptr}};
    json autonomy = {{"median_index", nullptr},
                     {"median_semantic_interventions", nullptr},
                     {"median_manual_edits", nullptr}};
    std::optional<double> median_marginal, median_quota;
};

// Takes the samples by value because the medians sort their lists in place.
RunFigures run_figures(RunSamples samples, const std::string& quota_unit) {
    RunFigures figures;
    if (samples.elapsed.empty())
        return figures;
    const auto objective_median = median_count(samples.objective);
    figures.quality = {{"objective_median_percent", objective_median},
                       {"all_accepted_runs_passed", objective_median == 100}};
    const auto [low, high] = std::minmax_element(samples.elapsed.begin(), samples.elapsed.end());
    // Copied out before median_count sorts the list, after which the iterators would point at
    // other values. 1000, 4000, 2000 and 3000 give a median of 2500 and a spread of 3000.
    const std::uint64_t min_ms = *low, max_ms = *high;
    figures.speed = {{"median_ms", median_count(samples.elapsed)},
                     {"min_ms", min_ms},
                     {"max_ms", max_ms},
                     {"spread_ms", max_ms - min_ms}};
    figures.autonomy = {{"median_index", median_count(samples.index)},
                        {"median_semantic_interventions", median_count(samples.semantic)},
                        {"median_manual_edits", median_count(samples.edits)}};
    if (samples.all_complete)
        figures.median_marginal = median_rounded(samples.marginal);
    // Every run must have brought a delta in the one unit: 2 credits and 3 tokens give no median.
    // The unit \"unknown\" withholds it even when each run carries that name.
    if (samples.quota.size() == samples.elapsed.size() && quota_unit != "unknown")
        figures.median_quota = median_rounded(samples.quota);
    return figures;
}

} // namespace

Result<json> aggregate_stack_arrangement(std::string_view plan_digest,
                                         const std::vector<json>& attempts) {
    if (attempts.empty())
        return fail("Groupe de tentatives vide.");
    const json& reference = attempts.front();
    const json reference_arrangement = first_run_arrangement(attempts);

    const json* task = find_json_pointer(reference, "/task");
    if (!task)
        return fail("Tache de l'arrangement absente.");
    // Agreement alone would accept a group that shares a wrong task, so the reference's task is
    // first held against the built-in sources.
    TRY(check_task_identity(*task, builtin_arena_task_sources()));
    for (const auto& attempt : attempts)
        TRY(check_agreement(attempt, reference, plan_digest, reference_arrangement));

    // Agreement is settled, so the first attempt now speaks for the group. A target that cannot be
    // read as a count becomes 3.
    const json* target = find_json_pointer(reference, "/plan_ref/target_runs");
    const std::uint64_t target_runs = json_whole_count(target).value_or(3);
    const auto subscription =
        json_optional_number(find_json_pointer(reference, "/cost/monthly_subscription_eur"));
    // The unit is not among the agreed members: the first attempt sets it, even when it is a
    // receipt, and runs in another unit then stay out of the quota list.
    const json* unit_value = find_json_pointer(reference, "/cost/quota/unit");
    const std::string quota_unit =
        unit_value && unit_value->is_string() ? unit_value->get<std::string>() : "unknown";

    const auto runs = select_run_results(attempts);
    const auto receipts = select_failure_receipts(attempts);
    const std::uint64_t run_count = runs.size();
    const std::uint64_t receipt_count = receipts.size();
    const RunSamples samples = collect_run_samples(runs, quota_unit);
    // all_complete starts out true, so a group of receipts alone would pass for complete without
    // the run count.
    const bool marginal_complete = run_count > 0 && samples.all_complete;
    const RunFigures figures = run_figures(samples, quota_unit);

    // Readiness at the top level counts accepted runs, under reliability conclusive attempts: two
    // runs and one conclusive failure leave arcade_ready false but reliability_arcade_ready true.
    return json{{"plan_digest", plan_digest},
                {"label", json_copy_or_null(reference, "/plan_ref/label")},
                {"lane", json_copy_or_null(reference, "/plan_ref/lane")},
                {"arrangement", reference_arrangement},
                {"task", *task},
                {"attempts_recorded", static_cast<std::uint64_t>(attempts.size())},
                {"runs_recorded", run_count},
                {"failure_receipts_recorded", receipt_count},
                {"target_runs", target_runs},
                {"arcade_ready", run_count >= 3},
                {"monthly_compass_ready", run_count >= 5},
                {"quality", figures.quality},
                {"speed", figures.speed},
                {"autonomy", figures.autonomy},
                {"cost",
                 {{"monthly_subscription_eur", optional_number(subscription)},
                  {"marginal_cost_complete", marginal_complete},
                  {"median_marginal_eur", optional_number(figures.median_marginal)},
                  {"quota_unit", quota_unit},
                  {"median_quota_delta", optional_number(figures.median_quota)},
                  {"unknown_cost_is_zero", false}}},
                {"reliability",
                 reliability_block(run_count, receipt_count, count_conclusive_failures(receipts))}};
}

} // namespace kelvanor
