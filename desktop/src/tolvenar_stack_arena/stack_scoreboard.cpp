/*
 * Turns a list of stack attempts into one sealed scoreboard document. Attempts are validated and
 * grouped by plan digest, each group is aggregated into a row, and the rows marked arcade_ready
 * become the eligible set. The Pareto frontier and the smallest sufficient subscription are
 * computed from that set alone, while the document still lists every row. Control runs straight
 * through compile_stack_scoreboard_core, where any failed check returns an error and no partial
 * document. State lives in local values, and the time comes from a function the caller passes in.
 */
#include "tolvenar_stack_arena/stack_scoreboard.hpp"

#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar_stack_arena/arena_tasks.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_aggregation.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace kelvanor {
namespace {

// Also the reading for a missing speed or help figure, so that an absent measurement never looks
// better than a recorded one.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();
// A missing cost ranks behind any finite one. Two missing costs compare as equal, so neither row
// gains from the gap.
constexpr double kNoCost = std::numeric_limits<double>::infinity();

// The test runs before the addition because the sum itself could wrap. kMaxCount - b cannot go
// below zero.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > kMaxCount - b ? kMaxCount : a + b;
}

// The doubles' IEEE total order, as for the medians.
std::int64_t total_order_key(double v) {
    // The arithmetic shift gives all ones for a negative value and zero otherwise; the unsigned
    // shift then clears the top bit of that mask. Negative values thus have every bit but the sign
    // flipped, which makes plain integer order match numeric order. -0.0 maps to -1 and 0.0 to 0,
    // so even these two have a fixed order.
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// Requires a median objective of exactly 100, no median manual edits and a numeric subscription.
// Semantic interventions are not considered. The numeric check is what lets
// minimal_sufficient_subscription read the amount without testing again.
bool is_sufficient(const json& row) {
    const json* objective = find_json_pointer(row, "/quality/objective_median_percent");
    const json* edits = find_json_pointer(row, "/autonomy/median_manual_edits");
    const json* subscription = find_json_pointer(row, "/cost/monthly_subscription_eur");
    return json_whole_count(objective) == 100u && json_whole_count(edits) == 0u && subscription &&
           subscription->is_number();
}

// Higher is better for quality; lower is better for the other four.
struct Dimensions {
    std::uint64_t quality, speed, help;
    double subscription, marginal;
};

// Each missing figure takes its worst value: 0 for quality, the maximum count or infinity for the
// rest. Help adds interventions and edits with saturation, because a missing one is already the
// maximum and adding 3 to it would wrap round to 2.
Dimensions dimensions_of(const json& row) {
    return {json_count_or(row, "/quality/objective_median_percent", 0),
            json_count_or(row, "/speed/median_ms", kMaxCount),
            saturating_add(json_count_or(row, "/autonomy/median_semantic_interventions", kMaxCount),
                           json_count_or(row, "/autonomy/median_manual_edits", kMaxCount)),
            json_optional_number(find_json_pointer(row, "/cost/monthly_subscription_eur"))
                .value_or(kNoCost),
            json_optional_number(find_json_pointer(row, "/cost/median_marginal_eur"))
                .value_or(kNoCost)};
}

} // namespace

// The first row must be at least as good everywhere and strictly better somewhere. At equal
// quality and help, 60000 ms dominates 70000 ms; if the faster row needed more help, neither would
// dominate. Identical rows do not dominate each other, so both can stay on the frontier.
bool dominates_arrangement(const json& first, const json& second, bool cost_included) {
    const auto a = dimensions_of(first);
    const auto b = dimensions_of(second);
    bool no_worse = a.quality >= b.quality && a.speed <= b.speed && a.help <= b.help;
    bool better = a.quality > b.quality || a.speed < b.speed || a.help < b.help;
    // Cost can remove dominance as well as create it: a faster but dearer row no longer dominates
    // once cost counts.
    if (cost_included) {
        no_worse = no_worse && a.subscription <= b.subscription && a.marginal <= b.marginal;
        better = better || a.subscription < b.subscription || a.marginal < b.marginal;
    }
    return no_worse && better;
}

