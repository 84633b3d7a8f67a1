/*
 * Runs the compass end to end on scoreboards compiled from built attempts, then on altered
 * requests and documents. The suite compiles three scoreboards once: one with three eligible
 * arrangements, one with a single eligible arrangement and one for another task. Tests copy a
 * board before editing it, since all of them share it. Refusals are compared by their full error
 * text, which shows which check stopped the document and so pins the order of the checks.
 */
#include "tolvenar_stack_compass/stack_compass.hpp"

#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_scoreboard_fixture.hpp"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// A fixed clock keeps compiled documents and their digests the same on every run.
constexpr std::uint64_t kCompiledAt = 1700010000000;

// Sends a valid request schema, so a failure comes from the scoreboard or from the compass itself.
Result<json> compile(const json& scoreboard) {
    return compile_tolvenar_stack_compass({std::string(kStackCompassRequestSchema), scoreboard},
                                          [] { return kCompiledAt; });
}

// Reads the arrangements in lens order, so the comparisons also check the order of ties.
json lens_digests(const json& compass, const char* lens) {
    json out = json::array();
    for (const auto& lane : compass.at("lenses").at(lens).at("arrangements"))
        out.push_back(lane.at("plan_digest"));
    return out;
}

// Scoreboards compiled from sealed attempts: Alpha and Beta identical at
// 20 EUR, Delta cheaper, slower and with one conclusive failure, Epsilon
// short of five runs.
class StackCompass : public ::testing::Test {
  protected:
    // Built once for the suite because each board needs many sealed attempts. The tests only read
    // through these pointers or work on copies.
    static void SetUpTestSuite() {
        test::StackAttemptBuilder make;
        const auto& stages = test::kSubscriptionStages;
        const json alpha = make.plan("Alpha", stages, 20.0);
        const json beta = make.plan("Beta", stages, 20.0);
        const json delta = make.plan("Delta", stages, 10.0);
        const json epsilon = make.plan("Epsilon", stages, 5.0);
        digests_ = new json{{"Alpha", alpha.at("/integrity/digest"_json_pointer)},
                            {"Beta", beta.at("/integrity/digest"_json_pointer)},
                            {"Delta", delta.at("/integrity/digest"_json_pointer)}};
        std::vector<json> ready = make.runs(alpha, 5);
        // Delta gets five runs with an extra 60000 argument that makes it slower, plus one receipt
        // that lowers its success rate below 100 without making it ineligible. Epsilon gets three
        // runs, too few for the gates.
        for (auto part : {make.runs(beta, 5), make.runs(delta, 5, 60000),
                          std::vector<json>{make.receipt(delta)}, make.runs(epsilon, 3)})
            ready = test::joined(ready, part);
        ready_ = new json(compile_board(ready));
        // Epsilon is excluded here as well, which leaves Alpha as the one eligible row.
        single_ = new json(compile_board(test::joined(make.runs(alpha, 5), make.runs(epsilon, 3))));
        // Five runs would be enough evidence, so a refusal of this board can only concern its
        // task.
        repair_ = new json(compile_board(
            make.runs(make.plan("Repair", stages, 20.0, "vodavo-dizu-repair-v1"), 5)));
    }
    // Compiles attempts into a board at a fixed time, so the board's digest is stable too.
    static json compile_board(const std::vector<json>& attempts) {
        return compile_stack_scoreboard_core(attempts, [] { return test::kScoreboardCompiledAtMs; })
            .value();
    }
    static void TearDownTestSuite() {
        delete digests_;
        delete ready_;
        delete single_;
        delete repair_;
    }
    // Looks labels up with `at`, so a label without a stored digest throws. Epsilon has none,
    // because no lens should list it.
    static json digests(std::initializer_list<const char*> labels) {
        json out = json::array();
        for (const char* label : labels)
            out.push_back(digests_->at(label));
        return out;
    }
    static inline json* digests_ = nullptr;
    static inline json* ready_ = nullptr;
    static inline json* single_ = nullptr;
    static inline json* repair_ = nullptr;
};

