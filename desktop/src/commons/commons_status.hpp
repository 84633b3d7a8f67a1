#pragma once
// The one status document the page learns the commons from: mode and fixed
// flags, the pseudonym, the newest exports with their derived server state,
// and the current previews.
#include "commons/commons_state.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <cstddef>

namespace kelvanor {

// At most `limit` views of the registry's export entries, newest first.
json commons_exports_view(const json& exports, std::size_t limit);

Result<json> get_benchmark_commons_status(const AppHandle& app, BenchmarkCommonsState& state);

} // namespace kelvanor
