/*
 * Fixes the refusal texts, the order of the rules and the normalized output of the import request.
 * The table tests start each case from a fresh accepted value, apply a small change and compare
 * the outcome. Observation cases pass through decoding and then validation, decoding cases stop
 * after from_value, and consent cases call their validator directly. A new case therefore belongs
 * in the table of the step that should refuse it.
 */
#include "tolvenar_stack_arena/stack_run_request.hpp"

#include "core/json_decode.hpp"
#include "tolvenar_stack_arena/stack_attempt_fixture.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The accepted starting point: 60000 ms elapsed, counters under their caps and a cost that names
// nothing but its unit. An empty plan is enough because neither decoding nor the observation
// checks look inside it.
json request_value() {
    return json{{"schema", kStackRunRequestSchema},
                {"stack_plan", json::object()},
                {"timing", {{"started_at_ms", 1000000}, {"ended_at_ms", 1060000}}},
                {"autonomy",
                 {{"semantic_interventions", 1}, {"manual_edits", 0}, {"permission_clicks", 3}}},
                {"cost_observation", {{"quota_unit", "credits"}}},
                {"consent", test::import_consent()}};
}

// A decoding error comes back through the same Result as a refused rule. A case that breaks the
// shape by mistake then fails on its text instead of passing for the wrong reason.
Result<json> observe(const std::function<void(json&)>& change) {
    json value = request_value();
    change(value);
    const auto request = TRY(EvaluateTolvenarStackArtifactRequest::from_value(value));
    return validate_run_observations(request);
}

// The end is derived from the start held in the request, so the span is exact: 999 gives 1000999
// against a start of 1000000.
void set_elapsed(json& v, std::uint64_t ms) {
    v["timing"]["ended_at_ms"] = v["timing"]["started_at_ms"].get<std::uint64_t>() + ms;
}

TEST(StackRunObservations, EachRuleInItsOrderWithItsText) {
    const std::string clock = "Chronometre Tolvenar invalide.";
    const std::string counters = "Compteurs d'autonomie invalides.";
    const std::string quota = "Observation de quota incoherente.";
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string error; // empty: accepted
    };
    // Limits are tried on both sides where the exact edge matters: 1000 ms passes and 999 fails,
    // 28800000 passes and 28800001 fails. Apart from the case that tests precedence, a refused
    // case should break one rule only, or an earlier text could hide the one meant.
    const std::vector<Case> cases = {
        {"one second", [](json& v) { set_elapsed(v, 1000); }, ""},
        {"eight hours", [](json& v) { set_elapsed(v, 28800000); }, ""},
        {"999 ms", [](json& v) { set_elapsed(v, 999); }, clock},
        {"eight hours and 1 ms", [](json& v) { set_elapsed(v, 28800001); }, clock},
        {"equal times", [](json& v) { set_elapsed(v, 0); }, clock},
        {"ended before started", [](json& v) { v["timing"]["ended_at_ms"] = 5; }, clock},
        {"counters at their caps",
         [](json& v) {
             // A list of plain numbers becomes a JSON array, so this case also uses the positional
             // form: interventions, edits, clicks.
             v["autonomy"] = {100, 100, 1000};
         },
         ""},
        {"101 interventions", [](json& v) { v["autonomy"]["semantic_interventions"] = 101; },
         counters},
        {"101 edits", [](json& v) { v["autonomy"]["manual_edits"] = 101; }, counters},
        {"1001 clicks", [](json& v) { v["autonomy"]["permission_clicks"] = 1001; }, counters},
        {"clock before counters",
         [](json& v) {
             // Two faults at once; the clock text must win because the stopwatch is checked before
             // the counters.
             set_elapsed(v, 0);
             v["autonomy"]["manual_edits"] = 101;
         },
         clock},
        {"unit in capitals", [](json& v) { v["cost_observation"]["quota_unit"] = "Unknown"; },
         "Unite de quota invalide."},
        {"lone quota", [](json& v) { v["cost_observation"]["quota_before"] = 50; }, quota},
        {"unknown unit with quotas",
         [](json& v) {
             // Zero readings are still readings. They are in range, paired and not rising, which
             // leaves the unit as the only cause of refusal.
             v["cost_observation"] = {
                 {"quota_unit", "unknown"}, {"quota_before", 0}, {"quota_after", 0}};
         },
         quota},
        {"negative quota",
         [](json& v) {
             // Going from -1 to -2 is a pair that falls, so only the sign can be at fault.
             v["cost_observation"]["quota_before"] = -1;
             v["cost_observation"]["quota_after"] = -2;
         },
         quota},
        {"quota going up",
         [](json& v) {
             // Both values are in range and paired; the rise from 5 to 6 is the fault.
             v["cost_observation"]["quota_before"] = 5;
             v["cost_observation"]["quota_after"] = 6;
         },
         quota},
        {"overage at its cap", [](json& v) { v["cost_observation"]["api_overage_eur"] = 10000; },
         ""},
        {"overage past its cap",
         [](json& v) { v["cost_observation"]["api_overage_eur"] = 10000.0001; },
         "Depassement API invalide."},
        {"energy too high", [](json& v) { v["cost_observation"]["local_energy_wh"] = 1000000.5; },
         "Energie locale invalide."},
        {"energy without tariff", [](json& v) { v["cost_observation"]["local_energy_wh"] = 120; },
         "Energie et tarif electrique doivent etre fournis ensemble."},
        {"tariff 12 alone", [](json& v) { v["cost_observation"]["electricity_eur_per_kwh"] = 12; },
         "Tarif electrique invalide."},
        {"null is not given", [](json& v) { v["cost_observation"]["quota_before"] = nullptr; }, ""},
    };
    for (const auto& c : cases) {
        const auto result = observe(c.change);
        if (c.error.empty())
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
        else
            EXPECT_EQ(test::error_of(result), c.error) << c.name;
    }
}

