#pragma once
// One scoreboard row per arrangement: the attempts that share a plan digest
// folded into counts, medians over the accepted runs, a success rate over the
// conclusive attempts and the readiness flags. A group whose attempts
// disagree on what the arrangement is gets no row. Pure: reads only its
// arguments.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kelvanor {

using AttemptRefs = std::vector<std::reference_wrapper<const json>>;

// The attempts of one kind, in attempt order, told by their exact schema.
AttemptRefs select_run_results(const std::vector<json>& attempts);
AttemptRefs select_failure_receipts(const std::vector<json>& attempts);

// Medians of non-empty lists, which they reorder. The count median of an
// even list halves a sum capped at the largest integer, rounding down; the
// real median sorts by IEEE total order and rounds to 4 decimals, half away
// from zero.
std::uint64_t median_count(std::vector<std::uint64_t>& values);
double median_rounded(std::vector<double>& values);

// The row of the attempts (in request order) carrying `plan_digest`, or the
// first failed check's text.
Result<json> aggregate_stack_arrangement(std::string_view plan_digest,
                                         const std::vector<json>& attempts);

} // namespace kelvanor
