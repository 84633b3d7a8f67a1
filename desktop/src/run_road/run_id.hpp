#pragma once
// A run's id: its kind's prefix ("tvp-", "tvo-", "tvsr-", "wsa-", "tvi-",
// "tvr-", "hs-") and the first 24 hex digits of the canonical digest of its
// seed. Stored documents hold ids made this way, and their checks read the
// form back.
#include "core/json_reader.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

std::string make_run_id(std::string_view prefix, const json& seed);

// What a seed holds of fresh random bytes: their SHA-256, so that the id
// tells nothing of the bytes themselves.
std::string random_bytes_digest(std::span<const std::uint8_t> bytes);

// The id of a run seeded by fresh random bytes (their digest), its start and
// what else the run names (`names`, an object: its candidate, its backend).
std::string nonce_run_id(std::string_view prefix, std::span<const std::uint8_t> nonce,
                         std::uint64_t started_at_ms, const json& names = json::object());

// The id of a run that names nothing but its folder: nonce_run_id with 16
// fresh random bytes.
std::string fresh_run_id(std::string_view prefix, std::uint64_t started_at_ms);

} // namespace kelvanor
