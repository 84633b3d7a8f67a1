/*
 * Follows a finish review from decoding and validation to the built receipt and the command that
 * asks for confirmation first. The build tests pass the millisecond in directly, while the command
 * tests use scripted dialogs and a counting clock that shows whether a receipt was reached.
 * Altered run results are sealed again before use, so a stale digest does not hide the effect of
 * the change. The expected French messages are mostly compared whole, so a change of wording has
 * to be made here too.
 */
#include "tolvenar_stack_arena/tolvenar_finish_review.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "support/scripted_dialogs.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review_fixture.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace kelvanor {
namespace {

constexpr std::uint64_t kAt = 1'785'000'100'000;

// Takes the document by value, so the caller's run result stays as it was and can serve several
// cases. The change must come before the seal, since the digest has to cover the edited content.
json resealed(json document, const std::function<void(json&)>& change) {
    change(document);
    EXPECT_TRUE(seal_stack_document(document).has_value());
    return document;
}

// The last row of one band and the first row of the next differ by a single grade point, so a
// threshold moved by one step fails here.
TEST(FinishReviewBuild, BandsAtEveryBoundary) {
    struct Case {
        std::array<std::uint8_t, 5> grades;
        unsigned tenths;
        const char* band;
    };
    // The mean in tenths is the sum times 10 divided by 5, so it is always even. Grades 4, 4, 4,
    // 3, 3 sum to 18 and give 36, the lowest excellent mean; one point less gives 34, still
    // polished.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0}, 0, "not_usable"},  {{1, 1, 1, 1, 0}, 8, "not_usable"},
        {{1, 1, 1, 1, 1}, 10, "rough"},      {{2, 2, 2, 2, 1}, 18, "rough"},
        {{2, 2, 2, 2, 2}, 20, "acceptable"}, {{3, 3, 3, 3, 2}, 28, "acceptable"},
        {{3, 3, 3, 3, 3}, 30, "polished"},   {{4, 4, 3, 3, 3}, 34, "polished"},
        {{4, 4, 4, 3, 3}, 36, "excellent"},  {{4, 4, 4, 4, 4}, 40, "excellent"},
    };
    const json run = test::sealed_run_result();
    // The run result is shared by the cases, so only the grades can move the mean and the band.
    for (const auto& c : cases) {
        const auto receipt = build_finish_review(test::finish_request(c.grades, run), kAt);
        ASSERT_TRUE(receipt.has_value()) << c.tenths << ": " << receipt.error();
        const json& assessment = (*receipt)["assessment"];
        EXPECT_EQ(assessment["owner_finish_mean_tenths"], c.tenths);
        // The comparison above treats signed and unsigned numbers of equal value as the same, so
        // the kind of number needs its own check.
        EXPECT_TRUE(assessment["owner_finish_mean_tenths"].is_number_unsigned());
        EXPECT_EQ(assessment["owner_finish_band"], c.band) << c.tenths;
        // Rows whose last grade differs from the others, such as 2, 2, 2, 2, 1, catch grades
        // copied to the wrong axis.
        EXPECT_EQ(assessment["axes"]["perceived_responsiveness"], c.grades[4]);
    }
}

