#pragma once
// Console output of outside programs arrives as bytes in UTF-8 or UTF-16LE.
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// 1. no bytes: nothing; 2. a zero byte and length >= 2: UTF-16LE (odd last
// byte dropped, lone surrogates become U+FFFD, a BOM is kept); 3. valid UTF-8:
// as is; 4. odd length: nothing; 5. otherwise UTF-16LE. Nothing is trimmed.
std::optional<std::string> decode_process_output(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// Invalid sequences replaced by U+FFFD, one per maximal invalid subpart.
std::string lossy_utf8(std::string_view bytes);

} // namespace kelvanor
