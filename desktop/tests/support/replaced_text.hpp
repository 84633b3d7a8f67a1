#pragma once
// Test helper: a small change to a known text, for cases that start from a
// good document and alter one piece of it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kelvanor::test {

// `text` with its first `from` replaced by `to`; a `from` it lacks fails the
// test and leaves the text as it is.
inline std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    const std::size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        out.replace(at, from.size(), to);
    }
    return out;
}

} // namespace kelvanor::test
