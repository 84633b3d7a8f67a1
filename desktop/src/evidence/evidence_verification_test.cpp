/*
 * Exercises sealing and verification through the returned error texts. The tamper table breaks a
 * valid ledger, and the expected message shows which check answers first. Whether a case reseals
 * afterwards matters: without it stale digests remain, and the case relies on an earlier check
 * refusing the ledger before they are compared, or on the stale digest being the fault itself. The
 * policy table replaces the blocks of a single entry and reseals, so the entry policy alone
 * decides the verdict.
 */
#include "evidence/evidence_verification.hpp"

#include "evidence/evidence_documents.hpp"
#include "evidence/ledger_fixtures_test.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::chained_entry;
using test::ledger_with_entries;
using test::reseal_from;

// std::toupper needs a value that fits unsigned char; a negative plain char would be undefined
// behaviour, hence the parameter type.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

TEST(EvidenceVerification, NewLedgerIsSealedAndEmpty) {
    // The time 4242 must show up in last_verified_at_ms, while the id, both ledger times and the
    // head stay null: nothing has been recorded yet.
    const json ledger = new_evidence_ledger(4242).value();
    EXPECT_TRUE(check_evidence_ledger_contract(ledger).has_value());
    EXPECT_TRUE(ledger["ledger_id"].is_null());
    EXPECT_TRUE(ledger["created_at_ms"].is_null());
    EXPECT_TRUE(ledger["updated_at_ms"].is_null());
    EXPECT_TRUE(ledger["head_digest"].is_null());
    EXPECT_EQ(ledger["entries"], json::array());
    EXPECT_EQ(ledger["migration_history"], json::array());
    EXPECT_EQ(
        ledger["verification"],
        (json{{"chain_valid", true}, {"entries_verified", 0}, {"last_verified_at_ms", 4242}}));
    // Compared as a whole object, so a flag added to the policy or dropped from it fails the test
    // too.
    EXPECT_EQ(ledger["policy"], (json{{"local_only", true},
                                      {"append_only_between_resets", true},
                                      {"raw_source_documents_stored", false},
                                      {"raw_prompts_stored", false},
                                      {"raw_model_outputs_stored", false},
                                      {"credentials_stored", false},
                                      {"human_decision_required_for_execution", true}}));
    EXPECT_EQ(ledger["integrity"]["algorithm"], "SHA-256");
    EXPECT_EQ(ledger["integrity"]["canonicalization"], "recursive-key-sort-json-v1");
    EXPECT_EQ(ledger["integrity"]["scope"], "canonical_document_without_integrity");
    EXPECT_EQ(ledger["integrity"].size(), 4u);
}

TEST(EvidenceVerification, SealCoversEverythingButIntegrity) {
    // The input already carries an integrity block. Its digest "old" must not enter the new one,
    // and its `extra` member must vanish, because the block is replaced whole and not merged.
    auto sealed = seal_evidence_document(
        {{"b", 1.0}, {"a", "x"}, {"integrity", {{"digest", "old"}, {"extra", 1}}}});
    ASSERT_TRUE(sealed.has_value());
    const json document = *sealed;
    // The page's number form: 1.0 is written as 1, so the digest equals the
    // one of the integer document the page would hand back.
    EXPECT_EQ(document["integrity"]["digest"], evidence_digest(json{{"a", "x"}, {"b", 1}}));
    EXPECT_FALSE(document["integrity"].contains("extra"));
    auto checked = check_evidence_integrity(document, "de test");
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(*checked, document["integrity"]["digest"]);

    // An array has no named members to hold an integrity block, so sealing it is an error.
    auto not_object = seal_evidence_document(json::array({1}));
    ASSERT_FALSE(not_object.has_value());
    EXPECT_EQ(not_object.error(), "Document Evidence Ledger invalide.");
}

// `tamper` edits a valid ledger of three entries in place; `message` is the full text of the first
// check that must refuse it.
struct TamperCase {
    const char* name;
    std::function<void(json&)> tamper;
    const char* message;
};

class EvidenceTamper : public ::testing::TestWithParam<TamperCase> {};

TEST_P(EvidenceTamper, FirstBrokenLinkIsNamed) {
    json ledger = ledger_with_entries(3);
    // Establishes that the fixture is valid, so the refusal below can come only from the
    // tampering.
    ASSERT_TRUE(check_evidence_ledger_contract(ledger).has_value());
    GetParam().tamper(ledger);
    // Copied after the tampering: the comparison at the end is with the broken ledger, not the
    // valid one.
    const json before = ledger;
    auto verdict = check_evidence_ledger_contract(ledger);
    ASSERT_FALSE(verdict.has_value());
    EXPECT_EQ(verdict.error(), GetParam().message);
    EXPECT_EQ(ledger, before); // verification never repairs
}

