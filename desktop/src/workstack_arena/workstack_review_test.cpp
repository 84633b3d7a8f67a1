/*
 * Records reviews of a sealed test receipt at a fixed millisecond and checks the resulting
 * documents, refusals and request decoding. The helpers build a request that passes, and each
 * failing row changes that request or the finished document before it is judged. Refusal texts are
 * compared exactly, so the rows also pin the order of the checks. One test compares the output
 * with a stored fixture and can rewrite it on demand.
 */
#include "workstack_arena/workstack_review.hpp"

#include "evidence/workstack_routing_claims.hpp"
#include "support/fixture_path.hpp"
#include "support/temp_app_dir.hpp"
#include "workstack_arena/workstack_arena_receipt_test_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace kelvanor {
namespace {

// The complete set, all true. A row that removes, adds or alters one entry therefore has that
// entry as its only fault here.
json acknowledgements() {
    return {{"receipt_metrics_reviewed", true},
            {"limitations_reviewed", true},
            {"no_visual_artifact_claimed", true},
            {"no_delivery_or_winner_authorized", true}};
}

// The defaults form a pair that belongs together. Changing only the decision afterwards leaves the
// accepting reason behind, which one row below uses to get an unknown pair.
RecordWorkstackHumanReviewRequest request(std::string decision = "accept_for_future_comparison",
                                          std::string reason = "signed_public_receipt_accepted") {
    return {"kelvanor.workstack_human_review_request.v1", test::sealed_receipt(),
            std::move(decision), std::move(reason), acknowledgements()};
}

// The millisecond is constant, so each call gives an equal document; the id comparison and the
// page fixture both depend on that. value() expects the recording to succeed.
json recorded() {
    return record_workstack_human_review(request(), 1767225600123).value();
}

// Beyond the status and flags, each recorded document must pass the public validator and be
// claimed by the ledger's check, so the three outcomes are followed through to their later use.
TEST(WorkstackHumanReview, EachDecisionGivesItsOwnStatusAndFlags) {
    struct Case {
        const char* decision;
        const char* reason;
        const char* status;
        bool comparison, rerun, rejected;
    };
    const Case cases[] = {
        {"accept_for_future_comparison", "signed_public_receipt_accepted",
         "accepted_for_future_comparison", true, false, false},
        {"request_correction", "new_public_run_requested", "revision_requested", false, true,
         false},
        {"reject_run", "signed_public_receipt_rejected", "rejected_by_human", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decision);
        auto review = record_workstack_human_review(request(c.decision, c.reason), 1767225600123);
        ASSERT_TRUE(review.has_value()) << review.error();
        EXPECT_EQ((*review)["review"]["status"], c.status);
        EXPECT_EQ((*review)["consequences"]["comparison_eligible"], c.comparison);
        EXPECT_EQ((*review)["consequences"]["rerun_recommended"], c.rerun);
        EXPECT_EQ((*review)["consequences"]["run_rejected"], c.rejected);
        // The count is copied from the receipt, not written by the review, so this also shows that
        // the copy reached source_ref.
        EXPECT_EQ((*review)["source_ref"]["browser_checks_passed"], 39);
        EXPECT_EQ(validate_workstack_human_review_result(*review), Result<void>{});
        // The ledger claims it through this same check.
        EXPECT_TRUE(workstack_human_review_claims(validate_workstack_human_review_result, *review));
    }
    // The id follows the millisecond and nothing else of the clock.
    const json first = recorded();
    EXPECT_EQ(first["review_id"], recorded()["review_id"]);
    // One millisecond more is the only difference between the two requests, and it is enough to
    // change the seed and with it the id.
    const auto later = record_workstack_human_review(request(), 1767225600124);
    EXPECT_NE(first["review_id"], (*later)["review_id"]);
    // Four characters of "wsr-" and 24 of the digest.
    EXPECT_EQ(first["review_id"].get<std::string>().size(), 28u);
}

TEST(WorkstackHumanReview, ARequestIsRefusedAtItsFirstFault) {
    struct Case {
        const char* name;
        std::function<void(RecordWorkstackHumanReviewRequest&)> change;
        const char* expected;
        // The default lets the rows leave the time out; only the last row, which is about the
        // clock, gives its own.
        std::uint64_t at_ms = 1767225600123;
    };
    const Case cases[] = {
        {"schema", [](auto& r) { r.schema = "kelvanor.workstack_human_review_request.v2"; },
         "Contrat de revue humaine invalide."},
        // The receipt's own check answers first: nothing else is looked at.
        {"changed receipt",
         [](auto& r) {
             // Two faults on purpose: the altered duration no longer fits the receipt's digest,
             // and the acknowledgements are null. The receipt's message shows which of the two is
             // looked at first.
             r.arena_result["execution"]["duration_ms"] = 1;
             r.acknowledgements = nullptr;
         },
         "Empreinte Workstack Arena incoherente."},
        {"three acknowledgements",
         [](auto& r) { r.acknowledgements.erase("limitations_reviewed"); },
         "Champs accuses de revue humaine inattendus."},
        {"a fifth acknowledgement", [](auto& r) { r.acknowledgements["extra"] = true; },
         "Champs accuses de revue humaine inattendus."},
        {"acknowledgements as an array", [](auto& r) { r.acknowledgements = json::array(); },
         "Objet accuses de revue humaine absent."},
        {"an acknowledgement as text",
         [](auto& r) { r.acknowledgements["limitations_reviewed"] = "true"; },
         "Tous les accuses de revue humaine sont requis."},
        {"an acknowledgement as 1", [](auto& r) { r.acknowledgements["limitations_reviewed"] = 1; },
         "Tous les accuses de revue humaine sont requis."},
        {"another decision's reason", [](auto& r) { r.decision = "reject_run"; },
         "Decision de revue humaine inconnue."},
        {"decision with a space",
         [](auto& r) {
             // The reason is the right one for reject_run, so the trailing space alone causes the
             // refusal: the texts are not trimmed.
             r.decision = "reject_run ";
             r.reason_code = "signed_public_receipt_rejected";
         },
         "Decision de revue humaine inconnue."},
        // A clock before 1970 gives 0, which the command's own check refuses.
        {"clock before 1970", [](auto&) {}, "Resultat de revue humaine non conforme.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWorkstackHumanReviewRequest r = request();
        c.change(r);
        // The whole result is compared with a failure, so a review that was recorded by mistake
        // fails the row just as a wrong message does.
        EXPECT_EQ(record_workstack_human_review(r, c.at_ms), fail(c.expected));
    }
}

// The changes are made after the seal, so the stored digest is stale in most rows. Those that
// expect a message about members, the decision or values show that these are checked before the
// digest.
TEST(WorkstackHumanReview, TheValidatorRefusesEachMisleadingDocument) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"extra top-level member", [](json& d) { d["note"] = "x"; },
         "Champs resultat de revue humaine inattendus."},
        {"security without credentials_read",
         [](json& d) { d["security"].erase("credentials_read"); },
         "Champs securite de revue humaine inattendus."},
        {"source as null", [](json& d) { d["source_ref"] = nullptr; },
         "Objet source de revue humaine absent."},
        {"unknown pair", [](json& d) { d["review"]["reason_code"] = 3; },
         "Decision de revue humaine inconnue."},
        {"delivery authorised", [](json& d) { d["consequences"]["delivery_authorized"] = true; },
         "Resultat de revue humaine non conforme."},
        {"recorded as a float", [](json& d) { d["recorded_at_ms"] = 1767225600123.0; },
         "Resultat de revue humaine non conforme."},
        {"six static checks", [](json& d) { d["source_ref"]["static_checks_passed"] = 6; },
         "Resultat de revue humaine non conforme."},
        {"status of another decision", [](json& d) { d["review"]["status"] = "rejected_by_human"; },
         "Resultat de revue humaine non conforme."},
        {"short digest", [](json& d) { d["integrity"]["digest"] = "abc"; },
         "Empreinte de revue humaine absente."},
        {"upper-case digest",
         [](json& d) {
             // The upper-case digest still denotes the same bytes but is not accepted as equal:
             // the comparison is on the text. It gets the mismatch message and not the missing
             // one, which is kept for "abc".
             std::string digest = d["integrity"]["digest"];
             for (char& ch : digest) {
                 ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             }
             d["integrity"]["digest"] = digest;
         },
         "Empreinte de revue humaine incoherente."},
        {"changed after the seal", [](json& d) { d["recorded_at_ms"] = 5; },
         "Empreinte de revue humaine incoherente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from its own fresh document, since the change works in place.
        json document = recorded();
        c.change(document);
        const auto checked = validate_workstack_human_review_result(document);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), c.expected);
    }
}

