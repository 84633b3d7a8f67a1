/*
 * Derives a Codex pilot's run id from its nonce, start, candidate and backend, with the prefix
 * taken from the run kind; it creates no folder.
 */
#include "workstack_arena/workstack_arena_folders.hpp"

#include "run_road/run_id.hpp"
#include "run_road/run_kinds.hpp"

namespace kelvanor {

std::string workstack_arena_run_id(std::span<const std::uint8_t> nonce, std::uint64_t started_at_ms,
                                   std::string_view candidate_id, std::string_view backend) {
    return nonce_run_id(kCodexPilotRun.id_prefix, nonce, started_at_ms,
                        {{"candidate_id", candidate_id}, {"backend", backend}});
}

} // namespace kelvanor
