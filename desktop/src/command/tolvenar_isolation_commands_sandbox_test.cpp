// The isolation probe from the page's command to the ledger, with the real
// bubblewrap of this machine.
#include "command/ledger_append_road_test.hpp"
#include "command/tolvenar_commands.hpp"

#include "support/page_round_trip.hpp"
#include "support/required_tools.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/isolation_probe_result.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The probe's answer goes through four stages here: the command's text, the page's round trip, the
// backend check and the ledger append. Each stage reads what the one before produced, so the
// ASSERT lines end the test before a failed result is dereferenced.
TEST(TolvenarIsolationCommand, ThePagesCopyValidatesAndIsAppended) {
    test::LedgerAppendRoad road("tolvenar_isolation_probed");
    ASSERT_TRUE(register_tolvenar_commands(road.table));

    const auto answer = test::dispatch_and_wait(
        road.table, road.context, "probe_tolvenar_isolation",
        {{"request",
          {{"schema", "kelvanor.tolvenar_isolation_probe_request.v1"}, {"prefer_wsl", true}}}});
    ASSERT_TRUE(answer) << answer.error();
    // The raw text is compared, so this also pins `schema` as the first member, which a lookup
    // after parsing would not show.
    EXPECT_TRUE(answer->starts_with(R"({"schema":"kelvanor.tolvenar_isolation_probe_result.v1",)"));
    const auto page_copy = test::through_the_page(json::parse(*answer));
    // The condition is false for one error text alone, the absence of node. Any other failure of
    // the round trip goes on to the assertion below.
    KELVANOR_SKIP_WITHOUT(page_copy || page_copy.error() != "node is not available", "node");
    ASSERT_TRUE(page_copy) << page_copy.error();
    EXPECT_EQ(require_linux_bwrap_native_backend(*page_copy).value_or(""), "linux-bwrap-native");

    const auto entry = road.append(*page_copy);
    ASSERT_TRUE(entry) << entry.error();
    json forged = *page_copy;
    // One flag differs from the copy the ledger has just accepted, so the refusal comes from the
    // claim that a worker was started.
    forged["security"]["worker_started"] = true;
    EXPECT_EQ(road.append(forged).error(), "Résultat du préflight d'isolation trompeur.");
}

TEST(TolvenarIsolationCommand, ABadRequestIsTheCommandLayersRefusal) {
    test::TempAppDir temp;
    CommandTable table;
    ASSERT_TRUE(register_tolvenar_commands(table));
    const auto context = std::make_shared<CommandContext>(
        CommandContext{AppHandle{temp.app_data(), nullptr, nullptr}});
    const auto refused = test::dispatch_and_wait(table, context, "probe_tolvenar_isolation",
                                                 {{"request", {{"schema", "x"}}}});
    EXPECT_EQ(refused.error(), "Contrat du préflight d'isolation Tolvenar invalide.");
    // A bare string cannot be decoded, and the error names the request type. The object above
    // decodes and is refused later by the contract check, with that check's own text.
    const auto undecodable =
        test::dispatch_and_wait(table, context, "probe_tolvenar_isolation", {{"request", "x"}});
    ASSERT_FALSE(undecodable);
    EXPECT_NE(undecodable.error().find("ProbeTolvenarIsolationRequest"), std::string::npos)
        << undecodable.error();
}

} // namespace
} // namespace kelvanor
