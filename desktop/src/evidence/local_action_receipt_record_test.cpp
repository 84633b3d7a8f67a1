// A local action receipt read by the ledger's reader, on receipts as the
// lane builds and seals them: a value of another type is not the value the
// check asks for, while the members the claims copy are kept as they stand.
#include "evidence/local_action_receipt_record.hpp"

#include "evidence/local_action_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(LocalActionReceiptRecord, TheLanesReceiptsReadWhereTheyAreWritten) {
    const json executed = test::execution_receipt();
    const LocalActionReceiptRecord run = read_local_action_receipt(executed);
    EXPECT_EQ(run.schema, "kelvanor.local_action_receipt.v0");
    EXPECT_EQ(run.action, "benchmark_model");
    EXPECT_EQ(run.state, "completed");
    EXPECT_EQ(run.started, true);
    EXPECT_EQ(run.decision, "explicitly_approved_in_native_ui");
    EXPECT_EQ(run.consumed_at_ms, 1'785'000'000'500ULL);
    EXPECT_TRUE(run.consumed_at_present);
    EXPECT_EQ(run.elapsed_ms, 1234);
    EXPECT_EQ(run.success, true);
    EXPECT_EQ(run.target, executed["target"]);
    EXPECT_EQ(run.flags.size(), 8u);
    EXPECT_TRUE(json_flags_hold(run.flags));
    EXPECT_EQ(run.declared_digest, executed["integrity"]["digest"]);

    const LocalActionReceiptRecord rejected = read_local_action_receipt(test::rejection_receipt());
    EXPECT_EQ(rejected.started, false);
    EXPECT_FALSE(rejected.consumed_at_ms);
    EXPECT_FALSE(rejected.consumed_at_present);
    // Absent, the elapsed time and the success read as the claims give them.
    EXPECT_EQ(rejected.elapsed_ms, 0);
    EXPECT_EQ(rejected.success, false);
}

TEST(LocalActionReceiptRecord, AValueOfAnotherTypeIsNotTheValue) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::function<bool(const LocalActionReceiptRecord&)> holds;
    };
    const std::vector<Case> cases = {
        {"started as a string", [](json& r) { r["execution"]["started"] = "true"; },
         [](const auto& r) { return !r.started; }},
        {"consumed as a float", [](json& r) { r["capability"]["consumed_at_ms"] = 1.7e12; },
         [](const auto& r) { return !r.consumed_at_ms && r.consumed_at_present; }},
        {"consumed as null", [](json& r) { r["capability"]["consumed_at_ms"] = nullptr; },
         [](const auto& r) { return !r.consumed_at_ms && !r.consumed_at_present; }},
        {"plan digest as a number", [](json& r) { r["plan_sha256"] = 64; },
         [](const auto& r) { return !r.plan_sha256; }},
        {"secret flag as 0", [](json& r) { r["capability"]["secret_exposed"] = 0; },
         [](const auto& r) { return !json_flags_hold(r.flags); }},
        {"privacy flag absent", [](json& r) { r["privacy"].erase("credentials_stored"); },
         [](const auto& r) { return !json_flags_hold(r.flags); }},
        // Copied as the receipt holds it, of any type.
        {"elapsed as a text", [](json& r) { r["execution"]["elapsed_ms"] = "1234"; },
         [](const auto& r) { return r.elapsed_ms == "1234"; }},
    };
    for (const auto& c : cases) {
        json receipt = test::execution_receipt();
        c.change(receipt);
        EXPECT_TRUE(c.holds(read_local_action_receipt(receipt))) << c.name;
    }
}

} // namespace
} // namespace kelvanor
