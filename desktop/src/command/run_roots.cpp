/*
 * Gathers the root names that four subsystems declare in their own headers, so a changed constant
 * reaches the sweep without an edit here.
 */
#include "command/run_roots.hpp"

#include "tolvenar/tolvenar_candidate_checks.hpp"
#include "tolvenar/tolvenar_runner.hpp"
#include "tolvenar_stack_arena/stack_folders.hpp"
#include "workstack_arena/workstack_arena_folders.hpp"

namespace kelvanor {

std::array<std::string_view, 4> run_root_names() {
    return {kReferencePilotRunRootName, kCandidateRunRootName, kGuidedStackRunRootName,
            kWorkstackArenaRunRootName};
}

} // namespace kelvanor