TEST_F(StackCompass, ReadyCompassKeepsEveryTie) {
    const auto compass = compile(*ready_);
    // Stops the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(compass.has_value()) << compass.error();
    EXPECT_EQ(compass->at("status"), "monthly_compass_ready");
    EXPECT_EQ(compass->at("compiled_at_ms"), kCompiledAt);
    EXPECT_EQ(compass->at("/readiness/eligible_arrangements"_json_pointer), 3);
    EXPECT_EQ(compass->at("/source_ref/scoreboard_digest"_json_pointer),
              ready_->at("/integrity/digest"_json_pointer));
    // Three runs fail both the run gate and the attempt gate, and both codes appear in gate order.
    // The other five gates pass.
    EXPECT_EQ(
        compass->at("/excluded_arrangements/0"_json_pointer),
        json({{"plan_digest", ready_->at("/arrangements/3/plan_digest"_json_pointer)},
              {"label", "Epsilon"},
              {"accepted_runs", 3},
              {"conclusive_attempts", 3},
              {"blockers", {"five_accepted_runs_required", "five_conclusive_attempts_required"}}}));
    // Epsilon declares 5 EUR, less than Delta's 10, but excluded rows do not reach the lenses.
    EXPECT_EQ(lens_digests(*compass, "minimum_declared_monthly_commitment"), digests({"Delta"}));
    EXPECT_EQ(lens_digests(*compass, "fastest_wall_clock"), digests({"Alpha", "Beta"}));
    EXPECT_EQ(compass->at("/lenses/fastest_wall_clock/tie"_json_pointer), true);
    // Equal autonomy keeps all three rows, Delta included, although it is slower.
    EXPECT_EQ(lens_digests(*compass, "highest_autonomy"), digests({"Alpha", "Beta", "Delta"}));
    EXPECT_EQ(lens_digests(*compass, "highest_observed_reliability"), digests({"Alpha", "Beta"}));
    EXPECT_EQ(compass->at("/lenses/highest_observed_reliability/value"_json_pointer), 100);
    json shortlist = digests({"Alpha", "Beta", "Delta"});
    // The shortlist is compared in digest order, not in the scoreboard order the other lenses use,
    // so the expected array has to be sorted. All three stay: Alpha and Beta tie with each other,
    // and Delta is slower and less reliable but cheaper.
    std::sort(shortlist.begin(), shortlist.end());
    EXPECT_EQ(compass->at("/lenses/pareto_shortlist/plan_digests"_json_pointer), shortlist);
    // Compares the whole object, so a flag added to the compass must be added here too. The three
    // true flags come from prices of 20, 20 and 10 EUR, all declared.
    EXPECT_EQ(compass->at("anti_fomo"),
              json({{"lower_declared_commitment_passed_objective_gate", true},
                    {"more_expensive_arrangement_exists", true},
                    {"more_expensive_not_proven_necessary_for_objective_pass", true},
                    {"overall_sufficiency_claimed", false},
                    {"reliability_equivalence_claimed", false},
                    {"declared_monthly_commitment_is_total_cost", false},
                    {"unknown_cost_is_zero", false},
                    {"subscription_purchase_recommended", false},
                    {"subscription_cancellation_recommended", false},
                    {"local_always_better_claimed", false},
                    {"cloud_always_better_claimed", false}}));
    EXPECT_EQ(compass->at("/evidence/scoreboard"_json_pointer), *ready_);
    // The page keeps the text and hands it back later, whatever the clock says.
    EXPECT_TRUE(validate_tolvenar_stack_compass(json::parse(compass->dump())).has_value());
}

TEST_F(StackCompass, OneEligibleRowLeavesEveryLensUnavailable) {
    const auto compass = compile(*single_);
    ASSERT_TRUE(compass.has_value()) << compass.error();
    EXPECT_EQ(compass->at("status"), "needs_two_monthly_arrangements");
    EXPECT_EQ(compass->at("/readiness/comparison_ready"_json_pointer), false);
    // One eligible row still appears with its record; only the comparison is withheld.
    EXPECT_EQ(compass->at("eligible_arrangements").size(), 1u);
    EXPECT_EQ(compass->at("/eligible_arrangements/0/declared_monthly_commitment_eur"_json_pointer),
              20);
    // Covers whatever lenses the compass has, including the shortlist, so a new lens must give the
    // same reason when fewer than two rows are eligible.
    for (const auto& [name, lens] : compass->at("lenses").items()) {
        EXPECT_EQ(lens.at("status"), "unavailable") << name;
        EXPECT_EQ(lens.at("reason"), "two_monthly_arrangements_required") << name;
    }
    // The single price of 20 is both lowest and highest, so nothing is more expensive, and the
    // first flag also needs two rows.
    for (const char* flag :
         {"lower_declared_commitment_passed_objective_gate", "more_expensive_arrangement_exists",
          "more_expensive_not_proven_necessary_for_objective_pass"})
        EXPECT_EQ(compass->at("anti_fomo").at(flag), false) << flag;
}

