#pragma once
// The public prompt a local model receives as the candidate: a fixed head
// naming the task and the output contract, then the benchmark description, the
// visible gameplay contract and the three starter files, byte for byte as the
// program embeds them. The public seed is its only variable part, so two runs
// with one seed send the same bytes.
#include <cstdint>
#include <string>

namespace kelvanor {

std::string build_candidate_prompt(std::uint64_t public_seed);

} // namespace kelvanor
