#pragma once
// The owner's consent flow before an export: prepare a frozen preview of the
// contribution (15 minutes), approve it (2 minutes), and the pseudonym
// rotation that drops every preview.
#include "commons/commons_requests.hpp"
#include "commons/commons_state.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

namespace kelvanor {

Result<json> prepare_benchmark_contribution(const AppHandle& app, BenchmarkCommonsState& state,
                                            const PrepareContributionRequest& request);

Result<json> approve_benchmark_contribution(BenchmarkCommonsState& state,
                                            const ApproveContributionRequest& request);

Result<json> rotate_benchmark_commons_pseudonym(const AppHandle& app, BenchmarkCommonsState& state,
                                                const RotatePseudonymRequest& request);

} // namespace kelvanor
