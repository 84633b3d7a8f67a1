/*
 * Drives a network revocation against a registry file on disk and an in-memory commons state.
 * Preparation puts the contribution id in the state's set of network operations; the store writes
 * the service's receipt into the matching export entry and takes the id out again. The cases cover
 * refusals, the full path with a repeated and a conflicting receipt, and a store on another thread
 * while prepares run.
 */
#include "commons/commons_network_revoke.hpp"

#include "commons/commons_flow_fixture_test.hpp"

#include <thread>

namespace kelvanor {
namespace {

using test::kNow;

class CommonsNetworkRevoke : public test::CommonsFlow {
  protected:
    // An export whose registry entry the maker's service has accepted, as a
    // registry written elsewhere would hold it.
    json submitted_export() {
        const json receipt = exported(request())["receipt"];
        json registry = registry_on_disk();
        json& entry = registry["exports"][0];
        // The entry's time must equal the receipt's own, so both use kNow + 5; the write validates
        // the registry and would refuse a mismatch.
        entry["server_submission_receipt"] = test::server_submission_receipt(entry, kNow + 5);
        entry["server_submitted_at_ms"] = kNow + 5;
        EXPECT_TRUE(write_commons_registry(registry_path(), registry, kNow + 5));
        return entry;
    }
    RevokeContributionNetworkRequest network_request(const json& entry) const {
        return {"kelvanor.benchmark_commons.network_revoke_request.v1", entry["contribution_id"],
                entry["document_sha256"], true};
    }
    Result<json> store(const json& entry, const json& receipt) {
        return store_commons_server_revocation(
            app(), *state_, entry["contribution_id"].get<std::string>(),
            entry["document_sha256"].get<std::string>(), receipt);
    }
    bool guarded() {
        return !state_->with_lock([](CommonsWork& w) { return w.network_operations.empty(); })
                    .value();
    }
};

TEST_F(CommonsNetworkRevoke, PreparationRefusals) {
    // Exported but not submitted, so the entry is found and then refused for want of a submission
    // receipt.
    const json own = exported(request())["receipt"];
    EXPECT_EQ(prepare_commons_network_revoke(app(), *state_, network_request(own)).error(),
              "Aucune soumission serveur active pour cette contribution.");
    EXPECT_FALSE(guarded());

    auto unconfirmed = network_request(own);
    unconfirmed.confirmed_in_native_ui = false;
    EXPECT_EQ(prepare_commons_network_revoke(app(), *state_, unconfirmed).error(),
              "Confirmation de revocation reseau requise.");
    auto short_id = network_request(own);
    short_id.contribution_id = "bc-" + std::string(23, 'a');
    EXPECT_EQ(prepare_commons_network_revoke(app(), *state_, short_id).error(),
              "Identite de contribution reseau invalide.");
    auto unknown = network_request(own);
    // A well-formed digest passes the identity check; the lookup then fails because id and digest
    // must both match the same entry.
    unknown.document_sha256 = std::string(64, 'a');
    EXPECT_EQ(prepare_commons_network_revoke(app(), *state_, unknown).error(),
              "Contribution locale Benchmark Commons introuvable.");
}

TEST_F(CommonsNetworkRevoke, GuardedFromPreparationToStore) {
    const json entry = submitted_export();
    auto spaced = network_request(entry);
    // The padding must not end up in the guard: the plain request below has to collide with this
    // one.
    spaced.contribution_id = "  " + spaced.contribution_id + " ";
    spaced.document_sha256 += "\t";
    ASSERT_TRUE(prepare_commons_network_revoke(app(), *state_, spaced));
    EXPECT_TRUE(guarded());
    EXPECT_EQ(prepare_commons_network_revoke(app(), *state_, network_request(entry)).error(),
              "Une operation reseau Benchmark Commons est deja en cours.");
    EXPECT_EQ(revoke(entry).error(), "Une operation reseau Benchmark Commons est en cours.");
    EXPECT_TRUE(status().value()["network_operation_in_progress"].get<bool>());

    // A receipt for another document: refused, and the guard is free again.
    json other = test::server_revocation_receipt(entry, kNow + 20);
    other["document_sha256"] = std::string(64, '0');
    EXPECT_EQ(store(entry, other).error(),
              "Recu de revocation serveur detache de la contribution.");
    EXPECT_FALSE(guarded());
    // The same receipt now fails differently: the guard is looked for before the receipt is
    // compared, and the refused store has already freed it.
    EXPECT_EQ(store(entry, other).error(),
              "Revocation serveur non initiee par l'interface native.");

    // Preparing again works, as the refused store left neither a guard nor a revocation receipt
    // behind.
    ASSERT_TRUE(prepare_commons_network_revoke(app(), *state_, network_request(entry)));
    const json receipt = test::server_revocation_receipt(entry, kNow + 20);
    const json stored = store(entry, receipt).value();
    EXPECT_EQ(stored, (json{{"recorded", true},
                            {"duplicate", false},
                            {"server_receipt_digest", std::string(64, 'e')}}));
    EXPECT_FALSE(guarded());
    const json held = registry_on_disk()["exports"][0];
    EXPECT_EQ(held["server_revocation_receipt"], receipt);
    EXPECT_EQ(held["server_revoked_at_ms"], kNow + 20);
    EXPECT_EQ(status().value()["registry"]["exports"][0]["server"]["status"], "revoked");

    // The same receipt again changes nothing on disk; another one conflicts.
    const std::string before = test::read_text_file(registry_path());
    // The store has already freed the id, so this also shows that releasing an id that is not
    // guarded succeeds.
    ASSERT_TRUE(
        release_commons_network_operation(*state_, entry["contribution_id"].get<std::string>()));
    // Preparation would now refuse this entry for its revocation receipt, so the id is guarded by
    // hand to reach the store's own check for a receipt already held.
    ASSERT_TRUE(state_->with_lock([&](CommonsWork& w) {
        w.network_operations.insert(entry["contribution_id"].get<std::string>());
    }));
    EXPECT_TRUE(store(entry, receipt).value()["duplicate"].get<bool>());
    EXPECT_EQ(test::read_text_file(registry_path()), before);
    ASSERT_TRUE(state_->with_lock([&](CommonsWork& w) {
        w.network_operations.insert(entry["contribution_id"].get<std::string>());
    }));
    json conflicting = receipt;
    conflicting["server_digest_declaration"]["digest"] = std::string(64, 'f');
    EXPECT_EQ(store(entry, conflicting).error(),
              "Le recu de revocation serveur existant est en conflit.");
    EXPECT_EQ(prepare_commons_network_revoke(app(), *state_, network_request(entry)).error(),
              "Cette contribution possede deja un recu de revocation serveur.");

    // Withdrawn on the service: the local revocation may go on.
    EXPECT_TRUE(revoke(entry));
}

TEST_F(CommonsNetworkRevoke, AStoreFromAPoolThreadDuringPreparesLosesNoWrite) {
    const json entry = submitted_export();
    json registry = registry_on_disk();
    // The lifetime ends at kNow + 10 exactly, with the issue time moved back by the whole span so
    // that it stays before the expiry and the registry still validates.
    registry["pseudonym"]["issued_at_ms"] = kNow + 10 - kPseudonymLifetimeMs;
    registry["pseudonym"]["expires_at_ms"] = kNow + 10;
    ASSERT_TRUE(write_commons_registry(registry_path(), registry, kNow + 5));
    // Five milliseconds before the expiry, so no renewal falls due during the preparation and it
    // is left to the race below.
    clock_ = kNow + 5;
    ASSERT_TRUE(prepare_commons_network_revoke(app(), *state_, network_request(entry)));
    // From now on the pseudonym has expired: whichever of the store and the
    // prepares loads first writes the renewal, and the store writes its
    // receipt; neither may overwrite the other.
    clock_ = kNow + 10;

    std::thread pool(
        [&] { EXPECT_TRUE(store(entry, test::server_revocation_receipt(entry, kNow + 20))); });
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(prepare(request(kNow - 100'000 - i)));
    // The file is read only after the pool thread has ended, or the store might not have written
    // yet.
    pool.join();

    const json on_disk = registry_on_disk();
    EXPECT_TRUE(validate_commons_registry(on_disk));
    EXPECT_EQ(on_disk["exports"][0]["server_revocation_receipt"],
              test::server_revocation_receipt(entry, kNow + 20));
    // An expiry past the clock shows that the renewal survived, as the check above does for the
    // receipt.
    EXPECT_GT(on_disk["pseudonym"]["expires_at_ms"].get<std::uint64_t>(), kNow + 10);
}

} // namespace
} // namespace kelvanor
