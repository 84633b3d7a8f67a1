#pragma once
// Where a Codex pilot works: the run root in the application-data folder,
// one fresh run folder per pilot named by its run id, and the process's one
// pilot at a time.
#include "core/result.hpp"
#include "run_road/run_slot.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kWorkstackArenaRunRootName = "workstack-arena-codex-runs-v1";

// Makes the run root when it is missing (0700), then looks at the name
// itself: anything but a real folder, a link included, is refused.
Result<void> ensure_workstack_arena_root(const std::filesystem::path& root);

// A folder nothing stands at yet (a file or a link refuses it), made 0700 in
// its existing parent.
Result<void> create_fresh_workstack_arena_dir(const std::filesystem::path& folder);

// "wsa-" and the first 24 hex digits of the canonical digest of the seed
// (the nonce's digest, the start, the candidate and the backend). The nonce
// itself goes nowhere.
std::string workstack_arena_run_id(std::span<const std::uint8_t> nonce, std::uint64_t started_at_ms,
                                   std::string_view candidate_id, std::string_view backend);

// The process's one pilot: "Un pilote Workstack Arena est deja en cours."
// while another holds the slot.
Result<RunSlotHold> claim_workstack_arena_slot(RunSlot& slot);

} // namespace kelvanor
