/*
 * Exercises catalog building on small routing documents written in place.
 */
#include "tolvenar/tolvenar_stacks.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Two ids would sort before the expected one: "codex-cli:0" is dropped because its availability is
// the text "true" and not a boolean, and "codex-cli:a..b" because is_safe_candidate_id rejects it.
TEST(TolvenarStackCatalog, BindsTheSmallestSafeAvailableIdAndNamesEachMissingRole) {
    const json routing = {
        {"candidates", json::array({
                           {{"id", "codex-cli:wsl_default"}, {"available", true}},
                           {{"id", "codex-cli:windows_native"}, {"available", true}},
                           {{"id", "codex-cli:a..b"}, {"available", true}},
                           {{"id", "codex-cli:0"}, {"available", "true"}},
                       })}};
    const json entry = tolvenar_stack_catalog("codex-solo", routing, "d", std::nullopt);
    EXPECT_EQ(entry["bindings"][0]["candidate"]["candidate_id"], "codex-cli:windows_native");
    EXPECT_EQ(entry["bindings"][0]["candidate"]["quota_verified"], false);
    // Empty routing leaves all three roles unbound, and the blockers follow the row's order.
    const json none = tolvenar_stack_catalog("hermes-codex-claude", json::object(), "d", {});
    EXPECT_EQ(none["blockers"],
              json::array({"missing_planner", "missing_worker", "missing_independent_verifier"}));
}

} // namespace
} // namespace kelvanor