TEST(FinishReviewBuild, TheReceiptNamesItsRunAndClaimsNothingMore) {
    // Built separately from the run inside the request; the comparisons below hold because the
    // fixture gives equal results each time.
    const json run = test::sealed_run_result();
    const auto receipt = build_finish_review(test::finish_request(), kAt);
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    const json& r = *receipt;
    EXPECT_EQ(r["contract_version"], "2026-07-29");
    EXPECT_EQ(r["recorded_at_ms"], kAt);
    const json& source = r["source_ref"];
    EXPECT_EQ(source["run_id"], run["run_id"]);
    EXPECT_EQ(source["run_integrity_digest"], run["integrity"]["digest"]);
    EXPECT_EQ(source["plan_id"], run["plan_ref"]["plan_id"]);
    EXPECT_EQ(source["plan_digest"], run["plan_ref"]["plan_digest"]);
    EXPECT_EQ(source["artifact_digest"], run["artifact"]["digest"]);
    EXPECT_EQ(source["task_family"], "greenfield_browser_game");
    EXPECT_EQ(source["objective_checks_passed"], 51);
    // The review id comes from the run, the grades and the millisecond.
    const json seed = {{"run_integrity_digest", run["integrity"]["digest"]},
                       {"rubric", r["assessment"]["axes"]},
                       {"recorded_at_ms", kAt}};
    // The id is the prefix and the first 24 characters of the seed's digest. Another member in the
    // seed or a cut at another length would give the same review a different id.
    EXPECT_EQ(r["review_id"], "tvsfr-" + canonical_document_digest(seed).substr(0, 24));
    EXPECT_EQ(r["integrity"]["kind"], "integrity_digest_not_signature");
    EXPECT_EQ(r["security"]["native_confirmation_recorded"], true);
    // What the page receives parses back to the same receipt.
    EXPECT_EQ(canonical_text(json::parse(r.dump())), canonical_text(r));

    // Pure: the same request and millisecond give the same receipt; the next
    // millisecond another id and another digest.
    EXPECT_EQ(build_finish_review(test::finish_request(), kAt), receipt);
    // One millisecond is the smallest step the seed can see, so two reviews of one run with equal
    // grades stay distinct if their times differ at all.
    const auto later = build_finish_review(test::finish_request(), kAt + 1);
    ASSERT_TRUE(later.has_value());
    EXPECT_NE((*later)["review_id"], r["review_id"]);
    EXPECT_NE((*later)["integrity"]["digest"], r["integrity"]["digest"]);

    // A member the run result does not hold is null in the reference.
    const json no_plan_id = resealed(run, [](json& d) { d["plan_ref"].erase("plan_id"); });
    // Empty braces make an array of five zeros here, not the default grades; zeros are valid, so
    // the missing plan id is the only unusual part of this request.
    const auto without = build_finish_review(test::finish_request({}, no_plan_id), kAt);
    ASSERT_TRUE(without.has_value()) << without.error();
    EXPECT_TRUE((*without)["source_ref"]["plan_id"].is_null());
    // A clock before 1970 reads 0, which no receipt may carry.
    EXPECT_EQ(test::error_of(build_finish_review(test::finish_request(), 0)),
              "Recu de finition Tolvenar trompeur.");
}

// Cases with two faults expect the message of the earlier check: the schema and the run result
// come before the grades, and the grades before the acknowledgements.
TEST(FinishReviewRequest, ChecksInOrder) {
    const json run = test::sealed_run_result();
    // The count drops from 51 to 50 and the document is sealed again, so the refusal is about the
    // count and not about a digest that no longer matches.
    const json broken =
        resealed(run, [](json& d) { d["quality"]["objective_checks_passed"] = 50; });
    const std::string run_error = test::error_of(validate_tolvenar_stack_run_result(broken));
    // An empty expected error means "any refusal" in the loop below, so an accepted run result
    // here would quietly weaken the case that uses it.
    ASSERT_FALSE(run_error.empty());
    struct Case {
        const char* name;
        std::function<void(RecordTolvenarFinishReviewRequest&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"schema",
         [](auto& r) {
             r.schema = "kelvanor.tolvenar_stack_finish_review_request.v2";
             r.rubric.mobile_finish = 5;
         },
         "Contrat de revue de finition Tolvenar invalide."},
        {"invalid run result before the grades",
         [&](auto& r) {
             r.run_result = broken;
             r.rubric.visual_coherence = 5;
         },
         run_error},
        {"not a run result", [](auto& r) { r.run_result = json::array(); }, ""},
        {"grade 5", [](auto& r) { r.rubric.perceived_responsiveness = 5; },
         "Chaque axe de finition doit etre note de 0 a 4."},
        {"grade 255 before an acknowledgement",
         [](auto& r) {
             r.rubric.desktop_finish = 255;
             r.acknowledgements.objective_score_unchanged = false;
         },
         "Chaque axe de finition doit etre note de 0 a 4."},
        {"one acknowledgement", [](auto& r) { r.acknowledgements.mobile_view_checked = false; },
         "Tous les accuses de revue de finition sont requis."},
    };
    for (const auto& c : cases) {
        // Each case starts from a new valid request, so one case's fault cannot leak into the
        // next.
        auto request = test::finish_request({3, 3, 3, 3, 4}, run);
        c.change(request);
        const std::string error = test::error_of(validate_finish_review_request(request));
        // A case without a text asks only that the request is refused, which leaves the wording
        // for a non-object run result to the run validator.
        if (c.error.empty())
            EXPECT_FALSE(error.empty()) << c.name;
        else
            EXPECT_EQ(error, c.error) << c.name;
        // Building must apply the same checks and pass on the same message, so a caller that skips
        // the separate validation gets no receipt from a bad request.
        EXPECT_EQ(test::error_of(build_finish_review(request, kAt)), error) << c.name;
    }
}

