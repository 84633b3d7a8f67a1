#include "core/random_id.hpp"

#include "core/sha256.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kelvanor {

void fill_random(std::span<std::uint8_t> out) {
    // The kernel's generator through the C library (getrandom(2) underneath),
    // not OpenSSL's: the page's token is made before the first screen, and
    // OpenSSL's random generator would load its configuration and providers
    // there for no other use. The C library ends the process itself if the
    // kernel's source fails, since keys, ids and tokens from a failed source
    // would be guessable.
    if (!out.empty())
        arc4random_buf(out.data(), out.size());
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
