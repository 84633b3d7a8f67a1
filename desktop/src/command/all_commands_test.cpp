#include "command/all_commands.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(AllCommands, EveryAreaRegistersItsNamesOnceAndASecondRowIsNamed) {
    CommandTable table;
    const Composition composition;
    auto first = register_all_commands(table, composition);
    ASSERT_TRUE(first.has_value()) << first.error();
    const auto names = table.names();
    EXPECT_TRUE(table.find("scan_machine"));
    EXPECT_TRUE(table.find("append_evidence_entry"));

    // The first area's first row is the first one refused; nothing is lost.
    auto again = register_all_commands(table, composition);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "Commande enregistrée deux fois : scan_machine");
    EXPECT_EQ(table.names(), names);
}

} // namespace
} // namespace kelvanor
