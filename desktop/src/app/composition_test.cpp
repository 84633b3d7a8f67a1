#include "app/composition.hpp"
#include "commons/commons_state.hpp"
#include "image/image_states.hpp"
#include "ollama/active_installs.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

constexpr std::string_view kNoArm =
    "Controle de source Evidence Ledger indisponible pour ce type de preuve.";

TEST(Composition, FourEmptyStatesAreHeld) {
    auto composition = compose_application();
    ASSERT_TRUE(composition) << composition.error();
    const Composition& held = **composition;
    ASSERT_TRUE(held.installs && held.commons && held.image_benchmark && held.image_library);
    EXPECT_EQ(held.installs->cancel("llama3"), Result<std::optional<ActiveInstalls::Cancelled>>());
    EXPECT_EQ(held.image_benchmark->get(std::nullopt), Result<json>(nullptr));
    EXPECT_EQ(held.image_library->get(std::nullopt), Result<json>(nullptr));
}

TEST(Composition, TwoCompositionsInOneProcessShareNoLock) {
    auto first = compose_application();
    auto second = compose_application();
    ASSERT_TRUE(first && second);
    const Composition& a = **first;
    const Composition& b = **second;
    EXPECT_NE(&a.ledger->lock, &b.ledger->lock);
    EXPECT_NE(&a.ledger->arms, &b.ledger->arms);
    EXPECT_NE(a.history, b.history);
    EXPECT_NE(a.proof_export, b.proof_export);
    EXPECT_NE(a.lane, b.lane);
    EXPECT_NE(a.bridge, b.bridge);
    EXPECT_NE(a.installs, b.installs);
    EXPECT_NE(a.commons, b.commons);
    EXPECT_NE(a.image_benchmark, b.image_benchmark);
    EXPECT_NE(a.image_library, b.image_library);

    // A lock broken in one leaves the other's ledger usable.
    a.ledger->lock.mark_broken();
    EXPECT_FALSE(a.ledger->lock.with_lock([](auto&) { return 0; }));
    EXPECT_TRUE(b.ledger->lock.with_lock([](auto&) { return 0; }));
}

TEST(Composition, ClaimsArmsAreInstalledOnlyWithTheirOwnersValidators) {
    auto composition = compose_application();
    ASSERT_TRUE(composition);
    const EvidenceClaimsArms& arms = (*composition)->ledger->arms;
    // The commons own their receipts: their validator answers, with its own
    // text, for a document that is no receipt.
    for (const std::string_view type :
         {"benchmark_commons_export_recorded", "benchmark_commons_revocation_recorded",
          "workstack_arena_codex_pilot_verified", "workstack_human_review_recorded"}) {
        const auto claims = derive_evidence_claims(arms, type, json::object());
        ASSERT_FALSE(claims) << type;
        EXPECT_NE(claims.error(), kNoArm) << type;
    }
    // The stack arena owns its attempt documents, its scoreboards and its
    // finish reviews.
    EXPECT_EQ(derive_evidence_claims(arms, "tolvenar_stack_run_verified", json::object()).error(),
              "Tache du run Tolvenar absente.");
    EXPECT_EQ(
        derive_evidence_claims(arms, "tolvenar_stack_failure_recorded", json::object()).error(),
        "Tache du recu Tolvenar absente.");
    EXPECT_EQ(
        derive_evidence_claims(arms, "tolvenar_stack_scoreboard_compiled", json::object()).error(),
        "Tache du tableau Tolvenar absente.");
    EXPECT_EQ(derive_evidence_claims(arms, "tolvenar_stack_finish_review_recorded", json::object())
                  .error(),
              "Champs recu de finition inattendus.");
    // The compass owns its own arm: an empty object is no compass.
    EXPECT_EQ(
        derive_evidence_claims(arms, "tolvenar_stack_compass_compiled", json::object()).error(),
        "Boussole Tolvenar trompeuse.");
    // A test's own composition starts with no arm at all.
    const Composition bare;
    EXPECT_EQ(derive_evidence_claims(bare.ledger->arms, "benchmark_commons_export_recorded",
                                     json::object())
                  .error(),
              kNoArm);
}

} // namespace
} // namespace kelvanor
