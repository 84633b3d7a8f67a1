/*
 * Drives append_evidence_core through a fixture that holds a table of scripted claims arms, so
 * what an arm returns or refuses is chosen by the source document itself. Tests that expect a new
 * entry go through `appended`, which insists on success and hands back the grown ledger for the
 * next step; the others call `append` and look at the outcome or its error. The assertions
 * recompute identifiers from their seeds, follow the digest links between entries and compare
 * refusals by their exact message. Several cases break two rules at once, so the message that
 * comes out fixes the order in which the rules are applied.
 */
#include "evidence/evidence_append.hpp"

#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_verification.hpp"
#include "evidence/ledger_fixtures_test.hpp"

#include <gtest/gtest.h>
#include <regex>

namespace kelvanor {
namespace {

using test::board_source;
using test::ledger_with_entries;

// Both kinds of identifier end in this: a prefix, "ledger-" or "ev-", then the first 24 hex
// characters of the seed's digest. Recomputing it from a spelled-out seed pins down which values
// an identifier depends on.
std::string prefix24(const json& seed) {
    return evidence_digest(seed).substr(0, 24);
}

// Arms standing in for the features that own the other documents: each
// hands back what the source tells it to, or refuses like a validator.
class EvidenceAppend : public ::testing::Test {
  protected:
    // Only the types installed here have a scripted arm. The tests append "board_observed" without
    // one, and the case "type_without_an_installed_arm" needs "tolvenar_isolation_probed" to stay
    // out of this list.
    EvidenceAppend() {
        // "refuse" is looked at first and wins over "result". A source with neither gives an empty
        // object, which is how a test reaches the fallbacks of the append.
        const auto scripted = [](const json& source) -> Result<json> {
            if (source.contains("refuse"))
                return fail(source["refuse"].get<std::string>());
            return source.value("result", json::object());
        };
        arms_.install("workstack_compiled", scripted);
        // Echoes the source's "arena" as the claim that the one-decision rule compares, so a test
        // picks the reviewed run just by choosing that string. The rest is fixed: nothing started,
        // zero cost, a decision recorded.
        arms_.install("workstack_human_review_recorded", [](const json& source) -> Result<json> {
            return json{
                {"claims", {{"source_arena_integrity_sha256", source["arena"]}}},
                {"execution",
                 {{"started", false}, {"api_cost_eur", 0}, {"cost_status", "not_incurred"}}},
                {"human_decision", {{"status", "revision_requested"}}},
            };
        });
        // The same idea for finish reviews, with "run" as the echoed value.
        // `finish_review_exists_for_run` later finds the entry by this claim.
        arms_.install(
            "tolvenar_stack_finish_review_recorded", [](const json& source) -> Result<json> {
                return json{
                    {"claims",
                     {{"source_run_integrity_sha256", source["run"]},
                      {"objective_score_modified", false},
                      {"pareto_eligible", false},
                      {"winner_declared", false}}},
                    {"execution",
                     {{"started", false}, {"api_cost_eur", 0}, {"cost_status", "not_incurred"}}},
                    {"human_decision", {{"status", "structured_owner_finish_recorded"}}},
                };
            });
    }

    // The ledger is taken by value, so a caller that passes a variable keeps its own unchanged and
    // can compare it with the outcome. The default time serves tests that do not look at time.
    Result<EvidenceAppendOutcome> append(json ledger, std::string_view type, const json& source,
                                         std::uint64_t now = 5000) {
        return append_evidence_core(std::move(ledger), type, source, now, arms_);
    }

    // For steps that must add an entry: a duplicate fails here too, because `appended` has to be
    // true as well as the call succeeding.
    json appended(json ledger, std::string_view type, const json& source,
                  std::uint64_t now = 5000) {
        auto outcome = append(std::move(ledger), type, source, now);
        // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. The
        // error is streamed only when the check fails, so it is not read from a successful
        // outcome. After a failure the caller goes on with a null json.
        EXPECT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_TRUE(outcome && outcome->appended);
        return outcome ? outcome->ledger : json();
    }

