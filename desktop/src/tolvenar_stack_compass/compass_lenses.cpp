/*
 * Reduces eligible scoreboard rows to one view per metric and a shortlist of arrangements that no
 * other dominates. The integer and real lenses share one path: collect digest and value pairs,
 * find the best value, gather the digests that reach it, then go back to the rows so the output
 * keeps their order. The plan digest links these steps, so a row without a text digest is never
 * selected. When the caller says the rows are not ready, a view is returned as unavailable before
 * any row is read.
 */
#include "tolvenar_stack_compass/compass_lenses.hpp"

#include "core/json_pointer_lookup.hpp"
#include "tolvenar_stack_arena/stack_aggregation.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace kelvanor {
namespace {

constexpr std::string_view kTwoRequired = "two_monthly_arrangements_required";
// Reals closer than this are one value: a rate of 66.6666667 and one of
// 66.6666662 are the same observation written twice.
constexpr double kRealTolerance = 0.000001;

// The pointer leads into the row itself, so it is valid only while that row lives unchanged. It is
// null when the digest is missing or is not text.
const std::string* digest_of(const json& row) {
    const json* digest = find_json_pointer(row, "/plan_digest");
    return digest && digest->is_string() ? &digest->get_ref<const std::string&>() : nullptr;
}

// Whole numbers count too: a cost written as 20 reads as 20.0. Text and null give no value, which
// callers must keep apart from zero.
std::optional<double> real_at(const json& row, std::string_view path) {
    const json* value = find_json_pointer(row, path);
    return value && value->is_number() ? std::optional(value->get<double>()) : std::nullopt;
}

std::optional<std::uint64_t> count_at(const json& row, std::string_view path) {
    const json* value = find_json_pointer(row, path);
    return json_whole_count(value);
}

std::string_view direction_of(const CompassLens& lens) {
    return lens.minimize ? "minimize" : "maximize";
}

// The lane rows of the selected digests, in scoreboard order.
json lane_rows(const std::vector<json>& eligible, const std::set<std::string>& selected,
               std::string_view pointer) {
    // Selection goes by digest alone, so rows that share a selected digest are listed together.
    json rows = json::array();
    for (const auto& row : eligible) {
        const std::string* digest = digest_of(row);
        if (digest && selected.contains(*digest))
            rows.push_back(compass_lane_row(row, pointer));
    }
    return rows;
}

json available_view(const CompassLens& lens, json value, json arrangements) {
    // Taken before the arrangements are moved into the view, after which their size could no
    // longer be relied on.
    const bool tie = arrangements.size() > 1;
    return {{"status", "available"},
            {"axis", lens.axis},
            {"metric", lens.metric},
            {"direction", direction_of(lens)},
            {"value", std::move(value)},
            {"tie", tie},
            {"arrangements", std::move(arrangements)},
            {"reason", nullptr}};
}

} // namespace

// A missing text or metric becomes null, while a missing count becomes an unsigned 0, so each row
// has the same members.
json compass_lane_row(const json& row, std::string_view pointer) {
    return {{"plan_digest", json_copy_or(row, "/plan_digest", nullptr)},
            {"label", json_copy_or(row, "/label", nullptr)},
            {"lane", json_copy_or(row, "/lane", nullptr)},
            {"value", json_copy_or(row, pointer, nullptr)},
            {"accepted_runs", json_copy_or(row, "/runs_recorded", 0u)},
            {"conclusive_attempts", json_copy_or(row, "/reliability/conclusive_attempts", 0u)}};
}

// Has the same members as an available lens view, with a null value and no arrangements, so a
// reader can handle both with one layout.
json compass_unavailable_view(std::string_view axis, std::string_view metric,
                              std::string_view direction, std::string_view reason) {
    return {{"status", "unavailable"},
            {"axis", axis},
            {"metric", metric},
            {"direction", direction},
            {"value", nullptr},
            {"arrangements", json::array()},
            {"tie", false},
            {"reason", reason}};
}