TEST(FinishReviewRequest, DecodingAcceptsBothFormsAndNothingMore) {
    const json page = test::finish_request_json();
    const auto decoded = decode_as<RecordTolvenarFinishReviewRequest>(page);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->rubric.perceived_responsiveness, 4);
    EXPECT_EQ(decoded->run_result, page["run_result"]);

    // The JSON library turns a brace list into an object only when every element is a pair that
    // starts with a string. None of these lists is like that, so the request and its two inner
    // parts become arrays, read in member order.
    const json positional = {
        page["schema"], page["run_result"], {3, 3, 3, 3, 4}, {true, true, true, true, true}};
    const auto from_array = decode_as<RecordTolvenarFinishReviewRequest>(positional);
    ASSERT_TRUE(from_array.has_value()) << from_array.error();
    EXPECT_EQ(from_array->rubric.visual_coherence, 3);

    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string fragment;
    };
    // The values 256 and -1 lie just outside an eight-bit grade and are refused by value. A grade
    // of 3.0 is refused by type although it is whole, and 1 does not stand in for true.
    const std::vector<Case> cases = {
        {"grade 256", [](json& r) { r["rubric"]["mobile_finish"] = 256; }, "invalid value"},
        {"grade -1", [](json& r) { r["rubric"]["mobile_finish"] = -1; }, "invalid value"},
        {"grade 3.0", [](json& r) { r["rubric"]["mobile_finish"] = 3.0; }, "invalid type"},
        {"acknowledgement 1", [](json& r) { r["acknowledgements"]["desktop_view_checked"] = 1; },
         "invalid type"},
        {"member added", [](json& r) { r["comment"] = "beau"; }, "unknown field `comment`"},
        {"axis added", [](json& r) { r["rubric"]["audio"] = 2; }, "unknown field `audio`"},
        {"acknowledgement missing",
         [](json& r) { r["acknowledgements"].erase("mobile_view_checked"); },
         "missing field `mobile_view_checked`"},
        {"rubric too short",
         [](json& r) {
             // The array form may sit inside a request that otherwise uses names, but it must be
             // complete: four grades are not filled up with a fifth.
             r["rubric"] = {3, 3, 3, 3};
         },
         "invalid length 4"},
    };
    for (const auto& c : cases) {
        json request = page;
        c.change(request);
        const auto refused = decode_as<RecordTolvenarFinishReviewRequest>(request);
        ASSERT_FALSE(refused.has_value()) << c.name;
        // Only a fragment has to appear, so the text the decoder puts around it may change.
        EXPECT_NE(refused.error().find(c.fragment), std::string::npos)
            << c.name << ": " << refused.error();
    }
}

// Each test gets its own instance, so scripted answers, shown dialogs and the clock start afresh.
class FinishReviewCommand : public ::testing::Test {
  protected:
    // Member initializers run before this body, so the scripted dialogs already exist when the app
    // handle takes its share of them.
    FinishReviewCommand() { app.dialogs = dialogs; }
    Result<json> record(const RecordTolvenarFinishReviewRequest& request) {
        // Returns the value before the increment: the first read gives kAt, the second kAt + 1.
        // The distance from kAt is therefore the number of reads.
        return record_tolvenar_stack_finish_review(request, app, [this] { return clock++; });
    }
    // Held here as well as in the app handle, so a test can replace the handle's dialogs and still
    // script or inspect these.
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    AppHandle app;
    std::uint64_t clock = kAt;
};

