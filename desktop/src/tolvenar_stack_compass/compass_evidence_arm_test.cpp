/*
 * Checks that a compiled compass can enter the evidence ledger and that the ledger's stored
 * compass still matches the compiler. Both tests start from the same scoreboard and a fixed clock,
 * so the compiled document can be compared exactly with a file.
 */
#include "tolvenar_stack_compass/compass_evidence_arm.hpp"

#include "evidence/evidence_append.hpp"
#include "evidence/evidence_documents.hpp"
#include "support/fixture_path.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar_stack_arena/stack_scoreboard_fixture.hpp"
#include "tolvenar_stack_compass/stack_compass.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvanor {
namespace {

// The compass of the ledger's owner scoreboard, compiled at a fixed time.
Result<json> owner_compass() {
    // A scoreboard that cannot be made ends this function with its error, which the tests then
    // print.
    const json scoreboard = TRY(test::owner_scoreboard());
    return compile_tolvenar_stack_compass({std::string(kStackCompassRequestSchema), scoreboard},
                                          [] { return std::uint64_t{1700010000000}; });
}

TEST(StackCompassArm, ACompiledCompassIsAppendedThroughTheInstalledArm) {
    EvidenceClaimsArms arms;
    install_tolvenar_stack_compass_evidence_claims(arms);
    const auto compass = owner_compass();
    ASSERT_TRUE(compass.has_value()) << compass.error();

    json ledger = *new_evidence_ledger(1'785'000'000'000);
    // Goes through text, so the arm receives what a parser makes of the compass.
    const json sent = json::parse(compass->dump());
    const auto outcome = append_evidence_core(ledger, "tolvenar_stack_compass_compiled", sent,
                                              1'785'000'000'001, arms);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->appended);
    json edited = sent;
    // One flag is flipped and nothing else in the document, so the refusal shows that the append
    // runs the compass validator.
    edited["/anti_fomo/subscription_purchase_recommended"_json_pointer] = true;
    const auto refused = append_evidence_core(outcome->ledger, "tolvenar_stack_compass_compiled",
                                              edited, 1'785'000'000'002, arms);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Boussole Tolvenar trompeuse.");
}

// The ledger's fixture is that compass exactly, so it passes the real
// validator and changes with the code that makes it.
// KELVANOR_UPDATE_FIXTURES=1 writes it again after a deliberate change.
TEST(StackCompassArm, TheLedgersOwnerFixtureIsACompiledCompass) {
    const auto path = test::fixture_path("evidence/owners", "stack_compass.json");
    const auto compass = owner_compass();
    ASSERT_TRUE(compass.has_value()) << compass.error();
    // The file is written before it is read, so an updating run also validates what it wrote. Any
    // value that starts with 1 turns this on.
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1')
        test::write_text_file(path, compass->dump(2) + "\n");
    const json fixture = json::parse(test::read_text_file(path));
    const auto checked = validate_tolvenar_stack_compass(fixture);
    EXPECT_TRUE(checked.has_value()) << checked.error();
    // Validity alone is not enough: an older compass could still pass the validator, and only
    // equality exposes it.
    EXPECT_EQ(fixture, *compass);
}

} // namespace
} // namespace kelvanor
