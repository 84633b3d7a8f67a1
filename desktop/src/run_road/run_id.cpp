/*
 * Derives run ids from a JSON seed. A fresh id draws 16 random bytes, adds their digest and the
 * start time to the names, then goes through make_run_id, so equal seeds give equal ids.
 */
#include "run_road/run_id.hpp"

#include "core/canonical_json.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"

#include <array>

namespace kelvanor {

std::string make_run_id(std::string_view prefix, const json& seed) {
    // Keeps 96 bits of the digest: "tvp-" gives an id of 28 characters.
    return std::string(prefix) + canonical_document_digest(seed).substr(0, 24);
}

std::string random_bytes_digest(std::span<const std::uint8_t> bytes) {
    return sha256_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string nonce_run_id(std::string_view prefix, std::span<const std::uint8_t> nonce,
                         std::uint64_t started_at_ms, const json& names) {
    // A copy, so the caller's names stay unchanged; the two keys set below replace any of the same
    // name.
    json seed = names;
    seed["nonce_sha256"] = random_bytes_digest(nonce);
    seed["started_at_ms"] = started_at_ms;
    return make_run_id(prefix, seed);
}

std::string fresh_run_id(std::string_view prefix, std::uint64_t started_at_ms) {
    std::array<std::uint8_t, 16> nonce{};
    fill_random(nonce);
    return nonce_run_id(prefix, nonce, started_at_ms);
}

} // namespace kelvanor
