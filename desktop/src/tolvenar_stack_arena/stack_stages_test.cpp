/*
 * Checks the stage rule, the lane choice and the request decoding, mostly through tables of small
 * cases. A helper builds a well-formed stage from little more than a role, so a row spells out
 * just the field it is about. Stage rows go through the validator and are compared with the exact
 * error text, while decoder rows edit a fresh copy of one good request. The tests share no state,
 * so each can run alone or in any order.
 */
#include "tolvenar_stack_arena/stack_stages.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The default provider, identity and version pass their checks, so a row that gives only roles can
// fail only on the role, count, order or builder rule.
StackStageInput stage(std::string role, std::string provider = "xai_grok",
                      std::string identity = "Grok Code", std::string version = "4.2") {
    return {std::move(role), std::move(provider), std::move(identity), std::move(version)};
}

TEST(StackStages, StageRuleTable) {
    // The texts are compared whole, so a reworded message in the validator has to change here too.
    // This one covers an unknown role, an unknown provider and a repeated role alike: builder
    // twice gets this text, not the one about order.
    const std::string wrong = "Roles ou fournisseurs de la stack guides invalides.";
    const std::string order = "Les etapes de la stack ne respectent pas l'ordre de travail.";
    const std::string count = "Une stack guidee doit contenir entre 1 et 5 etapes.";
    const std::string builder = "La stack guidee doit contenir un builder.";
    const std::string identity = "Identite du worker invalide.";
    const std::string version = "Version du worker invalide.";
    struct Case {
        const char* name;
        std::vector<StackStageInput> stages;
        std::string expected; // empty: accepted
    };
    // Several rows fix which rule answers first. Six stages repeat the builder but report the
    // count. Planner then reviewer skips a role, which is allowed, so only the missing builder is
    // reported. Limits are tried on both sides: an identity holds 2 to 160 characters, a version 1
    // to 96. Trimming comes before measuring: " G " is three characters long but counts as one and
    // is refused.
    const std::vector<Case> cases = {
        {"five in order",
         {stage("planner"), stage("builder"), stage("reviewer"), stage("repairer"),
          stage("final_verifier")},
         ""},
        {"builder alone", {stage("builder", "ollama_local")}, ""},
        {"trimmed role", {stage(" builder ")}, ""},
        {"planner alone", {stage("planner")}, builder},
        {"none", {}, count},
        {"six",
         {stage("planner"), stage("builder"), stage("reviewer"), stage("repairer"),
          stage("final_verifier"), stage("builder")},
         count},
        {"builder before planner", {stage("builder"), stage("planner")}, order},
        {"builder twice", {stage("builder"), stage("builder")}, wrong},
        {"capital role", {stage("Builder")}, wrong},
        {"display word provider", {stage("builder", "Ollama local")}, wrong},
        {"identity of one", {stage("builder", "xai_grok", " G ")}, identity},
        {"identity of two", {stage("builder", "xai_grok", "Gk")}, ""},
        {"identity of 160", {stage("builder", "xai_grok", std::string(160, 'g'))}, ""},
        {"identity of 161", {stage("builder", "xai_grok", std::string(161, 'g'))}, identity},
        {"empty version", {stage("builder", "xai_grok", "Grok", "")}, version},
        {"version of 96", {stage("builder", "xai_grok", "Grok", std::string(96, '1'))}, ""},
        {"version of 97", {stage("builder", "xai_grok", "Grok", std::string(97, '1'))}, version},
        {"gap then no builder", {stage("planner"), stage("reviewer")}, builder},
        // One stage's checks all run before the next stage is looked at.
        {"identity before a later role fault",
         {stage("builder"), stage("reviewer", "xai_grok", "x"), stage("Planner")},
         identity},
    };
    for (const auto& c : cases) {
        // The error is read only when there is no value, which is why the message below picks
        // between an empty text and the error.
        const auto records = validate_stack_stages(c.stages);
        if (c.expected.empty()) {
            EXPECT_TRUE(records) << c.name << ": " << (records ? "" : records.error());
        } else {
            // An accepted row has no error to read, so the test must stop here rather than go on
            // to the comparison. The rows after it are then not run.
            ASSERT_FALSE(records) << c.name;
            EXPECT_EQ(records.error(), c.expected) << c.name;
        }
    }
}

// Spaces around the role, provider and identity must be gone from the stored records, and ordinals
// count from 1 in the order given.
TEST(StackStages, RecordsAreTrimmedAndNumbered) {
    const auto records =
        validate_stack_stages({stage(" planner", "moonshot_kimi ", " Kimi "), stage("builder")});
    ASSERT_TRUE(records);
    const json expected = json::parse(R"([
      {"ordinal":1,"role":"planner","provider":"moonshot_kimi","identity":"Kimi","version":"4.2","execution_by_kelvanor":false},
      {"ordinal":2,"role":"builder","provider":"xai_grok","identity":"Grok Code","version":"4.2","execution_by_kelvanor":false}])");
    EXPECT_EQ(*records, expected);
    // The JSON library treats equal signed and unsigned numbers as equal, so the comparison above
    // would not notice a signed ordinal. This line pins the number's kind.
    EXPECT_TRUE((*records)[0]["ordinal"].is_number_unsigned());
}