    // GoogleTest builds a new fixture for each test, so arms installed in one test cannot reach
    // another.
    EvidenceClaimsArms arms_;
};

TEST_F(EvidenceAppend, FirstAndSecondEntriesAreIdentifiedAndChained) {
    const json source = board_source();
    const std::string source_digest = evidence_digest(source);
    // The empty ledger is made with 1 and the append runs at 5000. The loop below expects 5000
    // everywhere, so the first append also sets `created_at_ms`.
    json ledger = appended(new_evidence_ledger(1).value(), "board_observed", source, 5000);

    // The ledger's identity comes from its first append: the time of recording and the digest of
    // the first source.
    EXPECT_EQ(ledger["ledger_id"],
              "ledger-" +
                  prefix24({{"recorded_at_ms", 5000}, {"source_document_sha256", source_digest}}));
    EXPECT_TRUE(std::regex_match(ledger["ledger_id"].get<std::string>(),
                                 std::regex("ledger-[0-9a-f]{24}")));
    for (const json& time :
         {ledger["created_at_ms"], ledger["updated_at_ms"],
          ledger["verification"]["last_verified_at_ms"], ledger["entries"][0]["recorded_at_ms"]})
        EXPECT_EQ(time, 5000);

    const json& first = ledger["entries"][0];
    EXPECT_EQ(first["sequence"], 1);
    EXPECT_TRUE(first["previous_digest"].is_null());
    // The entry's seed holds its place, type, source digest and link to the entry before, but not
    // the time. The link is null here because nothing precedes the first entry.
    EXPECT_EQ(first["entry_id"], "ev-" + prefix24({{"sequence", 1},
                                                   {"event_type", "board_observed"},
                                                   {"source_document_sha256", source_digest},
                                                   {"previous_digest", nullptr}}));
    // The whole block is compared, so a member added to the evidence fails this as surely as a
    // missing or changed one. The five counts are what is kept of the board; the source itself is
    // represented by its digests.
    EXPECT_EQ(first["evidence"], (json{{"source_schema", "kelvanor.board_observer_result.v1"},
                                       {"source_document_sha256", source_digest},
                                       {"source_integrity_sha256",
                                        source["snapshot"]["evidence"]["source_response_sha256"]},
                                       {"proof_level", "remote_response_digest"},
                                       {"claims",
                                        {{"lanes", 4},
                                         {"cards", 12},
                                         {"incomplete_contracts", 2},
                                         {"ready_for_agent", 3},
                                         {"warnings_total", 2}}},
                                       {"source_contract_valid", true}}));
    EXPECT_EQ(first["actor"], (json{{"kind", "kelvanor_component"}, {"id", "board_observer"}}));
    // The board source leads to no execution, validation or human decision of its own, so these
    // three blocks must equal the defaults.
    EXPECT_EQ(first["execution"], default_execution_block());
    EXPECT_EQ(first["validation"], default_validation_block());
    EXPECT_EQ(first["human_decision"], default_human_decision_block());
    EXPECT_EQ(first["critique"], (json{{"status", "not_performed"}}));
    EXPECT_EQ(first["privacy"], (json{{"raw_source_stored", false},
                                      {"raw_prompt_stored", false},
                                      {"raw_model_output_stored", false},
                                      {"credentials_stored", false}}));

    // Another board makes another source digest, so this is not taken for a duplicate. `ledger` is
    // copied into the call, which keeps the reference `first` valid and its digest unchanged for
    // the link check below.
    json second_ledger = appended(ledger, "board_observed", board_source(13), 6000);
    const json& second = second_ledger["entries"][1];
    EXPECT_EQ(second["previous_digest"], first["integrity"]["digest"]);
    EXPECT_EQ(second_ledger["head_digest"], second["integrity"]["digest"]);
    // A later append must leave the identity and the creation time alone; only the update time
    // moves, from 5000 to 6000.
    EXPECT_EQ(second_ledger["ledger_id"], ledger["ledger_id"]);
    EXPECT_EQ(second_ledger["created_at_ms"], 5000);
    EXPECT_EQ(second_ledger["updated_at_ms"], 6000);
    EXPECT_EQ(second_ledger["verification"]["entries_verified"], 2);
}

TEST_F(EvidenceAppend, IdentifiersDependOnTimeAndEventType) {
    const json source = board_source();
    json a = appended(new_evidence_ledger(1).value(), "board_observed", source, 5000);
    // Same source, one millisecond later: the time alone is enough to give another ledger
    // identifier.
    json b = appended(new_evidence_ledger(1).value(), "board_observed", source, 5001);
    EXPECT_NE(a["ledger_id"], b["ledger_id"]);

    // One source recorded under two event types gives two entries, so the duplicate rule cannot be
    // looking at the source digest alone.
    json both = appended(appended(new_evidence_ledger(1).value(), "board_observed", source),
                         "workstack_compiled", source);
    ASSERT_EQ(both["entries"].size(), 2u);
    EXPECT_NE(both["entries"][0]["entry_id"], both["entries"][1]["entry_id"]);
}

TEST_F(EvidenceAppend, ClaimsResultMembersAreCopiedWholeOrDefaulted) {
    json ledger = new_evidence_ledger(1).value();
    // A top-level member the append does not know must survive it. The ledger is resealed after
    // this hand edit because an append checks the ledger it is given before adding to it.
    ledger["kept_by_a_newer_version"] = {{"x", 1}};
    test::reseal(ledger);

    // Nothing given: every fallback; no schema in the source.
    ledger = appended(ledger, "workstack_compiled", json{{"n", 1}});
    // A lone `started`, a number as schema, members the append never reads.
    ledger = appended(ledger, "workstack_compiled",
                      json{{"schema", 7},
                           {"result",
                            {{"execution", {{"started", false}}},
                             {"actor", {{"kind", "kelvanor_component"}, {"id", "x"}}},
                             {"ignored", true}}}});
    // The source {"n": 1} made the arm return an empty object. Claims then fall back to an empty
    // object, while the actor, workstack, proof level and declared digest become null.
    const json& bare = ledger["entries"][0];
    EXPECT_EQ(bare["evidence"]["claims"], json::object());
    EXPECT_TRUE(bare["actor"].is_null());
    EXPECT_TRUE(bare["workstack_id"].is_null());
    EXPECT_TRUE(bare["evidence"]["proof_level"].is_null());
    EXPECT_TRUE(bare["evidence"]["source_integrity_sha256"].is_null());
    EXPECT_TRUE(bare["evidence"]["source_schema"].is_null());

    const json& given = ledger["entries"][1];
    // A given block replaces the default block whole and is not merged with it: `started` stays
    // alone, with no cost members filled in around it.
    EXPECT_EQ(given["execution"], (json{{"started", false}}));
    // The schema is copied with its type, so the number 7 stays a number.
    EXPECT_EQ(given["evidence"]["source_schema"], 7);
    EXPECT_EQ(given["actor"]["id"], "x");
    // Members of the arm's result are picked by name, and an unknown one does not reach the entry.
    EXPECT_FALSE(given.contains("ignored"));
    EXPECT_EQ(ledger["kept_by_a_newer_version"], (json{{"x", 1}}));
}

// One row is one append to a prepared ledger. `entries_before` does not count the board_source(1)
// entry added after it, so 499 stands for a full ledger of 500.
struct OrderCase {
    const char* name;
    std::size_t entries_before;
    const char* event_type;
    json source;
    const char* message; // nullptr: duplicate
};

// Taking in the fixture as well as the parameter gives each row its own set of scripted arms.
class EvidenceAppendOrder : public EvidenceAppend,
                            public ::testing::WithParamInterface<OrderCase> {};

// The ledger holds `entries_before` entries, then board_source(1).
TEST_P(EvidenceAppendOrder, RulesApplyInOrder) {
    const OrderCase& c = GetParam();
    json ledger =
        appended(ledger_with_entries(c.entries_before), "board_observed", board_source(1));
    // A duplicate is a success that changes nothing: `appended` is false and the ledger returned
    // must equal this copy in every member.
    const json before = ledger;
    auto outcome = append(ledger, c.event_type, c.source);
    if (!c.message) {
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_FALSE(outcome->appended);
        EXPECT_EQ(outcome->ledger, before);
    } else {
        // ASSERT stops here on an unexpected success, before the error is read from an outcome
        // that has none.
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), c.message);
    }
}

