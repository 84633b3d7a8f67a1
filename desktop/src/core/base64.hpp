#pragma once
// The one Base64 codec (RFC 4648). Decoding is strict: only the text the
// encoder itself would write is accepted, so no whitespace, no missing or
// extra padding and no set bits in the unused low bits of the last digit.
// A signature or key therefore has exactly one accepted spelling.
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

enum class Base64Alphabet {
    standard, // "+/" with "=" padding
    url,      // "-_" without padding
};

std::string base64_encode(std::string_view bytes,
                          Base64Alphabet alphabet = Base64Alphabet::standard);

// The decoded bytes, or nothing when `text` is not canonical Base64 of the
// alphabet; each caller words its own refusal.
std::optional<std::string> base64_decode(std::string_view text,
                                         Base64Alphabet alphabet = Base64Alphabet::standard);

} // namespace kelvanor
