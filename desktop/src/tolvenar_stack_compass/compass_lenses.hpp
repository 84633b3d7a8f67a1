#pragma once
// The compass's readings of its eligible rows: one lens per metric, each
// listing every arrangement that reaches the best value, and a Pareto
// shortlist of the arrangements no other one dominates. No lens breaks a tie
// or folds metrics into one score. Pure: reads only its arguments.
#include "core/json_reader.hpp"

#include <string_view>
#include <vector>

namespace kelvanor {

struct CompassLens {
    std::string_view axis;
    std::string_view metric;
    std::string_view pointer;
    bool minimize;
};

// The row's identity and counts, with `value` copied from `pointer`.
json compass_lane_row(const json& row, std::string_view pointer);
json compass_unavailable_view(std::string_view axis, std::string_view metric,
                              std::string_view direction, std::string_view reason);
// A lens over an unsigned-integer metric: unavailable only when no row has it.
json compass_best_view(const std::vector<json>& eligible, bool ready, const CompassLens& lens);
// A lens over a real metric: unavailable with `reason` as soon as one row
// lacks it (a missing cost is never zero); values within 0.000001 of the best
// tie.
json compass_real_view(const std::vector<json>& eligible, bool ready, const CompassLens& lens,
                       std::string_view reason);
// Whether `d` is no worse than `c` on every compared dimension and better on one.
bool compass_dominates(const json& d, const json& c, bool monthly_cost_included,
                       bool marginal_cost_included);
json compass_pareto_shortlist(const std::vector<json>& eligible, bool ready);

} // namespace kelvanor
