#include "core/random_id.hpp"

#include "core/sha256.hpp"

#include <cstdint>
#include <cstdlib>
#include <openssl/rand.h>
#include <vector>

namespace kelvanor {

std::string random_id(std::string_view prefix, std::size_t random_bytes) {
    std::vector<std::uint8_t> bytes(random_bytes);
    // Ids and tokens from a failed random source would be guessable; there is
    // no sound way to carry on without one.
    if (random_bytes > 0 && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        std::abort();
    return std::string(prefix) + to_lower_hex(bytes.data(), bytes.size());
}

std::string bearer_token() {
    return random_id("", 32);
}

} // namespace kelvanor