// `i` counts from 0, while `sequence` counts from 1. The reference points into the entries array,
// so a case may assign through it or swap two of them, but must not keep it across a change of the
// array's size.
json& entry(json& ledger, std::size_t i) {
    return ledger["entries"][i];
}

// Cases that leave the ledger's digest stale rely on the order of the checks. Removing index 1,
// for example, puts sequence 3 at position 2, and the sequence check answers before that entry's
// link or digest is compared. Only a change that the earlier checks let through, such as the one
// to the verification block, reaches the message about the ledger's own digest.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvidenceTamper,
    ::testing::Values(
        TamperCase{"entry_changed",
                   [](json& l) { entry(l, 1)["evidence"]["claims"]["cards"] = 99; },
                   "Empreinte d'entree incoherente."},
        TamperCase{"entry_changed_and_resealed",
                   [](json& l) {
                       // The new seal gives the second entry another digest, while the third still
                       // links to the old one. The walk therefore passes position 2 and breaks at
                       // 3.
                       entry(l, 1)["recorded_at_ms"] = 5;
                       test::reseal(entry(l, 1));
                   },
                   "Chaine Evidence Ledger rompue."},
        TamperCase{"last_entry_changed_and_resealed",
                   [](json& l) {
                       // No later entry links to the last one, so its changed digest is caught by
                       // the head, which still names the old one.
                       entry(l, 2)["recorded_at_ms"] = 5;
                       test::reseal(entry(l, 2));
                   },
                   "Tete Evidence Ledger incoherente."},
        TamperCase{"entry_removed", [](json& l) { l["entries"].erase(1); },
                   "Sequence Evidence Ledger invalide."},
        TamperCase{"entries_reordered", [](json& l) { std::swap(entry(l, 1), entry(l, 2)); },
                   "Sequence Evidence Ledger invalide."},
        TamperCase{"reordered_and_renumbered",
                   [](json& l) {
                       // With the numbers put right, the former second entry stands first and
                       // still carries a link, where the first entry must have none.
                       std::swap(entry(l, 0), entry(l, 1));
                       entry(l, 0)["sequence"] = 1;
                       entry(l, 1)["sequence"] = 2;
                   },
                   "Chaine Evidence Ledger rompue."},
        TamperCase{"digest_upper_case",
                   [](json& l) {
                       // The first entry fails on its own digest, compared byte for byte, before
                       // the second entry's updated link is reached.
                       entry(l, 0)["integrity"]["digest"] =
                           upper(entry(l, 0)["integrity"]["digest"].get<std::string>());
                       entry(l, 1)["previous_digest"] = entry(l, 0)["integrity"]["digest"];
                   },
                   "Empreinte d'entree incoherente."},
        TamperCase{"digest_not_hex",
                   [](json& l) { entry(l, 0)["integrity"]["digest"] = std::string(64, 'g'); },
                   "Empreinte d'entree absente ou invalide."},
        TamperCase{"previous_link_broken",
                   [](json& l) {
                       entry(l, 2)["previous_digest"] = std::string(64, '0');
                       // The new seal makes the entry's own digest right, which leaves the link as
                       // the entry's only fault.
                       test::reseal(entry(l, 2));
                   },
                   "Chaine Evidence Ledger rompue."},
        TamperCase{"first_entry_links_to_something",
                   [](json& l) { entry(l, 0)["previous_digest"] = std::string(64, '0'); },
                   "Chaine Evidence Ledger rompue."},
        TamperCase{"later_entry_links_to_nothing",
                   [](json& l) { entry(l, 1)["previous_digest"] = nullptr; },
                   "Chaine Evidence Ledger rompue."},
        TamperCase{"sequence_as_float", [](json& l) { entry(l, 0)["sequence"] = 1.0; },
                   "Sequence Evidence Ledger invalide."},
        TamperCase{"sequence_from_zero",
                   [](json& l) {
                       // The first entry then holds 0 where position 1 is expected.
                       for (std::size_t i = 0; i < 3; ++i)
                           entry(l, i)["sequence"] = i;
                   },
                   "Sequence Evidence Ledger invalide."},
        TamperCase{"wrong_sequence_wins_over_broken_chain",
                   [](json& l) {
                       // Two faults in one entry: 7 at position 2 and a missing link. The sequence
                       // is compared first and gives the message.
                       entry(l, 1)["sequence"] = 7;
                       entry(l, 1)["previous_digest"] = nullptr;
                   },
                   "Sequence Evidence Ledger invalide."},
        TamperCase{"other_entry_version",
                   [](json& l) { entry(l, 0)["schema"] = "kelvanor.evidence_entry.v2"; },
                   "Sequence Evidence Ledger invalide."},
        TamperCase{"event_type_missing", [](json& l) { entry(l, 0).erase("event_type"); },
                   "Type d'entree Evidence Ledger absent."},
        TamperCase{"raw_source_stored",
                   [](json& l) { entry(l, 0)["privacy"]["raw_source_stored"] = true; },
                   "Entree Evidence Ledger non conforme a la politique locale."},
        TamperCase{"head_missing_with_entries", [](json& l) { l["head_digest"] = nullptr; },
                   "Tete Evidence Ledger incoherente."},
        TamperCase{"verification_block_changed",
                   [](json& l) { l["verification"]["entries_verified"] = 7; },
                   "Empreinte du Ledger incoherente."},
        TamperCase{"append_only_policy_missing",
                   [](json& l) {
                       l["policy"].erase("append_only_between_resets");
                       // The ledger's own digest holds again, so the missing flag alone causes the
                       // refusal: absent does not count as true.
                       test::reseal(l);
                   },
                   "Politique de confidentialite Evidence Ledger invalide."},
        TamperCase{"raw_documents_policy_string",
                   [](json& l) { l["policy"]["raw_source_documents_stored"] = "false"; },
                   "Politique de confidentialite Evidence Ledger invalide."},
        TamperCase{"entries_not_array", [](json& l) { l["entries"] = json::object(); },
                   "Entrees Evidence Ledger absentes."},
        TamperCase{"storage_version_string", [](json& l) { l["storage_version"] = "2"; },
                   "Contrat Evidence Ledger invalide."},
        TamperCase{"storage_version_float", [](json& l) { l["storage_version"] = 2.0; },
                   "Contrat Evidence Ledger invalide."},
        TamperCase{"migration_history_null", [](json& l) { l["migration_history"] = nullptr; },
                   "Contrat Evidence Ledger invalide."},
        TamperCase{"version_one_schema",
                   [](json& l) { l["schema"] = "kelvanor.evidence_ledger.v1"; },
                   "Contrat Evidence Ledger invalide."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EvidenceVerification, EmptyLedgerHeadMustBeNull) {
    json ledger = new_evidence_ledger(1).value();
    ledger["head_digest"] = "anything";
    // Resealed, so the head is the only fault. With no entries the walk ends without a last
    // digest, which "anything" does not equal.
    test::reseal(ledger);
    EXPECT_EQ(verify_evidence_chain(ledger).error(), "Tete Evidence Ledger incoherente.");
}

TEST(EvidenceVerification, EntryCountCapIsCheckedBeforeTheWalk) {
    json full = ledger_with_entries(kMaxEvidenceEntries);
    EXPECT_TRUE(check_evidence_ledger_contract(full).has_value());

    json over = full;
    over["entries"].push_back(chained_entry(501, full["head_digest"]));
    // A walk would stop at this first entry with the sequence message. Getting the size message
    // shows that the count was compared before it.
    over["entries"][0] = "malformed";
    EXPECT_EQ(verify_evidence_chain(over).error(), "Evidence Ledger trop volumineux.");
}

// The json members replace whole blocks of the entry, so a case states the members the policy
// reads from them, and an omitted one is absent, not inherited from the fixture.
struct PolicyCase {
    const char* name;
    const char* event_type;
    json execution;
    json validation;
    json human_decision;
    json claims;
    bool passes;
};

class EvidencePolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(EvidencePolicy, EntryPolicyByEventType) {
    const PolicyCase& c = GetParam();
    // raw_source_stored comes from the fixture's privacy block, which no case replaces.
    json ledger = ledger_with_entries(1);
    json& e = ledger["entries"][0];
    e["event_type"] = c.event_type;
    e["execution"] = c.execution;
    e["validation"] = c.validation;
    e["human_decision"] = c.human_decision;
    e["evidence"]["claims"] = c.claims;
    // Changed blocks alter the entry's digest, and with it the head and the ledger's digest.
    // Without new seals the passing cases would fail on a digest.
    reseal_from(ledger, 0);
    auto verdict = verify_evidence_chain(ledger);
    if (c.passes) {
        EXPECT_TRUE(verdict.has_value()) << verdict.error();
    } else {
        ASSERT_FALSE(verdict.has_value());
        EXPECT_EQ(verdict.error(), "Entree Evidence Ledger non conforme a la politique locale.");
    }
}

// The policy row's `started` value governs this flag as well as the one in the execution block, so
// a case has to set both.
json started_blocks(bool started) {
    return {{"source_contract_valid", true}, {"independent_run_verification", started}};
}
// `started` and `cost` are json and not bool or double because the type itself is tested: 0 passes
// where 0.0 fails, nullptr is a distinct cost, and the string "true" is no flag.
json execution(json started, json cost, const char* status) {
    return {{"started", started}, {"api_cost_eur", cost}, {"cost_status", status}};
}
const json kExecutionClaims = {{"action", "install_model"}};
// The action "revoke" is used with the export event type too; both commons types share one policy
// row and its two actions.
const json kCommonsClaims = {{"action", "revoke"},
                             {"network_sent", false},
                             {"field_test_proof", false},
                             {"community_verified", false}};
const json kFinishClaims = {
    {"objective_score_modified", false}, {"pareto_eligible", false}, {"winner_declared", false}};

// Neighbouring cases often differ in one value to pin down a rule: the codex pilot passes with a
// null cost and fails with 0. A stack failure given only a stack run's claims is refused, because
// raw_error_stored and comparison_eligible are absent. "Rejected_by_human" fails on its capital
// letter, since words are compared exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvidencePolicy,
    ::testing::Values(
        PolicyCase{"unknown_type_all_false", "some_future_event", json{{"started", false}},
                   started_blocks(false), json::object(), json::object(), true},
        PolicyCase{"unknown_type_started", "some_future_event", json{{"started", true}},
                   started_blocks(true), json::object(), json::object(), false},
        PolicyCase{"execution_ok", "local_action_execution_recorded",
                   execution(true, 0, "local_action_no_api_cost"), started_blocks(true),
                   json{{"status", "explicitly_approved_in_native_ui"}}, kExecutionClaims, true},
        PolicyCase{"execution_cost_float", "local_action_execution_recorded",
                   execution(true, 0.0, "local_action_no_api_cost"), started_blocks(true),
                   json{{"status", "explicitly_approved_in_native_ui"}}, kExecutionClaims, false},
        PolicyCase{"execution_started_string", "local_action_execution_recorded",
                   execution("true", 0, "local_action_no_api_cost"), started_blocks(true),
                   json{{"status", "explicitly_approved_in_native_ui"}}, kExecutionClaims, false},
        PolicyCase{"execution_unknown_action", "local_action_execution_recorded",
                   execution(true, 0, "local_action_no_api_cost"), started_blocks(true),
                   json{{"status", "explicitly_approved_in_native_ui"}},
                   json{{"action", "delete_disk"}}, false},
        PolicyCase{"codex_pilot_cost_null", "workstack_arena_codex_pilot_verified",
                   execution(true, nullptr, "vendor_cli_quota_or_cost_unknown"),
                   started_blocks(true), json{{"status", "explicitly_confirmed_codex_cli_pilot"}},
                   json::object(), true},
        PolicyCase{"codex_pilot_cost_zero", "workstack_arena_codex_pilot_verified",
                   execution(true, 0, "vendor_cli_quota_or_cost_unknown"), started_blocks(true),
                   json{{"status", "explicitly_confirmed_codex_cli_pilot"}}, json::object(), false},
        PolicyCase{"commons_export_carrying_revocation", "benchmark_commons_export_recorded",
                   execution(true, 0, "local_export_no_api_cost"), started_blocks(true),
                   json{{"status", "explicitly_revoked_in_native_ui"}}, kCommonsClaims, true},
        PolicyCase{
            "commons_network_sent_missing", "benchmark_commons_revocation_recorded",
            execution(true, 0, "local_export_no_api_cost"), started_blocks(true),
            json{{"status", "explicitly_revoked_in_native_ui"}},
            json{{"action", "revoke"}, {"field_test_proof", false}, {"community_verified", false}},
            false},
        PolicyCase{"finish_review_ok", "tolvenar_stack_finish_review_recorded",
                   execution(false, 0, "not_incurred"), started_blocks(false),
                   json{{"status", "structured_owner_finish_recorded"}}, kFinishClaims, true},
        PolicyCase{"finish_review_winner", "tolvenar_stack_finish_review_recorded",
                   execution(false, 0, "not_incurred"), started_blocks(false),
                   json{{"status", "structured_owner_finish_recorded"}},
                   json{{"objective_score_modified", false},
                        {"pareto_eligible", false},
                        {"winner_declared", true}},
                   false},
        PolicyCase{"stack_run_ignores_cost", "tolvenar_stack_run_verified",
                   execution(true, 3.5, "declared_observation_with_unknowns_preserved"),
                   started_blocks(true),
                   json{{"status", "explicitly_selected_and_confirmed_in_native_ui"}},
                   json{{"subscription_automation", false}, {"winner_declared", false}}, true},
        PolicyCase{"stack_failure_needs_its_flags", "tolvenar_stack_failure_recorded",
                   execution(true, 3.5, "declared_observation_with_unknowns_preserved"),
                   started_blocks(true),
                   json{{"status", "explicitly_selected_and_confirmed_in_native_ui"}},
                   json{{"subscription_automation", false}, {"winner_declared", false}}, false},
        PolicyCase{"human_review_status_case", "workstack_human_review_recorded",
                   execution(false, 0, "not_incurred"), started_blocks(false),
                   json{{"status", "Rejected_by_human"}}, json::object(), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvanor
