#pragma once
// The task texts this build embeds, with their digests: the sealed starter,
// the visible reference and the two documents come from the Tolvenar area;
// the repair starter's digests are computed by the build from the reference.
#include "tolvenar_stack_arena/arena_tasks.hpp"

#include <array>
#include <string_view>

namespace kelvanor {

// In the order index.html, styles.css, game.js.
extern const std::array<std::string_view, 3> kRepairStarterSha256;
extern const std::string_view kRepairStarterBundleSha256;

const ArenaTaskSources& builtin_arena_task_sources();

} // namespace kelvanor
