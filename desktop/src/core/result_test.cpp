/*
 * Checks that TRY_SAYING unwraps a successful step and otherwise leaves the calling function with
 * the context text put in front of the reason, for a Result and for an IoResult, whose error code
 * supplies its message.
 */
#include "core/result.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kelvanor {
namespace {

constexpr std::string_view kContext = "Historique illisible: ";

Result<int> said(Result<int> step) {
    const int value = TRY_SAYING(kContext, std::move(step));
    return value + 1;
}

// The context is a literal here and a string_view constant in `said`, so both argument forms stay
// compiled.
Result<int> said_io(IoResult<int> step) {
    const int value = TRY_SAYING("Historique illisible: ", std::move(step));
    return value + 1;
}

TEST(TrySaying, YieldsTheValueOrReturnsTheContextAndTheReason) {
    EXPECT_EQ(said(41), Result<int>(42));
    EXPECT_EQ(said(fail("fichier tronque")),
              Result<int>(fail("Historique illisible: fichier tronque")));
    EXPECT_EQ(said_io(41), Result<int>(42));
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    EXPECT_EQ(said_io(fail_io(denied)),
              Result<int>(fail("Historique illisible: " + denied.message())));
}

} // namespace
} // namespace kelvanor