TEST_F(StackCompass, IntegralRealsAreWrittenAsIntegersInBothCopies) {
    json scoreboard = *single_;
    const auto pointer = "/arrangements/0/cost/monthly_subscription_eur"_json_pointer;
    ASSERT_EQ(scoreboard.at(pointer), 20);
    // Changes only the JSON kind of the number. The board's own digest still holds, as the next
    // assertion confirms.
    scoreboard[pointer] = 20.0;
    ASSERT_TRUE(validate_tolvenar_stack_scoreboard(scoreboard).has_value());
    const auto compass = compile(scoreboard);
    ASSERT_TRUE(compass.has_value()) << compass.error();
    for (const json& written :
         {compass->at("/eligible_arrangements/0/declared_monthly_commitment_eur"_json_pointer),
          compass->at("/evidence/scoreboard"_json_pointer).at(pointer)}) {
        // Comparing with 20 would not be enough, because 20 and 20.0 are equal as JSON numbers.
        // The kind and the written text are what count here.
        EXPECT_TRUE(written.is_number_unsigned()) << written;
        EXPECT_EQ(written.dump(), "20");
    }
}

TEST_F(StackCompass, RequestsRefused) {
    json edited = *ready_;
    // The board is not sealed again, so its stored digest no longer fits its content.
    edited["/arrangements/0/speed/median_ms"_json_pointer] = 1;
    struct Case {
        const char* name;
        std::string schema;
        json scoreboard;
        std::string error;
    };
    // Each case has one fault and is otherwise acceptable. The unknown contract comes with a good
    // board, and the repair board is valid in itself, so it passes the scoreboard validator and
    // fails at the task check. The string "tableau" fails inside the scoreboard validator.
    const Case cases[] = {
        {"another contract", "kelvanor.tolvenar_stack_compass_request.v2", *ready_,
         "Contrat de Boussole Tolvenar invalide."},
        {"the repair track", std::string(kStackCompassRequestSchema), *repair_,
         "La Boussole v1 reste limitee a la piste greenfield; les pistes ne sont jamais fondues."},
        {"an edited scoreboard", std::string(kStackCompassRequestSchema), edited,
         "Empreinte du tableau Stack Arena incoherente."},
        {"no scoreboard", std::string(kStackCompassRequestSchema), "tableau",
         "Tache du tableau Tolvenar absente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            compile_tolvenar_stack_compass({c.schema, c.scoreboard}, [] { return kCompiledAt; });
        EXPECT_EQ(result ? std::string("accepted") : result.error(), c.error);
    }
}

TEST_F(StackCompass, AlteredCompassesAreRefused) {
    const json compass = *compile(*ready_);
    const json other_scoreboard = *single_;
    // The assertion returns from this lambda only, so a failed seal is reported but the case goes
    // on to its comparison.
    const auto resealed = [](json& d) { ASSERT_TRUE(seal_stack_document(d).has_value()); };
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string error;
    };
    // Each change passes the checks that come before the one it targets. Setting
    // `execution_started` to 0 shows that the constants must be real booleans. The cases on the
    // integrity block reach the last check because the digest comparison before it ignores that
    // block.
    const Case cases[] = {
        {"purchase recommended",
         [](json& d) { d["/anti_fomo/subscription_purchase_recommended"_json_pointer] = true; },
         "Boussole Tolvenar trompeuse."},
        {"another status", [](json& d) { d["status"] = "comparison_ready"; },
         "Boussole Tolvenar trompeuse."},
        {"execution claimed", [](json& d) { d["/security/execution_started"_json_pointer] = 0; },
         "Boussole Tolvenar trompeuse."},
        {"a compile time of 1.5", [](json& d) { d["compiled_at_ms"] = 1.5; },
         "Date de compilation de la Boussole absente."},
        {"no scoreboard", [](json& d) { d.erase("evidence"); },
         "Tableau source de la Boussole absent."},
        {"an edited scoreboard",
         [](json& d) { d["/evidence/scoreboard/runs_total"_json_pointer] = 99; },
         "Totaux de tentatives Tolvenar incoherents."},
        {"another scoreboard swapped in",
         [&](json& d) { d["evidence"]["scoreboard"] = other_scoreboard; },
         "Reference du tableau source incoherente."},
        {"a tied arrangement removed and resealed",
         [&](json& d) {
             // Removes one of the two tied arrangements and clears the tie flag, so the lens looks
             // consistent. With the new seal the digest fits too, and only the recompilation shows
             // the difference.
             d["/lenses/fastest_wall_clock/arrangements"_json_pointer].erase(1);
             d["/lenses/fastest_wall_clock/tie"_json_pointer] = false;
             resealed(d);
         },
         "Decision de la Boussole non deterministe ou alteree."},
        {"the compile time alone", [](json& d) { d["compiled_at_ms"] = kCompiledAt + 1; },
         "Empreinte de la Boussole incoherente."},
        {"an upper-case digest",
         [](json& d) {
             // The upper-case text still has the form of a digest, so the error is a mismatch and
             // not a missing digest.
             auto& digest = d["integrity"]["digest"].get_ref<std::string&>();
             for (auto& ch : digest)
                 ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         },
         "Empreinte de la Boussole incoherente."},
        {"a short digest", [](json& d) { d["integrity"]["digest"] = "abc"; },
         "Empreinte de la Boussole absente."},
        {"a signature", [](json& d) { d["integrity"]["provenance_authenticated"] = true; },
         "La Boussole ne doit pas presenter son empreinte comme une signature."},
    };
    // Shows that the unaltered compass is accepted, so each refusal below comes from its change.
    ASSERT_TRUE(validate_tolvenar_stack_compass(compass).has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json changed = compass;
        c.change(changed);
        const auto result = validate_tolvenar_stack_compass(changed);
        EXPECT_EQ(result ? std::string("accepted") : result.error(), c.error);
    }
    // A repair scoreboard carried with a matching reference fails at the
    // recompilation, with the track's own text.
    json repaired = compass;
    repaired["evidence"]["scoreboard"] = *repair_;
    // Without this line the document would stop at the reference check, as in the swapped
    // scoreboard case above.
    repaired["source_ref"]["scoreboard_digest"] = repair_->at("/integrity/digest"_json_pointer);
    EXPECT_EQ(validate_tolvenar_stack_compass(repaired).error(),
              "La Boussole v1 reste limitee a la piste greenfield; les pistes ne sont jamais "
              "fondues.");
}

