// The scoreboard's validator: it recomputes what follows from the counts
// (readiness, the rate, the totals) and trusts the rest to the digest.
#include "tolvenar_stack_arena/stack_scoreboard.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar_stack_arena/arena_tasks.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_aggregation.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_stages.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace kelvanor {
namespace {

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();
constexpr const char* kMisleading = "Tableau Tolvenar Stack Arena trompeur.";

// Saturates instead of wrapping, so that huge counts cannot wrap round to a small sum that matches
// a stored total: with a at the maximum and b = 1, a > max - 1 holds and the result stays at the
// maximum.
std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return a > kMaxCount - b ? kMaxCount : a + b;
}

// Checks what can be judged without the rows. The status need only be one of the three known words
// here; it is not compared with the rows.
Result<void> check_header(const json& document, const ArenaTask& task) {
    const bool header = json_text_is(document, "/schema", kStackScoreboardSchema) &&
                        json_text_is(document, "/contract_version", kStackContractVersion) &&
                        json_text_is(document, "/benchmark/id", "vodavo-dizu-v1") &&
                        (json_text_is(document, "/status", "arcade_incomplete") ||
                         json_text_is(document, "/status", "exploratory_comparison_ready") ||
                         json_text_is(document, "/status", "needs_two_arrangements"));
    // A count that is absent or not whole gives an empty optional, so testing the totals here is
    // also what lets the caller dereference them later without a test of its own.
    const auto attempts = json_whole_count(find_json_pointer(document, "/attempts_total"));
    const bool totals =
        attempts && *attempts >= 1 && *attempts <= 100 &&
        json_whole_count(find_json_pointer(document, "/runs_total")) &&
        json_whole_count(find_json_pointer(document, "/failure_receipts_total")) &&
        json_whole_count(find_json_pointer(document, "/conclusive_failures_total")) &&
        json_whole_count(find_json_pointer(document, "/inconclusive_attempts_total")) &&
        json_is_false(document, "/pareto/unknown_cost_is_zero");
    // Apart from the task family, which has to match the checked task, the claims are constants: a
    // scoreboard that declares a global winner or a cross-task result is refused whatever its rows
    // say.
    const bool claims =
        json_is_false(document, "/claims/single_global_winner_declared") &&
        json_is_false(document, "/claims/scientific_superiority_claimed") &&
        json_text_is(document, "/claims/arrangement_attribution", "user_declared") &&
        json_is_false(document, "/claims/artifact_authorship_verified") &&
        json_text_is(document, "/claims/valid_for_task_family", task.task_family) &&
        json_is_false(document, "/claims/cross_task_aggregation") &&
        json_is_true(document, "/claims/three_runs_are_arcade_exploration") &&
        json_bool_is(find_json_pointer(
                         document, "/claims/five_runs_enable_monthly_compass_not_universal_truth"),
                     true) &&
        json_is_false(document, "/claims/failure_receipts_score_quality") &&
        json_is_true(document, "/claims/inconclusive_attempts_excluded_from_success_rate");
    if (!header || !totals || !claims)
        return fail(kMisleading);
    return {};
}

// The rate written to the tenth: R over CA, half away from zero.
bool rate_holds(const json& row, std::uint64_t runs, std::uint64_t conclusive) {
    const json* rate = find_json_pointer(row, "/reliability/observed_success_rate_percent");
    // With no conclusive attempt there is nothing to divide by, so the rate has to be present and
    // null; a stored 0 would read as a measured failure and is refused.
    if (conclusive == 0)
        return rate && rate->is_null();
    if (!rate || !rate->is_number())
        return false;
    // For 2 runs over 3 conclusive attempts: 0.6667 * 1000 rounds to 667, and a tenth of that is
    // 66.7.
    const double expected =
        std::round(static_cast<double>(runs) / static_cast<double>(conclusive) * 1000.0) / 10.0;
    // The tolerance absorbs floating-point noise only. An unrounded 66.67 is 0.03 away from 66.7
    // and fails.
    return std::fabs(rate->get<double>() - expected) < 0.001;
}

// Accepted runs have all passed the objective gate, so a row with runs must show a median of
// exactly 100 and the passed flag. A row of receipts alone has no median: null, with the flag
// false.
bool objective_gate_holds(const json& row, std::uint64_t runs) {
    const json* objective = find_json_pointer(row, "/quality/objective_median_percent");
    if (runs == 0)
        return objective && objective->is_null() &&
               json_is_false(row, "/quality/all_accepted_runs_passed");
    return json_whole_count(objective) == 100u &&
           json_is_true(row, "/quality/all_accepted_runs_passed");
}

