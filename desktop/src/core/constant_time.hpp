#pragma once
// Comparing a secret or a digest without leaking where the first difference
// lies: every byte pair is looked at, and only the end decides.
#include <cstddef>
#include <string_view>

namespace kelvanor {

// True when both texts hold the same bytes. The length is not hidden: the
// callers compare values of a fixed, public length.
inline bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace kelvanor