json compass_best_view(const std::vector<json>& eligible, bool ready, const CompassLens& lens) {
    // Without this stop, a single row would be presented as the best of a comparison that never
    // took place.
    if (!ready)
        return compass_unavailable_view(lens.axis, lens.metric, direction_of(lens), kTwoRequired);
    std::vector<std::pair<std::string, std::uint64_t>> candidates;
    for (const auto& row : eligible) {
        const std::string* digest = digest_of(row);
        const auto value = count_at(row, lens.pointer);
        // A row that lacks the metric drops out and the others still compete, unlike in the real
        // lens.
        if (digest && value)
            candidates.emplace_back(*digest, *value);
    }
    if (candidates.empty())
        return compass_unavailable_view(lens.axis, lens.metric, direction_of(lens),
                                        "metric_missing");
    // Starts from a real candidate, since a start of 0 would win every lens that minimizes. The
    // list is known not to be empty here.
    std::uint64_t best = candidates.front().second;
    for (const auto& [digest, value] : candidates)
        best = lens.minimize ? std::min(best, value) : std::max(best, value);
    // With values 900, 700 and 700 on a minimizing lens, the best is 700, two digests are selected
    // and the view reports a tie.
    std::set<std::string> selected;
    for (const auto& [digest, value] : candidates)
        if (value == best)
            selected.insert(digest);
    return available_view(lens, best, lane_rows(eligible, selected, lens.pointer));
}

json compass_real_view(const std::vector<json>& eligible, bool ready, const CompassLens& lens,
                       std::string_view reason) {
    if (!ready)
        return compass_unavailable_view(lens.axis, lens.metric, direction_of(lens), kTwoRequired);
    std::vector<std::pair<std::string, double>> candidates;
    for (const auto& row : eligible) {
        const std::string* digest = digest_of(row);
        const auto value = real_at(row, lens.pointer);
        if (digest && value)
            candidates.emplace_back(*digest, *value);
    }
    // With three rows and costs of 20, 25 and none, two candidates face three rows and the lens is
    // unavailable. The empty check is still needed: with no rows at all the sizes agree, and the
    // front element read next would not exist.
    if (candidates.empty() || candidates.size() != eligible.size())
        return compass_unavailable_view(lens.axis, lens.metric, direction_of(lens), reason);
    double best = candidates.front().second;
    for (const auto& [digest, value] : candidates)
        best = lens.minimize ? std::min(best, value) : std::max(best, value);
    std::set<std::string> selected;
    // Values are measured against the best, not against each other. The view shows the exact best,
    // while each tied row keeps its own value.
    for (const auto& [digest, value] : candidates)
        if (std::fabs(value - best) < kRealTolerance)
            selected.insert(digest);
    json view = available_view(lens, best, lane_rows(eligible, selected, lens.pointer));
    view["total_cost_claimed"] = false;
    return view;
}