// Running totals over the rows, compared with the document's own totals once every row has passed.
struct Sums {
    std::uint64_t attempts = 0, runs = 0, receipts = 0, conclusive = 0, inconclusive = 0;
};

// Checks one row in two steps: each count must first be readable, with an error of its own, then
// all the relations between them are judged together under a single message. The digest set and
// the sums are shared by all rows of a document, so the caller passes the same two objects each
// time.
Result<void> check_row(const json& row, const json& task, std::set<std::string>& digests,
                       Sums& sums) {
    const json* digest_value = find_json_pointer(row, "/plan_digest");
    const auto digest = digest_value && digest_value->is_string()
                            ? is_sha256_hex(digest_value->get<std::string>())
                            : std::nullopt;
    if (!digest)
        return fail("Empreinte d'arrangement invalide.");
    const auto attempts = json_whole_count(find_json_pointer(row, "/attempts_recorded"));
    if (!attempts || *attempts < 1)
        return fail("Nombre de tentatives d'arrangement invalide.");
    const auto runs = json_whole_count(find_json_pointer(row, "/runs_recorded"));
    if (!runs)
        return fail("Nombre de runs d'arrangement invalide.");
    const auto receipts = json_whole_count(find_json_pointer(row, "/failure_receipts_recorded"));
    if (!receipts)
        return fail("Nombre de recus d'echec invalide.");
    const auto target = json_whole_count(find_json_pointer(row, "/target_runs"));
    // The two targets are the same thresholds that make a row arcade ready (3 runs) and monthly
    // ready (5 runs) below.
    if (!target || (*target != 3 && *target != 5))
        return fail("Cible de runs d'arrangement invalide.");
    const json* arrangement = find_json_pointer(row, "/arrangement");
    // A row without an accepted run must carry a null arrangement; with at least one run, the
    // stored arrangement has to survive being rebuilt by the stage rule.
    const bool arrangement_agrees =
        arrangement &&
        (*runs > 0 ? validate_scoreboard_arrangement(row, *arrangement) : arrangement->is_null());
    const json* row_task = find_json_pointer(row, "/task");
    const bool task_agrees = row_task && same_json_value(*row_task, task);
    const auto failed =
        json_whole_count(find_json_pointer(row, "/reliability/conclusive_failed_runs"));
    if (!failed)
        return fail("Echecs conclusifs Tolvenar absents.");
    const auto conclusive =
        json_whole_count(find_json_pointer(row, "/reliability/conclusive_attempts"));
    if (!conclusive)
        return fail("Tentatives conclusives Tolvenar absentes.");
    const auto inconclusive =
        json_whole_count(find_json_pointer(row, "/reliability/inconclusive_attempts"));
    if (!inconclusive)
        return fail("Tentatives inconclusives Tolvenar absentes.");
    const auto accepted = json_whole_count(find_json_pointer(row, "/reliability/accepted_runs"));
    // For 2 accepted runs and 1 conclusive receipt: attempts 3 = 2 + 1, receipts 1 = 1 + 0,
    // conclusive 3 = 2 + 1. Such a row is not arcade ready, since that counts runs, yet its
    // reliability is, since that counts conclusive attempts. The insert fails on a digest already
    // seen, so two rows cannot share a plan.
    const bool coherent =
        digests.insert(*digest).second && *attempts == add(*runs, *receipts) &&
        *receipts == add(*failed, *inconclusive) && *conclusive == add(*runs, *failed) &&
        json_bool_is(find_json_pointer(row, "/arcade_ready"), *runs >= 3) &&
        json_bool_is(find_json_pointer(row, "/monthly_compass_ready"), *runs >= 5) && accepted &&
        *accepted == *runs &&
        json_bool_is(find_json_pointer(row, "/reliability/reliability_arcade_ready"),
                     *conclusive >= 3) &&
        json_bool_is(find_json_pointer(row, "/reliability/reliability_monthly_ready"),
                     *conclusive >= 5) &&
        json_is_true(row, "/reliability/failure_receipts_supported") &&
        json_is_true(row, "/reliability/inconclusive_excluded_from_rate") &&
        rate_holds(row, *runs, *conclusive) && objective_gate_holds(row, *runs) &&
        json_is_false(row, "/cost/unknown_cost_is_zero") && arrangement_agrees && task_agrees;
    if (!coherent)
        return fail("Agrégat Tolvenar Stack Arena incoherent.");
    sums.attempts = add(sums.attempts, *attempts);
    sums.runs = add(sums.runs, *runs);
    sums.receipts = add(sums.receipts, *receipts);
    // This sum takes the failed runs, not the conclusive attempts, because it is compared with
    // conclusive_failures_total, which leaves the accepted runs out.
    sums.conclusive = add(sums.conclusive, *failed);
    sums.inconclusive = add(sums.inconclusive, *inconclusive);
    return {};
}

} // namespace

