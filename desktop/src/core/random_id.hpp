#pragma once
// Identifiers and tokens from the operating system's random source.
#include "core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

// Fills `out` from the operating system's random source (keys, nonces).
void fill_random(std::span<std::uint8_t> out);

// `prefix` followed by the lower-case hex of `random_bytes` random bytes,
// for example random_id("als-", 8) -> "als-3f09c1d27a6b5e84".
std::string random_id(std::string_view prefix, std::size_t random_bytes);

// A bearer token: 32 random bytes in lower-case hex.
std::string bearer_token();

} // namespace kelvanor