bool compass_dominates(const json& d, const json& c, bool monthly_cost_included,
                       bool marginal_cost_included) {
    // A missing speed or cost counts as the worst possible one, so it never helps a row to
    // dominate. Two missing values are equal and decide nothing.
    constexpr std::uint64_t kNoSpeed = std::numeric_limits<std::uint64_t>::max();
    constexpr double kNoCost = std::numeric_limits<double>::infinity();
    bool no_worse = true, better = false;
    // Each dimension oriented so that lower is better.
    const auto compare = [&](auto dv, auto cv) {
        // Both flags build up over all dimensions. A row with 700 ms against 900 ms and equal
        // values elsewhere dominates; if it is also less autonomous, neither row dominates the
        // other.
        no_worse = no_worse && dv <= cv;
        better = better || dv < cv;
    };
    compare(count_at(d, "/speed/median_ms").value_or(kNoSpeed),
            count_at(c, "/speed/median_ms").value_or(kNoSpeed));
    // The sides are swapped because a higher index is better. With 80 for d and 60 for c, the test
    // is 60 <= 80, which counts in favour of d. The success rate below works the same way.
    compare(count_at(c, "/autonomy/median_index").value_or(0),
            count_at(d, "/autonomy/median_index").value_or(0));
    compare(real_at(c, "/reliability/observed_success_rate_percent").value_or(0.0),
            real_at(d, "/reliability/observed_success_rate_percent").value_or(0.0));
    // A cost takes part only when the caller includes it; otherwise a row with an unknown cost
    // would lose to any row with a known one.
    if (monthly_cost_included)
        compare(real_at(d, "/cost/monthly_subscription_eur").value_or(kNoCost),
                real_at(c, "/cost/monthly_subscription_eur").value_or(kNoCost));
    if (marginal_cost_included)
        compare(real_at(d, "/cost/median_marginal_eur").value_or(kNoCost),
                real_at(c, "/cost/median_marginal_eur").value_or(kNoCost));
    // Equality on every dimension is not domination, so equal arrangements stay on the shortlist
    // together.
    return no_worse && better;
}

json compass_pareto_shortlist(const std::vector<json>& eligible, bool ready) {
    if (!ready)
        return {{"status", "unavailable"},
                {"axis", "trade_off"},
                {"metric", "monthly_pareto_frontier"},
                {"direction", "non_dominated"},
                {"plan_digests", json::array()},
                {"arrangements", json::array()},
                {"dimensions", json::array()},
                {"reason", kTwoRequired}};
    // One row without a monthly cost removes this dimension from every comparison, so all pairs
    // are judged on the same terms.
    const bool monthly = std::all_of(eligible.begin(), eligible.end(), [](const json& row) {
        return real_at(row, "/cost/monthly_subscription_eur").has_value();
    });
    const bool marginal = std::all_of(eligible.begin(), eligible.end(), [](const json& row) {
        // A median is not enough by itself: the row must also declare its marginal cost complete,
        // with a real boolean true.
        const json* complete = find_json_pointer(row, "/cost/marginal_cost_complete");
        return complete && complete->is_boolean() && complete->get<bool>() &&
               real_at(row, "/cost/median_marginal_eur").has_value();
    });
    std::set<std::string> shortlist;
    for (const auto& c : eligible) {
        const std::string* digest = digest_of(c);
        // A row without a digest cannot be listed, yet it still takes part below as a possible
        // dominator of others.
        if (!digest)
            continue;
        // Each row is held against every eligible row, itself included; being equal to itself, it
        // does not push itself out.
        const bool dominated = std::any_of(eligible.begin(), eligible.end(), [&](const json& d) {
            return compass_dominates(d, c, monthly, marginal) && !same_json_value(d, c);
        });
        if (!dominated)
            shortlist.insert(*digest);
    }
    // Names the dimensions in the order they are compared; a cost appears only if it was used, so
    // the reader can tell what the shortlist rests on.
    json dimensions = {"wall_clock_speed", "autonomy", "observed_reliability"};
    if (monthly)
        dimensions.push_back("declared_monthly_commitment");
    if (marginal)
        dimensions.push_back("observed_marginal_cost");
    // The digests come out sorted by text and the arrangements in scoreboard order, so the two
    // lists must not be matched by position. The quality gate and the two cost flags exist only in
    // this available form.
    return {{"status", "available"},
            {"axis", "trade_off"},
            {"metric", "monthly_pareto_frontier"},
            {"direction", "non_dominated"},
            {"plan_digests", json(shortlist)},
            {"arrangements", lane_rows(eligible, shortlist, "/speed/median_ms")},
            {"dimensions", std::move(dimensions)},
            {"quality_gate_percent", 100u},
            {"monthly_cost_included", monthly},
            {"marginal_cost_included", marginal},
            {"reason", nullptr}};
}

} // namespace kelvanor