TEST(StackRunObservations, NormalizesTheCostToFourDecimals) {
    const auto normalized = observe([](json& v) {
        // The members in declaration order, with integers where doubles are expected. Equal
        // readings give a delta of 0, and 0.00005 is half of the last kept decimal, so it rounds
        // up to 0.0001. Energy comes with a tariff because one without the other is refused.
        v["cost_observation"] = json::array({"credits", 10, 10, 1.23456, 120, 0.00005});
    });
    ASSERT_TRUE(normalized.has_value()) << normalized.error();
    EXPECT_EQ(*normalized, json::parse(R"({"quota_unit": "credits", "quota_before": 10.0,
        "quota_after": 10.0, "quota_delta": 0.0, "api_overage_eur": 1.2346,
        "local_energy_wh": 120.0, "electricity_eur_per_kwh": 0.0001})"));
    // JSON equality takes the integer 10 for 10.0, so the comparison above cannot prove the number
    // type. This loop does, leaving out the unit, the one string.
    for (const auto& item : normalized->items()) {
        if (!item.value().is_string()) {
            EXPECT_TRUE(item.value().is_number_float()) << item.key();
        }
    }
    // Scaled, this is 0.4, which rounds down to zero.
    EXPECT_EQ(round_to_4_decimals(0.00004), 0.0);
    // The unchanged request gives no quota and no overage; both must appear as null, not as 0.
    const auto none = observe([](json&) {});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ((*none)["quota_delta"], nullptr);
    EXPECT_EQ((*none)["api_overage_eur"], nullptr);
}

TEST(StackRunRequestDecoding, CountsAreWholeNumbersAndArraysHaveTheirLength) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string error;
    };
    // Counts go by JSON number type and then by range: 3.0 is whole but stored as a float, hence
    // "invalid type", while -1 is an integer that no unsigned field can hold, hence "invalid
    // value".
    const std::vector<Case> cases = {
        {"fractional time", [](json& v) { v["timing"]["started_at_ms"] = 1000.5; }, "invalid type"},
        {"integral float counter", [](json& v) { v["autonomy"]["manual_edits"] = 3.0; },
         "invalid type"},
        {"negative counter", [](json& v) { v["autonomy"]["permission_clicks"] = -1; },
         "invalid value"},
        {"timing too short", [](json& v) { v["timing"] = json::array({1}); },
         "expected struct TimingObservation with 2 elements"},
        {"cost not a record", [](json& v) { v["cost_observation"] = "free"; },
         "expected struct CostObservation"},
        {"consent missing", [](json& v) { v.erase("consent"); }, "missing field `consent`"},
    };
    for (const auto& c : cases) {
        json value = request_value();
        c.change(value);
        const auto decoded = EvaluateTolvenarStackArtifactRequest::from_value(value);
        ASSERT_FALSE(decoded.has_value()) << c.name;
        // The expected text is searched for as a fragment, so wording around it may vary without
        // failing the test.
        EXPECT_NE(decoded.error().find(c.error), std::string::npos)
            << c.name << ": " << decoded.error();
    }
    // Object and array forms may be mixed: the outer record and autonomy are arrays here, while
    // timing and cost stay objects. The third count, 3, must land in permission_clicks.
    const json v = request_value();
    const json positional =
        json::array({v["schema"], v["stack_plan"], v["timing"], json::array({1, 2, 3}),
                     v["cost_observation"], v["consent"]});
    const auto decoded = EvaluateTolvenarStackArtifactRequest::from_value(positional);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->autonomy.permission_clicks, 3u);
    // One element instead of six; the error has to name the record that was being read.
    EXPECT_NE(EvaluateTolvenarStackArtifactRequest::from_value(json::array({1}))
                  .error()
                  .find("struct EvaluateTolvenarStackArtifactRequest"),
              std::string::npos);
}

TEST(StackImportConsent, EveryMemberWithItsExactTypeAndValue) {
    const std::string refused = "Consentement du ring guide absent ou trop large.";
    EXPECT_TRUE(validate_artifact_import_consent(test::import_consent()).has_value());
    // A member outside the required table does not spoil an otherwise complete consent.
    json dated = test::import_consent();
    dated["date"] = "2026-12-18";
    EXPECT_TRUE(validate_artifact_import_consent(dated).has_value());
    // Each fault alone must refuse: a missing false, text for true, 1 for true, 0 for false, true
    // where false is demanded, another scope, and a value that is no object.
    const std::vector<std::function<void(json&)>> faults = {
        [](json& c) { c.erase("subscription_automation_allowed"); },
        [](json& c) { c["confirmed"] = "true"; },
        [](json& c) { c["artifact_copy_allowed"] = 1; },
        [](json& c) { c["network_access_allowed"] = 0; },
        [](json& c) { c["publish_allowed"] = true; },
        [](json& c) { c["scope"] = "guided_stack_artifact_import_v2"; },
        [](json& c) { c = json::array(); },
    };
    // These cases carry no names, so the index is printed to identify a failing one.
    for (std::size_t i = 0; i < faults.size(); ++i) {
        json consent = test::import_consent();
        faults[i](consent);
        EXPECT_EQ(test::error_of(validate_artifact_import_consent(consent)), refused) << i;
    }
}

} // namespace
} // namespace kelvanor
