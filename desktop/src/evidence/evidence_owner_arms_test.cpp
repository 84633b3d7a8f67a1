// Every claims arm the ledger builds, held to the rules they share: the
// owner's validator runs first and alone decides a refusal; each arm's entry
// passes the local policy of the ledger's verification, in the backend and
// in the page; and outside tests no arm runs until its owner installs it
// with its real validator.
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_claims.hpp"
#include "evidence/evidence_page_bridge_test.hpp"
#include "evidence/evidence_verification.hpp"
#include "evidence/local_action_fixtures_test.hpp"
#include "evidence/owner_fixtures_test.hpp"
#include "evidence/tolvenar_run_claims.hpp"
#include "evidence/tolvenar_stack_claims.hpp"
#include "evidence/workstack_routing_claims.hpp"
#include "support/required_tools.hpp"

#include <gtest/gtest.h>
#include <set>

namespace kelvanor {
namespace {

using test::OwnerSeal;

struct OwnerArm {
    const char* event_type;
    EvidenceClaimsArmOf arm;
    const char* fixture;
    OwnerSeal seal = OwnerSeal::shared;
};

const std::vector<OwnerArm>& owner_arms() {
    static const std::vector<OwnerArm> arms = {
        {"workstack_compiled", workstack_compiled_claims, "workstack"},
        {"capability_routing_proposed", capability_routing_claims, "capability_router_result"},
        {"workstack_arena_codex_pilot_verified", workstack_arena_pilot_claims,
         "workstack_arena_run_result"},
        {"workstack_human_review_recorded", workstack_human_review_claims,
         "workstack_human_review_result"},
        {"tolvenar_isolation_probed", tolvenar_isolation_claims, "isolation_probe_result"},
        {"tolvenar_experiment_compiled", tolvenar_experiment_claims, "tolvenar_compile_result"},
        {"tolvenar_reference_pilot_verified", tolvenar_reference_pilot_claims,
         "reference_pilot_result"},
        {"tolvenar_ollama_candidate_verified", tolvenar_ollama_candidate_claims,
         "ollama_candidate_result"},
        {"tolvenar_stack_finish_review_recorded", tolvenar_finish_review_claims, "finish_review",
         OwnerSeal::stack},
        {"tolvenar_stack_run_verified", tolvenar_stack_run_claims, "stack_run_result",
         OwnerSeal::stack},
        {"tolvenar_stack_failure_recorded", tolvenar_stack_failure_claims, "stack_failure_receipt",
         OwnerSeal::stack},
        {"tolvenar_stack_scoreboard_compiled", tolvenar_stack_scoreboard_claims, "stack_scoreboard",
         OwnerSeal::stack},
        {"tolvenar_stack_compass_compiled", tolvenar_stack_compass_claims, "stack_compass",
         OwnerSeal::stack},
    };
    return arms;
}

json fixture_of(const OwnerArm& row) {
    return test::owner_document(row.fixture, {}, row.seal);
}

TEST(EvidenceOwnerArms, TheOwnersRefusalComesFirstAndUnchanged) {
    for (const auto& row : owner_arms()) {
        const json source = fixture_of(row);
        int calls = 0;
        const EvidenceSourceValidator counting = [&](const json& seen) -> Result<void> {
            ++calls;
            // The very document, by reference: the arm copies nothing first.
            EXPECT_EQ(&seen, &source) << row.event_type;
            return fail(test::kOwnerRefusal);
        };
        EXPECT_EQ(row.arm(counting, source).error(), test::kOwnerRefusal) << row.event_type;
        EXPECT_EQ(calls, 1) << row.event_type;
        // Even a document every rule of the arm would refuse gets the owner's text.
        EXPECT_EQ(row.arm(test::refusing_owner(), json("not a document")).error(),
                  test::kOwnerRefusal)
            << row.event_type;
    }
}

TEST(EvidenceOwnerArms, NoArmRunsBeforeItsOwnerInstallsIt) {
    const EvidenceClaimsArms none;
    for (const auto& row : owner_arms()) {
        EXPECT_EQ(derive_evidence_claims(none, row.event_type, fixture_of(row)).error(),
                  "Controle de source Evidence Ledger indisponible pour ce type de preuve.")
            << row.event_type;
    }
    // The ledger's own arms are there from the start.
    EXPECT_TRUE(
        derive_evidence_claims(none, "local_action_decision_recorded", test::rejection_receipt())
            .has_value());
}

// Numbers in a result that are not integers, by pointer.
void collect_non_integers(const json& value, const std::string& at, std::set<std::string>& out) {
    if (value.is_number_float())
        out.insert(at);
    if (value.is_structured()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            collect_non_integers(it.value(), at + "/" + (value.is_object() ? it.key() : "*"), out);
    }
}

struct LedgerRow {
    std::string event_type;
    json ledger;
};

// One entry per arm, each appended alone to an empty ledger.
std::vector<LedgerRow> one_entry_ledgers() {
    EvidenceClaimsArms arms;
    for (const auto& row : owner_arms())
        EXPECT_TRUE(arms.install(row.event_type,
                                 bind_evidence_claims_arm(row.arm, test::accepting_owner())));
    std::vector<std::pair<std::string, json>> sources;
    for (const auto& row : owner_arms())
        sources.emplace_back(row.event_type, fixture_of(row));
    sources.emplace_back("local_action_decision_recorded", test::rejection_receipt());
    sources.emplace_back("local_action_execution_recorded", test::execution_receipt("failed"));

    std::vector<LedgerRow> ledgers;
    const json empty = new_evidence_ledger(1'785'000'000'000).value();
    for (const auto& [type, source] : sources) {
        auto outcome = append_evidence_core(empty, type, source, 1'785'000'000'001, arms);
        EXPECT_TRUE(outcome.has_value()) << type << ": " << (outcome ? "" : outcome.error());
        if (outcome)
            ledgers.push_back({type, std::move(outcome->ledger)});
    }
    return ledgers;
}

TEST(EvidenceOwnerArms, EachEntryPassesTheLocalPolicyInBothVerifiers) {
    const std::vector<LedgerRow> rows = one_entry_ledgers();
    ASSERT_EQ(rows.size(), owner_arms().size() + 2);
    std::vector<json> ledgers;
    for (const auto& row : rows) {
        const auto verdict = check_evidence_ledger_contract(row.ledger);
        EXPECT_TRUE(verdict.has_value()) << row.event_type << ": " << verdict.error();
        // Counts, times and zero costs are integers; only the run's declared
        // cost copies are fractions.
        std::set<std::string> floats;
        collect_non_integers(row.ledger["entries"][0], "", floats);
        const std::set<std::string> expected =
            row.event_type == "tolvenar_stack_run_verified"
                ? std::set<
                      std::string>{"/evidence/claims/known_marginal_components_eur/api_overage",
                                   "/execution/api_cost_eur"}
                : std::set<std::string>{};
        EXPECT_EQ(floats, expected) << row.event_type;
        ledgers.push_back(row.ledger);
    }

    test::EvidencePageBridge page;
    KELVANOR_SKIP_WITHOUT(page.available(), "node or the page bridge script");
    const auto verdicts = page.verdicts(ledgers);
    for (std::size_t i = 0; i < verdicts.size() && i < rows.size(); ++i)
        EXPECT_EQ(verdicts[i], "") << rows[i].event_type;
}

} // namespace
} // namespace kelvanor