// The page's tests read this review of the page's receipt fixture.
TEST(WorkstackHumanReview, PageFixtureIsTheBuiltDocument) {
    // The stored file ends with a line break, so the dump needs one as well for the texts to be
    // equal byte for byte.
    const std::string text = recorded().dump() + "\n";
    const auto path = test::fixture_path("workstack_arena", "human-review.json");
    // The variable may be unset, which gives a null pointer, so that is tested before its first
    // character is read. Only that character counts: any value starting with 1 rewrites the file.
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1') {
        test::write_text_file(path, text);
    }
    // Also runs after an update, so the file just written is read back and compared.
    EXPECT_EQ(test::read_text_file(path), text);
}

// Covers decoding only: a null receipt and one-letter texts are accepted here because their
// content is judged when the review is recorded.
TEST(WorkstackHumanReview, TheRequestHasNoRoomForAnythingElse) {
    const json object = {{"schema", "s"},
                         {"arena_result", nullptr},
                         {"decision", "d"},
                         {"reason_code", "r"},
                         {"acknowledgements", json::object()}};
    EXPECT_TRUE(RecordWorkstackHumanReviewRequest::from_value(object).has_value());
    EXPECT_TRUE(RecordWorkstackHumanReviewRequest::from_value(
                    json::array({"s", nullptr, "d", "r", json::object()}))
                    .has_value());
    json extra = object;
    // The object is otherwise complete, so the refusal is due to the extra member alone.
    extra["motif"] = "texte libre";
    EXPECT_FALSE(RecordWorkstackHumanReviewRequest::from_value(extra).has_value());
    // The array form is just as strict: a sixth value is refused, not dropped.
    EXPECT_FALSE(RecordWorkstackHumanReviewRequest::from_value(
                     json::array({"s", nullptr, "d", "r", json::object(), 1}))
                     .has_value());
}

} // namespace
} // namespace kelvanor
