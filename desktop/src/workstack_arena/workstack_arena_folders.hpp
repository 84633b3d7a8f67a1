#pragma once
// The name of a Codex pilot's run folder: its run id.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

// "wsa-" and the first 24 hex digits of the canonical digest of the seed
// (the nonce's digest, the start, the candidate and the backend). The nonce
// itself goes nowhere.
std::string workstack_arena_run_id(std::span<const std::uint8_t> nonce, std::uint64_t started_at_ms,
                                   std::string_view candidate_id, std::string_view backend);

} // namespace kelvanor