// Cost counts for all eligible rows or for none. A single row without a numeric subscription or
// with incomplete marginal cost switches it off, so that every pair is judged on the same
// dimensions. With fewer than two rows there is nothing to compare.
bool scoreboard_cost_included(const std::vector<json>& eligible) {
    if (eligible.size() < 2)
        return false;
    return std::all_of(eligible.begin(), eligible.end(), [](const json& row) {
        const json* subscription = find_json_pointer(row, "/cost/monthly_subscription_eur");
        return subscription && subscription->is_number() &&
               json_is_true(row, "/cost/marginal_cost_complete");
    });
}

// Returns JSON null when no eligible row is sufficient. The chosen pointer refers into the
// caller's vector, which must stay unchanged during the loop; the result copies what it needs.
json minimal_sufficient_subscription(const std::vector<json>& eligible) {
    const json* chosen = nullptr;
    for (const auto& row : eligible) {
        if (!is_sufficient(row))
            continue;
        const double amount = row.at("cost").at("monthly_subscription_eur").get<double>();
        // The strict comparison keeps the earlier row when amounts are equal. With rows sorted by
        // label, that is the one whose label comes first.
        if (!chosen ||
            total_order_key(amount) <
                total_order_key(chosen->at("cost").at("monthly_subscription_eur").get<double>()))
            chosen = &row;
    }
    if (!chosen)
        return nullptr;
    return json{{"plan_digest", json_copy_or_null(*chosen, "/plan_digest")},
                {"label", json_copy_or_null(*chosen, "/label")},
                {"monthly_subscription_eur", chosen->at("cost").at("monthly_subscription_eur")},
                {"claim", "smallest_declared_subscription_commitment_among_sufficient_arcade_runs"},
                {"total_cost_claimed", false}};
}

namespace {

// The attempts checked one by one and grouped by the plan they ran, with
// the one task they all share.
struct AttemptGroups {
    // Empty until the first attempt has passed its checks; later attempts are compared with it.
    std::optional<json> task;
    // The map is ordered by digest, so the sequence of plans does not depend on the order in which
    // attempts arrive. Inside a group, attempts keep their input order.
    std::map<std::string, std::vector<json>> by_plan;
};

Result<AttemptGroups> group_attempts(const std::vector<json>& attempts) {
    std::set<std::string> ids;
    AttemptGroups groups;
    for (const auto& attempt : attempts) {
        // The schema decides which validator runs and where the id is found. An unknown schema is
        // refused before either validator sees the attempt.
        const bool receipt = json_text_is(attempt, "/schema", kStackFailureReceiptSchema);
        if (!receipt && !json_text_is(attempt, "/schema", kStackRunResultSchema))
            return fail("Type de tentative Tolvenar inconnu.");
        if (receipt)
            TRY(validate_tolvenar_stack_failure_receipt(attempt));
        else
            TRY(validate_tolvenar_stack_run_result(attempt));
        // Both kinds share one set: a receipt may not reuse a run's id.
        const json* id = find_json_pointer(attempt, receipt ? "/attempt_id" : "/run_id");
        if (!id || !id->is_string())
            return fail("Identifiant de tentative absent.");
        // insert reports false in second when the id is already present, which catches an attempt
        // submitted twice.
        if (!ids.insert(id->get<std::string>()).second)
            return fail("Tentative Tolvenar dupliquee.");
        const json* attempt_task = find_json_pointer(attempt, "/task");
        if (!attempt_task)
            return fail("Tache de tentative Tolvenar absente.");
        // The task must match the built-in sources before it can become the shared one. The first
        // attempt sets it, and the others must equal it, so a board never mixes tasks.
        TRY(check_task_identity(*attempt_task, builtin_arena_task_sources()));
        if (!groups.task)
            groups.task = *attempt_task;
        else if (!same_json_value(*groups.task, *attempt_task))
            return fail("Les pistes greenfield et maintenance exigent des tableaux separes.");
        const json* digest = find_json_pointer(attempt, "/plan_ref/plan_digest");
        if (!digest || !digest->is_string())
            return fail("Empreinte de stack absente.");
        groups.by_plan[digest->get<std::string>()].push_back(attempt);
    }
    return groups;
}

// One row per plan, ordered by label; equal labels keep plan-digest order.
Result<std::vector<json>> arrangement_rows(const AttemptGroups& groups) {
    std::vector<json> rows;
    // One group that cannot be aggregated fails the whole board; its plan is not dropped silently.
    for (const auto& [digest, group] : groups.by_plan)
        rows.push_back(TRY(aggregate_stack_arrangement(digest, group)));
    std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
        return json_text_or(a, "/label") < json_text_or(b, "/label");
    });
    return rows;
}