// Feeds the stored stages back through the decoder and the stage rule, then compares the result
// with what was stored. Any failure on the way gives false, without saying which.
bool validate_scoreboard_arrangement(const json& row, const json& arrangement) {
    const json* label = find_json_pointer(arrangement, "/label");
    if (!label || !label->is_string() ||
        !check_stack_text(label->get<std::string>(), 2, 96, "Nom de la stack"))
        return false;
    const json* stages = find_json_pointer(arrangement, "/stages");
    if (!stages || !stages->is_array() || stages->empty() || stages->size() > 5)
        return false;
    std::vector<StackStageInput> inputs;
    for (const auto& stage : *stages) {
        auto input = StackStageInput::from_value(stage);
        if (!input)
            return false;
        inputs.push_back(std::move(*input));
    }
    // The rule trims and numbers the stages again, so the comparison below also covers ordinals
    // and fixed members, not just the four inputs: a version stored with spaces around it differs
    // from its record.
    const auto records = validate_stack_stages(inputs);
    if (!records)
        return false;
    const json* row_label = find_json_pointer(row, "/label");
    const json* lane = find_json_pointer(arrangement, "/lane");
    // The lane has to agree three ways: with the row's copy, with being a string, and with the
    // lane derived from the rebuilt records. The test of the pointer comes before its dereferences
    // and must stay there.
    return row_label && same_json_value(*label, *row_label) &&
           same_optional_json_value(lane, find_json_pointer(row, "/lane")) && lane &&
           lane->is_string() && lane->get_ref<const std::string&>() == stack_lane(*records) &&
           same_json_value(*stages, *records);
}

// The order matters. The task comes first because a claim is compared with its family, the header
// next because the totals read at the end rely on it, and the digest last so that a broken rule is
// reported by its own message.
Result<void> validate_tolvenar_stack_scoreboard(const json& document) {
    const json* task = find_json_pointer(document, "/task");
    if (!task)
        return fail("Tache du tableau Tolvenar absente.");
    const auto arena_task = TRY(check_task_identity(*task, builtin_arena_task_sources()));
    TRY(check_header(document, arena_task));
    const json* rows = find_json_pointer(document, "/arrangements");
    if (!rows || !rows->is_array() || rows->empty() || rows->size() > 100)
        return fail("Arrangements du tableau Tolvenar absents.");
    std::set<std::string> digests;
    Sums sums;
    // Stops at the first row that fails, so the sums are complete whenever the code below is
    // reached.
    for (const auto& row : *rows)
        TRY(check_row(row, *task, digests, sums));
    const auto attempts = *json_whole_count(find_json_pointer(document, "/attempts_total"));
    const auto runs = *json_whole_count(find_json_pointer(document, "/runs_total"));
    const auto receipts = *json_whole_count(find_json_pointer(document, "/failure_receipts_total"));
    // With rows of 2 runs plus 1 receipt and of 3 runs, the totals must be 6 attempts, 5 runs and
    // 1 receipt. Both the document's own addition and its agreement with the rows are required.
    if (attempts != add(runs, receipts) || sums.attempts != attempts || sums.runs != runs ||
        sums.receipts != receipts ||
        sums.conclusive !=
            *json_whole_count(find_json_pointer(document, "/conclusive_failures_total")) ||
        sums.inconclusive !=
            *json_whole_count(find_json_pointer(document, "/inconclusive_attempts_total")))
        return fail("Totaux de tentatives Tolvenar incoherents.");
    // Last barrier for the members no check above recomputes, such as the compile time.
    TRY(check_stack_document_integrity(document, "du tableau Stack Arena"));
    return {};
}

} // namespace kelvanor