// The rows with 499 entries also meet the full ledger, yet only the new, valid source gets the
// limit message. So the type, the source's validity and the duplicate rule all come before the
// limit, and repeating a known source still succeeds when no room is left. Type names are matched
// exactly: neither a capital letter nor a leading space is forgiven. The names double as test
// names, so they must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvidenceAppendOrder,
    ::testing::Values(
        OrderCase{"duplicate", 0, "board_observed", board_source(1), nullptr},
        OrderCase{"duplicate_when_full", 499, "board_observed", board_source(1), nullptr},
        OrderCase{"new_source_when_full", 499, "board_observed", board_source(2),
                  "Evidence Ledger a atteint sa limite locale."},
        OrderCase{"unknown_type_when_full", 499, "Board_observed", board_source(1),
                  "Type de preuve Evidence Ledger inconnu."},
        OrderCase{"padded_type_reaching_the_core", 0, " board_observed", board_source(1),
                  "Type de preuve Evidence Ledger inconnu."},
        OrderCase{"validator_refusal_unchanged", 0, "workstack_compiled",
                  json{{"refuse", "Workstack invalide."}}, "Workstack invalide."},
        OrderCase{"invalid_board_when_full", 499, "board_observed",
                  json{{"schema", "kelvanor.board_observer_result.v1"}},
                  "Preuve Board Observer non conforme."},
        OrderCase{"type_without_an_installed_arm", 0, "tolvenar_isolation_probed", json::object(),
                  "Controle de source Evidence Ledger indisponible pour ce type de preuve."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EvidenceAppend, LastAllowedEntryIsTheFiveHundredth) {
    // 498 entries and one more make 499, and the next append makes 500. With the row
    // "new_source_when_full", this fixes the limit from both sides: the 500th is accepted and the
    // 501st refused.
    json ledger = appended(ledger_with_entries(498), "board_observed", board_source(1));
    ledger = appended(ledger, "board_observed", board_source(2));
    EXPECT_EQ(ledger["entries"].size(), 500u);
    EXPECT_EQ(ledger["entries"][499]["sequence"], 500);
}

TEST_F(EvidenceAppend, OneDecisionRulesComeBeforeTheDuplicateRule) {
    const json review = {{"arena", std::string(64, 'a')}};
    json ledger =
        appended(new_evidence_ledger(1).value(), "workstack_human_review_recorded", review);
    // The very same source would count as a duplicate and succeed quietly. Getting the refusal
    // shows that the decision rule is asked first.
    EXPECT_EQ(append(ledger, "workstack_human_review_recorded", review).error(),
              "Une decision humaine existe deja pour ce run Workstack Arena.");
    // The extra member changes the source digest but not the arena, so the rule goes by the
    // claimed run and not by the document.
    EXPECT_EQ(append(ledger, "workstack_human_review_recorded",
                     json{{"arena", std::string(64, 'a')}, {"other", 1}})
                  .error(),
              "Une decision humaine existe deja pour ce run Workstack Arena.");
    // A different arena is a different run and may have its own decision in the same ledger.
    ledger =
        appended(ledger, "workstack_human_review_recorded", json{{"arena", std::string(64, 'b')}});

    const json finish = {{"run", std::string(64, 'c')}};
    ledger = appended(ledger, "tolvenar_stack_finish_review_recorded", finish);
    // The lookup works on the entries array alone and must tell the recorded run from one that was
    // never reviewed.
    EXPECT_TRUE(finish_review_exists_for_run(ledger["entries"], std::string(64, 'c')));
    EXPECT_FALSE(finish_review_exists_for_run(ledger["entries"], std::string(64, 'd')));
    // A second review of run "c" is refused although its document is new, just as for the arena
    // decision.
    EXPECT_EQ(append(ledger, "tolvenar_stack_finish_review_recorded",
                     json{{"run", std::string(64, 'c')}, {"second", true}})
                  .error(),
              "Une revue de finition existe deja pour ce run Tolvenar.");
}

// A board result padded to exactly `bytes` of compact JSON.
json board_source_of_size(std::size_t bytes) {
    json source = board_source();
    source["padding"] = "";
    // Measured with the empty member already in place, so its name, quotes and comma are counted.
    // Each 'x' then adds exactly one byte, as it needs no escape. `bytes` must be at least `base`,
    // because the subtraction is unsigned.
    const std::size_t base = source.dump().size();
    source["padding"] = std::string(bytes - base, 'x');
    return source;
}

TEST_F(EvidenceAppend, SourceSizeCapIsTenMebibytesOfCompactText) {
    const json at_cap = board_source_of_size(kMaxEvidenceSourceBytes);
    // Confirms the helper before relying on it: a source one byte short would pass the next step
    // without testing the boundary.
    ASSERT_EQ(at_cap.dump().size(), kMaxEvidenceSourceBytes);
    json ledger = appended(new_evidence_ledger(1).value(), "board_observed", at_cap);
    // The entry keeps digests and counts, never the padding.
    EXPECT_LT(ledger["entries"][0].dump().size(), 4096u);

    // The cap is inclusive: exactly kMaxEvidenceSourceBytes was accepted above, and a single byte
    // more is refused.
    EXPECT_EQ(
        append(ledger, "board_observed", board_source_of_size(kMaxEvidenceSourceBytes + 1)).error(),
        "Source Evidence Ledger trop volumineuse.");
}

TEST_F(EvidenceAppend, RefusesWhatCannotBeKeptSafely) {
    // 70 * 1024 is 71,680 bytes, far below the cap on the source, so the refusal comes from a
    // separate limit on what is copied into the entry.
    json huge_claim = {{"result", {{"claims", {{"copied", std::string(70 * 1024, 'x')}}}}}};
    EXPECT_EQ(append(new_evidence_ledger(1).value(), "workstack_compiled", huge_claim).error(),
              "Preuves copiees trop volumineuses pour Evidence Ledger.");

    // The byte 0xff cannot occur in UTF-8, so the source cannot be written as JSON text. Only the
    // start of the message is compared, as what follows is the detail of the failure.
    auto bad_text = append(new_evidence_ledger(1).value(), "board_observed", json{{"a", "\xff"}});
    ASSERT_FALSE(bad_text.has_value());
    EXPECT_TRUE(bad_text.error().starts_with("Source Evidence Ledger non serialisable: "));

    json broken = ledger_with_entries(2);
    // The second entry now claims place 5. The append has to refuse the ledger itself, even though
    // the new source is a good one.
    broken["entries"][1]["sequence"] = 5;
    EXPECT_EQ(append(broken, "board_observed", board_source()).error(),
              "Sequence Evidence Ledger invalide.");
}

} // namespace
} // namespace kelvanor
