#pragma once
// The cost and autonomy blocks every attempt document carries. They report
// declared and observed figures and name what stays unknown: an unknown
// component is never counted as zero, and a monthly subscription price is
// never charged to one run.
#include "core/json_reader.hpp"
#include "tolvenar_stack_arena/stack_run_request.hpp"

namespace kelvanor {

// From the plan's lane and cost profile and the normalized cost observation.
// Anything that is not a JSON number counts as not given; an unknown lane is
// treated like "hybrid", which needs every component.
json build_stack_cost_block(const json& plan, const json& cost_observation);

// The counters, a classification and an index that only semantic
// interventions and manual edits lower; permission clicks are recorded and
// never penalised.
json build_autonomy_block(const AutonomyObservation& autonomy);

} // namespace kelvanor
