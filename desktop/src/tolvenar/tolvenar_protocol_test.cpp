/*
 * Builds one protocol snapshot from the built-in benchmark text, then patches a copy at one JSON
 * pointer per row and compares the validator's answer with the exact message expected.
 */
#include "tolvenar/tolvenar_protocol.hpp"

#include "tolvenar/tolvenar_assets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor {
namespace {

TEST(TolvenarProtocolCheck, HiddenSuiteFormsAndPolicyRows) {
    const json benchmark = *check_tolvenar_benchmark_contract(kTolvenarBenchmarkText);
    const json base = build_tolvenar_protocol_snapshot(benchmark, std::string(64, 'a'), 2,
                                                       benchmark["hidden_suite"]);
    EXPECT_EQ(base["seeds"], json::array({17011, 17029}));
    ASSERT_TRUE(validate_tolvenar_protocol_snapshot(base).has_value());
    struct Case {
        const char* pointer;
        json value;
        const char* error; // nullptr: accepted
    };
    // The accepted rows pin down what the validator lets through: a zero weight, a null sixth
    // visible check and a digest in upper-case hex.
    const Case cases[] = {
        {"/hidden_suite/digest", "", "Suite cachee Tolvenar incoherente."},
        {"/hidden_suite/status", "sealed", "Suite cachee Tolvenar non scellee."},
        {"/hidden_suite/status", 1, "Statut de suite cachee Tolvenar invalide."},
        {"/score_policy/weights_percent/style", 0, nullptr},
        {"/score_policy/weights_percent/result", 50.5, "Politique de score Tolvenar non conforme."},
        {"/score_policy", nullptr, "Poids Tolvenar absents."},
        {"/permissions/publish", true, "Permissions du protocole Tolvenar trop larges."},
        {"/visible_checks/5", nullptr, nullptr},
        {"/seeds", json::array({"17011"}), "Seeds Tolvenar non deterministes."},
        {"/starter/bundle_sha256", std::string(64, 'A'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        json changed = base;
        // This lookup creates a missing object member instead of failing, so a mistyped pointer
        // would test an added member and leave the intended one as it was.
        changed[json::json_pointer(c.pointer)] = c.value;
        auto checked = validate_tolvenar_protocol_snapshot(changed);
        if (!c.error)
            EXPECT_TRUE(checked.has_value()) << checked.error();
        else
            EXPECT_EQ(checked.error(), c.error);
    }
    json four_checks = base;
    // Erasing index 4 moves the next check into its place, so doing it twice drops the original
    // indices 4 and 5 and leaves 0 to 3.
    four_checks["visible_checks"].erase(4);
    four_checks["visible_checks"].erase(4);
    EXPECT_EQ(validate_tolvenar_protocol_snapshot(four_checks).error(),
              "Checks visibles Tolvenar insuffisants.");
}

} // namespace
} // namespace kelvanor