// The rows no other eligible row dominates, on the dimensions compared.
json pareto_block(const std::vector<json>& eligible) {
    // Decided once for the whole set and reused for both the comparisons and the published
    // dimension list, so the two cannot disagree.
    const bool cost_included = scoreboard_cost_included(eligible);
    json frontier = json::array();
    for (std::size_t i = 0; i < eligible.size(); ++i) {
        bool dominated = false;
        // The scan stops at the first row that dominates. Rows that are themselves dominated still
        // count as rivals, so the result does not depend on the order of the rows.
        for (std::size_t j = 0; j < eligible.size() && !dominated; ++j)
            dominated = i != j && dominates_arrangement(eligible[j], eligible[i], cost_included);
        // A row without a digest can still dominate others but cannot be listed itself.
        const json* digest = find_json_pointer(eligible[i], "/plan_digest");
        if (!dominated && digest)
            frontier.push_back(*digest);
    }
    json dimensions = {"objective_quality", "wall_clock_speed", "human_help"};
    if (cost_included) {
        dimensions.push_back("monthly_subscription");
        dimensions.push_back("observed_marginal_cost");
    }
    return {{"eligible_arrangements", static_cast<std::uint64_t>(eligible.size())},
            {"frontier_plan_digests", frontier},
            {"dimensions", dimensions},
            {"cost_included", cost_included},
            {"unknown_cost_is_zero", false}};
}

struct AttemptTotals {
    std::uint64_t runs = 0, receipts = 0, conclusive = 0, inconclusive = 0;
};

// Sums the counts reported by the rows, with a missing count read as 0. The document's
// attempts_total is taken from the input list instead.
AttemptTotals attempt_totals(const std::vector<json>& rows) {
    AttemptTotals totals;
    for (const auto& row : rows) {
        totals.runs = saturating_add(totals.runs, json_count_or(row, "/runs_recorded", 0));
        totals.receipts =
            saturating_add(totals.receipts, json_count_or(row, "/failure_receipts_recorded", 0));
        totals.conclusive = saturating_add(
            totals.conclusive, json_count_or(row, "/reliability/conclusive_failed_runs", 0));
        totals.inconclusive = saturating_add(
            totals.inconclusive, json_count_or(row, "/reliability/inconclusive_attempts", 0));
    }
    return totals;
}

// Apart from the task family, these are fixed statements that do not vary with the results.
json scoreboard_claims(const json& family) {
    return {{"single_global_winner_declared", false},
            {"scientific_superiority_claimed", false},
            {"arrangement_attribution", "user_declared"},
            {"artifact_authorship_verified", false},
            {"valid_for_task_family", family},
            {"cross_task_aggregation", false},
            {"three_runs_are_arcade_exploration", true},
            {"five_runs_enable_monthly_compass_not_universal_truth", true},
            {"exact_versions_required", true},
            {"raw_metrics_preserved", true},
            {"failure_receipts_score_quality", false},
            {"inconclusive_attempts_excluded_from_success_rate", true}};
}

} // namespace

