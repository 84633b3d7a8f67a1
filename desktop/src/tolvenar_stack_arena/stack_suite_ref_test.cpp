#include "tolvenar_stack_arena/stack_suite_ref.hpp"

#include "tolvenar_stack_arena/stack_attempt_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The plan's reference is read from the plan the compiler really writes,
// against the receipt it was compiled with: the two agree on every field.
TEST(StackSuiteRef, TheCompiledPlanNamesTheSuiteOfItsReceipt) {
    const json receipt = test::sealed_suite_receipt();
    const PlanSuiteRef sealed = read_plan_suite_ref(test::compiled_stack_plan(receipt));
    EXPECT_EQ(sealed.status, "locally_sealed");
    const StackSuiteRef from_receipt = read_receipt_suite_ref(receipt);
    EXPECT_EQ(sealed.suite, from_receipt);
    ASSERT_TRUE(from_receipt.suite_id && from_receipt.receipt_digest);
    EXPECT_TRUE(from_receipt.suite_id->starts_with("hs-"));
    EXPECT_EQ(from_receipt.hidden_seeds_total, 5u);

    const PlanSuiteRef unsealed = read_plan_suite_ref(test::compiled_stack_plan(std::nullopt));
    EXPECT_EQ(unsealed.status, "not_sealed");
    EXPECT_FALSE(unsealed.suite.suite_id);
    EXPECT_EQ(unsealed.suite.hidden_seeds_total, 0u);
}

// A member of another kind than its own reads as nothing, so it never
// matches a real value: a count written as text, a negative count, a digest
// written as a number.
TEST(StackSuiteRef, AValueOfAnotherKindReadsAsNothing) {
    const json plan = test::compiled_stack_plan(test::sealed_suite_receipt());
    const struct {
        const char* member;
        json value;
    } cases[] = {{"hidden_seeds_total", "5"},
                 {"private_checks_total", -1},
                 {"private_checks_total", 5.0},
                 {"suite_digest", 7}};
    for (const auto& c : cases) {
        json changed = plan;
        changed["hidden_suite_ref"][c.member] = c.value;
        const StackSuiteRef read = read_plan_suite_ref(changed).suite;
        EXPECT_NE(read, read_plan_suite_ref(plan).suite) << c.member;
        json removed = plan;
        removed["hidden_suite_ref"].erase(c.member);
        EXPECT_EQ(read, read_plan_suite_ref(removed).suite) << c.member;
    }
}

} // namespace
} // namespace kelvanor