TEST(StackStages, Lanes) {
    // The records carry a provider and nothing else, since that is all the lane depends on.
    const auto lane = [](std::vector<const char*> providers) {
        json records = json::array();
        for (const char* p : providers)
            records.push_back({{"provider", p}});
        return stack_lane(records);
    };
    EXPECT_EQ(lane({"ollama_local", "ollama_local"}), "local");
    EXPECT_EQ(lane({"ollama_local", "openai_codex"}), "hybrid");
    EXPECT_EQ(lane({"openai_codex"}), "subscription");
    // A provider that is a number or is missing counts as not local and raises no error. With no
    // local record among the two, the answer is "subscription".
    EXPECT_EQ(stack_lane(json::parse(R"([{"provider":1},{}])")), "subscription");
}

TEST(StackStages, RequestDecoder) {
    const json stages = json::parse(
        R"([{"role":"builder","provider":"ollama_local","identity":"Modèle","version":"1"}])");
    // Each call builds a new object, so one row's edit cannot leak into the next. The extra
    // page_only member is in every copy, so each accepted object row also shows that unknown
    // members are ignored.
    const auto base = [&] {
        return json{{"schema", "s"},
                    {"label", "Stack"},
                    {"target_runs", 3},
                    {"stages", stages},
                    {"cost_profile", json::object()},
                    {"page_only", true}};
    };
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"object with an unknown member", [](json&) {}, true},
        {"task null", [](json& r) { r["task_id"] = nullptr; }, true},
        {"costs as two nulls",
         [](json& r) {
             // A struct may also arrive as an array of its fields in declared order. Here both
             // costs are unknown, which is still a valid profile, unlike a missing or null one.
             r["cost_profile"] = json::array({nullptr, nullptr});
         },
         true},
        {"costs integer",
         [](json& r) {
             // A whole number is accepted for a cost, though the field is a double. The reverse
             // does not hold: target_runs refuses 3.0.
             r["cost_profile"] = {{"monthly_subscription_eur", 20}};
         },
         true},
        {"costs missing", [](json& r) { r.erase("cost_profile"); }, false},
        {"costs null", [](json& r) { r["cost_profile"] = nullptr; }, false},
        {"costs text", [](json& r) { r["cost_profile"] = "x"; }, false},
        {"runs 3.0", [](json& r) { r["target_runs"] = 3.0; }, false},
        {"runs -3", [](json& r) { r["target_runs"] = -3; }, false},
        {"stages object", [](json& r) { r["stages"] = json::object(); }, false},
        {"stage as array",
         [](json& r) {
             // The four texts stand for role, provider, identity and version. The next row has
             // three and is refused, so a positional stage must be complete.
             r["stages"] = json::parse(R"([["builder","ollama_local","Modèle local","1.0"]])");
         },
         true},
        {"stage of three", [](json& r) { r["stages"] = json::parse(R"([["builder","x","y"]])"); },
         false},
        {"label number", [](json& r) { r["label"] = 1; }, false},
    };
    for (const auto& c : cases) {
        json request = base();
        c.edit(request);
        const auto decoded = CompileTolvenarStackPlanRequest::from_value(request);
        EXPECT_EQ(decoded.has_value(), c.accepted) << c.name;
    }
    // The whole request in positional form: schema, task, label, runs, stages, costs. The inner
    // array puts 1.5 in the subscription and leaves the hardware cost unknown.
    const auto positional = CompileTolvenarStackPlanRequest::from_value(
        json::array({"s", nullptr, "Stack", 5, stages, json::array({1.5, nullptr})}));
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->target_runs, 5u);
    EXPECT_EQ(positional->cost_profile.monthly_subscription_eur, 1.5);
    EXPECT_FALSE(positional->task_id);
    const auto short_form =
        CompileTolvenarStackPlanRequest::from_value(json::array({"s", nullptr}));
    ASSERT_FALSE(short_form);
    // The text gives the length received and the length wanted, so adding a field to the request
    // changes the 6 here.
    EXPECT_EQ(short_form.error(),
              "invalid length 2, expected struct CompileTolvenarStackPlanRequest with 6 elements");
    // The repeated key is caught by the strict parser, before the decoder is involved. Once parsed
    // into an object, only one of the two values could remain and the repeat would be invisible.
    const auto duplicate = parse_json_strict(
        R"({"schema":"s","schema":"t","label":"Stack","target_runs":3,"stages":[],"cost_profile":{}})");
    EXPECT_FALSE(duplicate);
}

} // namespace
} // namespace kelvanor
