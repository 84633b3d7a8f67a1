/*
 * Gathers the embedded task texts and their digests into one read-only value, built on the first
 * call and shared by every later one.
 */
#include "tolvenar_stack_arena/builtin_task_sources.hpp"

#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar_stack_arena/maintenance_task_document.hpp"

namespace kelvanor {

const ArenaTaskSources& builtin_arena_task_sources() {
    // Filled by position, so the order here must follow the member order of ArenaTaskSources.
    static const ArenaTaskSources sources{
        {kStarterFiles[0].text, kStarterFiles[1].text, kStarterFiles[2].text},
        {kStarterFiles[0].sha256, kStarterFiles[1].sha256, kStarterFiles[2].sha256},
        kStarterBundleSha256,
        {kReferenceFiles[0].text, kReferenceFiles[1].text, kReferenceFiles[2].text},
        kRepairStarterSha256,
        kRepairStarterBundleSha256,
        kTolvenarBenchmarkText,
        kVisibleGameplayContractText,
        kMaintenanceTaskDocument,
    };
    return sources;
}

} // namespace kelvanor
