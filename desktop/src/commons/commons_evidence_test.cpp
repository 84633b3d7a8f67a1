// The commons' arm of the evidence ledger, held to the same rows as the
// ledger's own arms: its claims, and an entry that passes the ledger's local
// policy in the backend and in the page.
#include "commons/commons_evidence.hpp"

#include "commons/commons_documents.hpp"
#include "commons/commons_receipt.hpp"
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_page_bridge_test.hpp"
#include "evidence/evidence_verification.hpp"
#include "support/required_tools.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// A fixed time keeps the receipts and ledgers the same from run to run; the appends below use kAt
// + 1, just after the ledger's creation.
constexpr std::uint64_t kAt = 1'800'000'000'000;

json receipt(const char* action) {
    // The view compares the characters; comparing the two char pointers would not.
    const bool revoke = std::string_view(action) == "revoke";
    // The members are given by position, so they must follow the order of the receipt's fields.
    // The last one, the deleted flag, is true only for a revocation, and value() throws if the
    // receipt cannot be built.
    return build_commons_receipt({action, "bc-" + std::string(24, '1'), std::string(64, '2'),
                                  std::string(64, '3'), "downloads",
                                  "kelvanor-benchmark-bc-111.json", kAt, revoke})
        .value();
}

// The receipt changed by `change`, sealed again.
json resealed(json document, const std::function<void(json&)>& change) {
    change(document);
    // Without a new seal the digest would no longer match, and the claims would be refused for
    // that before the change itself could be tested.
    EXPECT_TRUE(seal_commons_document(document).has_value());
    return document;
}

TEST(CommonsEvidenceClaims, ProofLevelFollowsTheActionAndFixedFlagsStayFalse) {
    const json exported = receipt("export");
    const auto claims = commons_evidence_claims(exported);
    ASSERT_TRUE(claims.has_value()) << claims.error();
    // The whole document is compared, so a claim that is added, dropped or renamed fails here as
    // well as one with a wrong value.
    const json expected = {
        {"actor", {{"kind", "human_operator"}, {"id", "local_owner"}}},
        {"workstack_id", nullptr},
        {"proof_level", "signed_local_opt_in_export_receipt"},
        {"source_integrity_sha256", exported["integrity"]["digest"]},
        {"claims",
         {{"action", "export"},
          {"contribution_id", "bc-" + std::string(24, '1')},
          {"observation_sha256", std::string(64, '2')},
          {"document_sha256", std::string(64, '3')},
          {"destination", "downloads"},
          {"filename", "kelvanor-benchmark-bc-111.json"},
          {"file_deleted", false},
          {"path_stored", false},
          {"network_sent", false},
          {"field_test_proof", false},
          {"community_verified", false},
          {"leaderboard_eligible", false},
          {"prompt_stored", false},
          {"model_output_stored", false},
          {"machine_key_stored", false}}},
        {"execution",
         {{"started", true},
          {"latency_ms", 0},
          {"api_cost_eur", 0},
          {"cost_status", "local_export_no_api_cost"}}},
        {"validation", {{"source_contract_valid", true}, {"independent_run_verification", true}}},
        {"human_decision", {{"status", "explicitly_approved_in_native_ui"}, {"native_ui", true}}},
    };
    EXPECT_EQ(*claims, expected);

    // Only what the action alters is checked again: the proof level, the deleted flag and the
    // decision.
    const auto revoked = commons_evidence_claims(receipt("revoke"));
    ASSERT_TRUE(revoked.has_value()) << revoked.error();
    EXPECT_EQ((*revoked)["proof_level"], "signed_local_opt_in_revocation_receipt");
    EXPECT_EQ((*revoked)["claims"]["file_deleted"], true);
    EXPECT_EQ((*revoked)["human_decision"]["status"], "explicitly_revoked_in_native_ui");

    // Members of the fixed claims' names in the receipt change nothing, and a
    // receipt without its file block copies nulls and false.
    const auto bare = commons_evidence_claims(resealed(exported, [](json& r) {
        // Taking out the whole block leaves /file/destination, /file/filename and /file/deleted
        // without a parent, not just without a value.
        r.erase("file");
        r["path_stored"] = true;
        r["machine_key_stored"] = true;
    }));
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_EQ((*bare)["claims"]["destination"], nullptr);
    EXPECT_EQ((*bare)["claims"]["filename"], nullptr);
    EXPECT_EQ((*bare)["claims"]["file_deleted"], false);
    EXPECT_EQ((*bare)["claims"]["path_stored"], false);
    EXPECT_EQ((*bare)["claims"]["machine_key_stored"], false);

    json tampered = exported;
    // Changed but not sealed again, unlike the case above, so the digest check is what must refuse
    // it.
    tampered["file"]["filename"] = "autre.json";
    EXPECT_EQ(commons_evidence_claims(tampered).error(),
              "Empreinte du recu Benchmark Commons incoherente.");
}

TEST(CommonsEvidenceClaims, EntriesPassTheLocalPolicyInBothVerifiers) {
    EvidenceClaimsArms arms;
    // The types are spelled out instead of installed through the module's own function, so
    // changing a constant there without changing it here shows up as a failure.
    for (const char* type :
         {"benchmark_commons_export_recorded", "benchmark_commons_revocation_recorded"})
        ASSERT_TRUE(arms.install(type, commons_evidence_claims));
    struct Row {
        const char* event_type;
        const char* action;
        const char* proof_level;
    };
    // The two types share one policy: a revocation filed as an export passes.
    const Row rows[] = {
        {"benchmark_commons_export_recorded", "export", "signed_local_opt_in_export_receipt"},
        {"benchmark_commons_revocation_recorded", "revoke",
         "signed_local_opt_in_revocation_receipt"},
        {"benchmark_commons_export_recorded", "revoke", "signed_local_opt_in_revocation_receipt"},
    };
    // Each row appends to this same unchanged ledger, which is why its entry is found at index 0
    // below.
    const json empty = new_evidence_ledger(kAt).value();
    std::vector<json> ledgers;
    for (const auto& row : rows) {
        auto outcome =
            append_evidence_core(empty, row.event_type, receipt(row.action), kAt + 1, arms);
        ASSERT_TRUE(outcome.has_value()) << row.event_type << ": " << outcome.error();
        // The proof level comes from the receipt's action: the third row is filed as an export and
        // still reads as a revocation.
        EXPECT_EQ(outcome->ledger["entries"][0]["evidence"]["proof_level"], row.proof_level);
        const auto verdict = check_evidence_ledger_contract(outcome->ledger);
        EXPECT_TRUE(verdict.has_value()) << row.event_type << ": " << verdict.error();
        // The ledger is moved out only after the last check that reads it; the page then judges
        // the same documents as the backend.
        ledgers.push_back(std::move(outcome->ledger));
    }

    test::EvidencePageBridge page;
    // The backend's checks have already run by now, so a machine without the tools skips only the
    // page's half.
    KELVANOR_SKIP_WITHOUT(page.available(), "node or the page bridge script");
    const auto verdicts = page.verdicts(ledgers);
    // Ledgers were added in row order, so verdict i belongs to rows[i]. That holds because a
    // failed append ends the test instead of leaving a gap.
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_EQ(verdicts[i], "") << rows[i].event_type << " " << rows[i].action;
}

} // namespace
} // namespace kelvanor
