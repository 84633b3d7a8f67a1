/*
 * Checks the plan reader against plans that the lane really wrote, so writer and reader cannot
 * drift apart unnoticed. One test reads the install, benchmark and export plans as stored; the
 * other damages one member at a time and expects it to read as absent.
 */
#include "lane/local_action_plan.hpp"

#include "lane/lane_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The plan the lane itself wrote when its client prepared the action.
json stored_plan(ActionLaneState& state, const test::PreparedRequest& prepared) {
    // The editing helper is used here as a reader: its callback copies the plan out and leaves the
    // request as it was.
    json plan;
    test::change_request(state, prepared.id,
                         [&plan](LocalActionRequest& request, auto&) { plan = request.plan; });
    return plan;
}

class LocalActionPlan : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(state.install(test::lane_session()).has_value()); }
    ActionLaneState state{[] { return test::kLaneStart; }};
};

TEST_F(LocalActionPlan, ReadsThePlansTheLaneWrites) {
    // Kept in a named variable because the record's target points into it. The address comparison
    // below proves that the target is not a copy.
    const json install = stored_plan(state, test::prepare_install(state));
    const LocalActionPlanRecord read = read_local_action_plan(install);
    ASSERT_NE(read.target, nullptr);
    EXPECT_EQ(read.target, &install.at("target"));
    EXPECT_EQ(read.model, "mistral:7b");
    EXPECT_EQ(read.runtime, "native");
    EXPECT_EQ(read.timeout_seconds, 1800u);
    EXPECT_EQ(read.required_free_gb, 10.5);

    // The plan is a temporary that ends with this statement. The texts and numbers were copied and
    // stay valid, but `target` must not be followed.
    const LocalActionPlanRecord benchmark =
        read_local_action_plan(stored_plan(state, test::prepare_benchmark(state)));
    EXPECT_EQ(benchmark.model, "Qwen3:8b");
    EXPECT_EQ(benchmark.timeout_seconds, 60u);
    EXPECT_EQ(benchmark.required_free_gb, std::nullopt);

    const LocalActionPlanRecord report =
        read_local_action_plan(stored_plan(state, test::prepare_export(state)));
    EXPECT_EQ(report.filename, "rapport.md");
    EXPECT_EQ(report.destination, "downloads");
    EXPECT_EQ(report.content_sha256, sha256_hex(test::kLaneReport));
    EXPECT_EQ(report.model, std::nullopt);
}

// The execution runs what the record says: a time limit or a size that only
// looks like a number, or a target that is no object, must read as absent so
// the action's default or its refusal applies.
TEST_F(LocalActionPlan, TwinsOfTheWrittenMembersReadAsAbsent) {
    const json written = stored_plan(state, test::prepare_install(state));
    using Present = bool (*)(const LocalActionPlanRecord&);
    const Present timeout = [](const LocalActionPlanRecord& r) {
        return r.timeout_seconds.has_value();
    };
    const Present free = [](const LocalActionPlanRecord& r) {
        return r.required_free_gb.has_value();
    };
    const Present model = [](const LocalActionPlanRecord& r) { return r.model.has_value(); };
    const Present runtime = [](const LocalActionPlanRecord& r) { return r.runtime.has_value(); };
    // Looks at the texts too, since a target that is no object must leave nothing behind from its
    // members.
    const Present target = [](const LocalActionPlanRecord& r) {
        return r.target != nullptr || r.model || r.runtime;
    };
    struct Case {
        const char* pointer;
        json twin;
        Present present;
    };
    // 1800.0 equals 1800 as a number but is stored as a floating-point value, so it is no whole
    // count.
    const Case cases[] = {
        {"/limits/timeout_seconds", 1800.0, timeout},
        {"/limits/timeout_seconds", -1, timeout},
        {"/limits/timeout_seconds", "1800", timeout},
        {"/preflight/required_free_gb", "10.5", free},
        {"/target/model", json::array({"mistral:7b"}), model},
        {"/target/runtime", nullptr, runtime},
        {"/target", json::array({"mistral:7b", "native"}), target},
    };
    // Each pass damages a fresh copy, so the rows do not affect one another. The check on the
    // untouched plan comes first: without it, a member that was never there would pass as
    // correctly refused.
    for (const Case& c : cases) {
        json plan = written;
        plan[json::json_pointer(c.pointer)] = c.twin;
        EXPECT_TRUE(c.present(read_local_action_plan(written))) << c.pointer;
        EXPECT_FALSE(c.present(read_local_action_plan(plan))) << c.pointer << " " << c.twin;
    }
}

} // namespace
} // namespace kelvanor