TEST_F(FinishReviewCommand, ConfirmedThenBuiltAtTheClocksMillisecond) {
    // One answer is scripted for each of the two record calls below.
    dialogs->will_confirm(true);
    dialogs->will_confirm(true);
    const auto first = record(test::finish_request());
    const auto second = record(test::finish_request());
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ((*first)["recorded_at_ms"], kAt);
    // Exactly one more than the first time, which shows that a recorded review reads the clock
    // once.
    EXPECT_EQ((*second)["recorded_at_ms"], kAt + 1);
    EXPECT_NE((*first)["review_id"], (*second)["review_id"]);
    EXPECT_NE((*first)["integrity"]["digest"], (*second)["integrity"]["digest"]);
    // The grades sum to 16, so the mean is 32 tenths, and the dialog below must show the same
    // figure as 3.2.
    EXPECT_EQ((*first)["assessment"]["owner_finish_mean_tenths"], 32);

    ASSERT_EQ(dialogs->confirms().size(), 2u);
    const ConfirmDialog shown = dialogs->confirms()[0];
    EXPECT_EQ(shown.title, "Enregistrer cette finition observee ?");
    EXPECT_EQ(shown.message,
              "Enregistrer votre revue de finition de « Ma stack » (3.2/4) ? Cette observation "
              "est subjective, non aveugle et separee des 51 checks objectifs. Elle ne modifie ni "
              "le classement ni le Pareto.");
    EXPECT_EQ(shown.confirm_label, "Enregistrer localement");
    EXPECT_EQ(shown.cancel_label, "Annuler");
    // A run result whose label is no text is named « cet arrangement ».
    dialogs->will_confirm(true);
    // The run result stays valid with a null label once it is sealed again, so the dialog needs a
    // wording of its own for that case.
    const json unlabelled =
        resealed(test::sealed_run_result(), [](json& d) { d["plan_ref"]["label"] = nullptr; });
    ASSERT_TRUE(record(test::finish_request({4, 4, 4, 4, 4}, unlabelled)).has_value());
    // A mean of 40 tenths reads 4.0, with its decimal kept.
    EXPECT_NE(dialogs->confirms().back().message.find("de « cet arrangement » (4.0/4) ?"),
              std::string::npos);
    // Called directly with 0 tenths, to check that both digits are written even when they are
    // zero.
    EXPECT_NE(finish_review_dialog("x", 0).message.find("(0.0/4)"), std::string::npos);
}

// No answer is scripted, since the user must not be asked to confirm a review that would then be
// refused.
TEST_F(FinishReviewCommand, RefusalsComeBeforeAnyDialog) {
    auto request = test::finish_request();
    request.acknowledgements.artifact_opened_by_owner = false;
    EXPECT_EQ(test::error_of(record(request)),
              "Tous les accuses de revue de finition sont requis.");
    request = test::finish_request();
    request.rubric.interaction_clarity = 5;
    EXPECT_EQ(test::error_of(record(request)), "Chaque axe de finition doit etre note de 0 a 4.");
    EXPECT_TRUE(dialogs->confirms().empty());
    // An unmoved clock shows that the refused requests stopped before the step that takes the
    // time.
    EXPECT_EQ(clock, kAt);
}

TEST_F(FinishReviewCommand, DialogAnswersAndFailures) {
    // An implementation may throw instead of returning an error; the command has to turn that into
    // an ordinary failed result.
    struct ThrowingDialogs final : NativeDialogs {
        std::expected<bool, DialogError> confirm(const ConfirmDialog&) override {
            // The expected message is compared whole and does not contain this text, so the
            // exception's reason must stay out of the answer.
            throw std::runtime_error("GTK est parti");
        }
        std::expected<std::optional<std::filesystem::path>, DialogError>
        pick_folder(std::string_view) override {
            return std::nullopt;
        }
    };
    struct Case {
        const char* name;
        std::function<void()> script;
        std::string error;
    };
    // Five situations lead to three messages: a missing window and missing dialogs read alike, and
    // so do an interrupted dialog and a thrown exception.
    const std::vector<Case> cases = {
        {"declined", [&] { dialogs->will_confirm(false); }, "Revue de finition annulee."},
        {"no window",
         [&] {
             dialogs->will_fail({DialogFailure::no_window, ""});
         },
         "Fenetre native Kelvanor indisponible."},
        {"no dialogs at all", [&] { app.dialogs = nullptr; },
         "Fenetre native Kelvanor indisponible."},
        {"interrupted, reason left out",
         [&] {
             dialogs->will_fail({DialogFailure::interrupted, "Broken pipe"});
         },
         "Dialogue natif de finition interrompu."},
        {"thrown", [&] { app.dialogs = std::make_shared<ThrowingDialogs>(); },
         "Dialogue natif de finition interrompu."},
    };
    for (const auto& c : cases) {
        // Two cases replace the handle's dialogs. Without this reset, the interrupted case would
        // run with the null pointer left by the case before it.
        app.dialogs = dialogs;
        // Scripts run only when their turn comes, so an answer meant for one case is not queued
        // ahead of another's.
        c.script();
        EXPECT_EQ(test::error_of(record(test::finish_request())), c.error) << c.name;
    }
    // No receipt was built, so the clock was never read.
    EXPECT_EQ(clock, kAt);
}

} // namespace
} // namespace kelvanor
