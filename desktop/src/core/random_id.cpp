#include "core/random_id.hpp"

#include "core/sha256.hpp"

#include <cstdint>
#include <cstdlib>
#include <openssl/rand.h>
#include <vector>

namespace kelvanor {

void fill_random(std::span<std::uint8_t> out) {
    // Keys, ids and tokens from a failed random source would be guessable;
    // there is no sound way to carry on without one.
    if (!out.empty() && RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        std::abort();
}

std::string random_id(std::string_view prefix, std::size_t random_bytes) {
    std::vector<std::uint8_t> bytes(random_bytes);
    fill_random(bytes);
    return std::string(prefix) + to_lower_hex(bytes.data(), bytes.size());
}

std::string bearer_token() {
    return random_id("", 32);
}

} // namespace kelvanor
