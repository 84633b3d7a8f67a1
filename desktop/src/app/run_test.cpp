#include "app/run.hpp"

#include "command/command_table.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// A name registered twice stops start-up before any window, loudly: the exit
// code of a shell that cannot start and the text on standard error.
TEST(StartUp, DuplicateCommandNameStopsWithItsName) {
    char program[] = "kelvanor";
    char* argv[] = {program, nullptr};
    const auto duplicate = [](CommandTable& table) {
        return table.add({"scan_machine", CommandKind::synchronous, {}});
    };
    ::testing::internal::CaptureStderr();
    const int code = run_with(1, argv, {.commands = duplicate, .on_refused_navigation = {}});
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101);
    EXPECT_EQ(written, "Commande enregistrée deux fois : scan_machine\n");
}

} // namespace
} // namespace kelvanor