Result<json> compile_stack_scoreboard_core(const std::vector<json>& attempts,
                                           const std::function<std::uint64_t()>& now_ms) {
    // The limit of 100 also bounds the pairwise frontier search, since there cannot be more rows
    // than attempts.
    if (attempts.empty() || attempts.size() > 100)
        return fail("Le ring doit contenir entre 1 et 100 tentatives.");
    const AttemptGroups groups = TRY(group_attempts(attempts));
    const std::vector<json> rows = TRY(arrangement_rows(groups));

    // Copied, not moved, because the document lists all rows, including those not ready.
    std::vector<json> eligible;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(eligible),
                 [](const json& row) { return json_is_true(row, "/arcade_ready"); });
    // The number of plans is tested first: a single plan reads "needs_two_arrangements" even when
    // it is ready. Three rows with two eligible give "arcade_incomplete"; only when all are
    // eligible is the comparison ready.
    const char* status = rows.size() < 2                 ? "needs_two_arrangements"
                         : eligible.size() < rows.size() ? "arcade_incomplete"
                                                         : "exploratory_comparison_ready";
    const AttemptTotals totals = attempt_totals(rows);

    // group_attempts sets the task for any non-empty list; this check guards the dereferences that
    // follow.
    if (!groups.task)
        return fail("Tache du tableau absente.");
    const json* family = find_json_pointer(*groups.task, "/task_family");
    if (!family || !family->is_string())
        return fail("Famille de tache du tableau absente.");

    // Taken from the built-in sources, not from an attempt, and stored beside the task the
    // attempts share.
    const json benchmark = TRY(tolvenar_task_identity(builtin_arena_task_sources()));
    json document = {{"schema", kStackScoreboardSchema},
                     {"contract_version", kStackContractVersion},
                     {"compiled_at_ms", now_ms()},
                     {"benchmark", benchmark},
                     {"task", *groups.task},
                     {"status", status},
                     {"attempts_total", static_cast<std::uint64_t>(attempts.size())},
                     {"runs_total", totals.runs},
                     {"failure_receipts_total", totals.receipts},
                     {"conclusive_failures_total", totals.conclusive},
                     {"inconclusive_attempts_total", totals.inconclusive},
                     {"arrangements", rows},
                     {"pareto", pareto_block(eligible)},
                     {"minimal_sufficient_subscription", minimal_sufficient_subscription(eligible)},
                     {"claims", scoreboard_claims(*family)}};
    // Sealing waits until all fields are in place, and validation follows it so that the check
    // sees the document exactly as it is returned. Fields added later belong above this step.
    TRY(seal_stack_document(document));
    TRY(validate_tolvenar_stack_scoreboard(document));
    return document;
}

Result<CompileTolvenarStackScoreboardRequest>
CompileTolvenarStackScoreboardRequest::from_value(const json& value) {
    // Decoding only stores the schema text; it is compared when the board is compiled. Both
    // members are required, with their indexes giving the array order.
    const auto reader = TRY(RecordReader::open(value, "CompileTolvenarStackScoreboardRequest", 2));
    CompileTolvenarStackScoreboardRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.runs = TRY(reader.required<std::vector<json>>(1, "runs"));
    return request;
}

Result<json> compile_tolvenar_stack_scoreboard(std::string_view schema,
                                               const std::vector<json>& attempts,
                                               const std::function<std::uint64_t()>& now_ms) {
    // The contract is checked before any attempt is looked at, so a wrong schema is reported even
    // when the list is empty. The core function can be called directly where there is no request
    // schema to check.
    if (schema != kStackScoreboardRequestSchema)
        return fail("Contrat de classement Tolvenar invalide.");
    return compile_stack_scoreboard_core(attempts, now_ms);
}

} // namespace kelvanor