TEST(StackCompassRequest, BothFormsDecodeAndOtherMembersAreIgnored) {
    const auto named = CompileTolvenarStackCompassRequest::from_value(
        {{"schema", "s"}, {"scoreboard", {{"x", 1}}}, {"extra", true}});
    ASSERT_TRUE(named.has_value()) << named.error();
    // The unknown `extra` member is dropped without an error, and the scoreboard arrives
    // unchanged.
    EXPECT_EQ(named->scoreboard, json({{"x", 1}}));
    const auto positional = CompileTolvenarStackCompassRequest::from_value(json::array({"s", 2}));
    ASSERT_TRUE(positional.has_value()) << positional.error();
    // The number 2 is accepted as a scoreboard because decoding does not look at its type;
    // compiling does.
    EXPECT_EQ(positional->scoreboard, 2);
    // An object reports the missing field by name, while an array that is too short reports its
    // length, so each form has its own error text.
    EXPECT_EQ(CompileTolvenarStackCompassRequest::from_value({{"schema", "s"}}).error(),
              "missing field `scoreboard`");
    EXPECT_EQ(CompileTolvenarStackCompassRequest::from_value(json::array({"s"})).error(),
              "invalid length 1, expected struct CompileTolvenarStackCompassRequest with 2 "
              "elements");
}

} // namespace
} // namespace kelvanor
