/*
 * Builds signed proof bundles from fixed keys, sealed passports and fixture ledgers, then checks
 * what the builder and the verifier accept and refuse. The refusal tests compare exact error
 * texts, because the text shows which check fired. The verifier stops at its first failing check,
 * so reaching a later one means repairing what an earlier one looks at, through recompute_digest
 * or resign. Signatures on accepted bundles are also put to the openssl command, which therefore
 * has to be installed. Each test makes its own keys and documents and shares no state with the
 * others.
 */
#include "proof/proof_bundle.hpp"

#include "evidence/ledger_fixtures_test.hpp"
#include "proof/passport_check.hpp"
#include "proof/proof_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::key_from_seed_byte;
using test::ledger_with_entries;
using test::openssl_accepts;
using test::sealed_passport;

// On failure this records the error and hands back a null json, since EXPECT does not end the
// function. The fixed default time makes calls with the same ledger give the same export id.
json build(const json& ledger, const ProofSigningKey& key, std::uint64_t at = 1'765'000'000'000) {
    auto bundle = build_proof_bundle(sealed_passport(), ledger, key, at);
    EXPECT_TRUE(bundle.has_value()) << bundle.error();
    return bundle.value_or(json());
}

// What anyone can do without the key: recompute the unkeyed digest.
void recompute_digest(json& bundle) {
    // The integrity and signature blocks are left out because they hold the digest itself and what
    // is made from it. The digest therefore says nothing about the other members of those two
    // blocks, and the verifier must check them separately, as the scope and signed payload cases
    // below show.
    bundle["integrity"]["digest"] =
        canonical_digest_without(bundle, {"integrity", "signature"}, FloatForm::ecmascript);
}

// What only the key's holder can do: digest and sign again.
void resign(json& bundle, const ProofSigningKey& key) {
    // The digest has to be renewed before signing; in the other order the signature would belong
    // to the digest of the earlier content.
    recompute_digest(bundle);
    // The signed message is the digest as text, 64 hexadecimal characters, not the 32 bytes they
    // stand for. openssl_accepts writes the same text into its message file.
    const auto signature =
        ed25519_sign(key.seed.view(), bundle["integrity"]["digest"].get<std::string>());
    bundle["signature"]["signature_base64"] =
        base64_encode({reinterpret_cast<const char*>(signature->data()), signature->size()});
}

Result<json> verify_text(const json& bundle) {
    return verify_proof_bundle(bundle);
}

TEST(ProofBundle, BuildsASignedBundleThatVerifiesHereAndWithOpenssl) {
    const auto key = key_from_seed_byte(1);
    const json ledger = ledger_with_entries(3);
    const json bundle = build(ledger, key);

    // Pins the number of top-level members, so one added or dropped by the builder fails here.
    EXPECT_EQ(bundle.size(), 13u);
    EXPECT_TRUE(bundle["export_id"].get<std::string>().starts_with("proof-"));
    // The 6 characters of "proof-" and 24 digest characters make 30.
    EXPECT_EQ(bundle["export_id"].get<std::string>().size(), 30u);
    EXPECT_EQ(bundle["references"]["ledger_entries"], 3);
    EXPECT_EQ(bundle["references"]["ledger_head_sha256"], ledger["head_digest"]);
    EXPECT_EQ(bundle["documents"]["passport"], sealed_passport());
    EXPECT_EQ(bundle["signer"]["key_id"], proof_key_id(key.public_key));
    // Base64 writes each started group of 3 bytes as 4 characters: the 32 key bytes make 11 groups
    // and 44 characters, the 64 signature bytes make 22 groups and 88.
    EXPECT_EQ(bundle["signer"]["public_key_base64"].get<std::string>().size(), 44u);
    EXPECT_EQ(bundle["signature"]["signature_base64"].get<std::string>().size(), 88u);
    EXPECT_TRUE(openssl_accepts(bundle));

    const auto summary = verify_proof_bundle(bundle);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    // The summary is compared as a whole object, so a member that is missing or added fails as
    // well as a wrong value.
    const json expected = {
        {"schema", "kelvanor.proof_export_verification.v1"},
        {"valid", true},
        {"export_id", bundle["export_id"]},
        {"generated_at_ms", 1'765'000'000'000},
        {"document_sha256", bundle["integrity"]["digest"]},
        {"signature_algorithm", "Ed25519"},
        {"key_id", proof_key_id(key.public_key)},
        {"assurance", "local_installation_continuity"},
        {"ledger_entries", 3},
        {"passport_sha256", sealed_passport()["integrity"]["digest"]},
        {"ledger_sha256", ledger["integrity"]["digest"]},
        {"hardware_attested", false},
        {"owner_identity_verified", false},
        {"kelvanor_server_notarized", false},
        {"network_used", false},
    };
    EXPECT_EQ(*summary, expected);

    // The same inputs give the same id; another time gives another.
    EXPECT_EQ(build(ledger, key)["export_id"], bundle["export_id"]);
    // Only the time differs, 1 instead of the default, so the time must be part of what the id is
    // derived from.
    EXPECT_NE(build(ledger, key, 1)["export_id"], bundle["export_id"]);
}

TEST(ProofBundle, AnEmptyLedgerHasANullHeadAndTheEmptyTextInTheId) {
    const auto key = key_from_seed_byte(1);
    const json bundle = build(ledger_with_entries(0), key, 42);
    EXPECT_TRUE(bundle["references"]["ledger_head_sha256"].is_null());
    EXPECT_EQ(bundle["references"]["ledger_entries"], 0);
    // The source of the id, rebuilt by hand: the time, the ledger head and the two document
    // digests. The signing key is not in it, so two keys signing the same documents at the same
    // time get the same id.
    const json seed = {{"generated_at_ms", 42},
                       {"ledger_head_sha256", ""},
                       {"ledger_sha256", bundle["references"]["ledger_sha256"]},
                       {"passport_sha256", bundle["references"]["passport_sha256"]}};
    // The id keeps the first 24 of the 64 digest characters. The seed holds no floats, so the
    // number form of the digest makes no difference here.
    EXPECT_EQ(bundle["export_id"], "proof-" + canonical_document_digest(seed).substr(0, 24));
    EXPECT_TRUE(verify_proof_bundle(bundle).has_value());
    EXPECT_TRUE(openssl_accepts(bundle));
}

TEST(ProofBundle, BuildingRefusesWhatTheChecksRefuse) {
    const auto key = key_from_seed_byte(1);
    json passport = sealed_passport();
    // The passport was sealed before this edit, so its stored digest no longer matches its
    // content.
    passport["machine"]["cpu"] = "other";
    EXPECT_EQ(test::error_of(build_proof_bundle(passport, ledger_with_entries(1), key, 1)),
              "Checksum de l'instantane incoherent.");
    // Each case below starts from a fresh ledger and a fresh passport, so an earlier edit cannot
    // be the cause of a later refusal.
    json ledger = ledger_with_entries(1);
    ledger["entries"][0]["prompt"] = "raw";
    EXPECT_EQ(test::error_of(build_proof_bundle(sealed_passport(), ledger, key, 1)),
              "Evidence Ledger refuse: un champ sensible ou brut est present.");
    ledger = ledger_with_entries(2);
    ledger["entries"][0]["recorded_at_ms"] = 5;
    // Only the refusal is asserted for a changed entry time; its error text is not pinned.
    EXPECT_FALSE(build_proof_bundle(sealed_passport(), ledger, key, 1).has_value());
    ledger = ledger_with_entries(1);
    ledger["schema"] = "kelvanor.evidence_ledger.v1";
    EXPECT_EQ(test::error_of(build_proof_bundle(sealed_passport(), ledger, key, 1)),
              "Version Evidence Ledger incompatible avec l'export.");
}

TEST(ProofBundle, VerificationRunsItsChecksInOrderWithTheirTexts) {
    const auto key = key_from_seed_byte(1);
    const auto other_key = key_from_seed_byte(2);
    const json original = build(ledger_with_entries(3), key);
    // A second genuine bundle, with another key and another ledger. Members taken from it are well
    // formed, so swapping them in tests whether the parts belong together and not merely their
    // shape.
    const json other = build(ledger_with_entries(1), other_key);

    // What is repaired after the change. With nothing, a change to digested content is stopped at
    // the integrity check at the latest. recompute_digest gets past that check to the key and
    // signature checks, and resign also gives a well-formed signature, made here with the other
    // key.
    enum class After { nothing, recompute_digest, resign };
    struct Case {
        const char* why;
        std::function<void(json&)> change;
        After after;
        std::string text;
    };
    const std::string incompatible = "Dossier de preuve Kelvanor incompatible.";
    const std::string contract = "Contrat de signature du dossier invalide.";
    const std::string integrity = "Integrite du dossier de preuve invalide.";
    // Each row needs the earlier checks to pass, or it would get their text instead. An entry
    // count of 3.0 shows why the references have their own check: the digest's number form writes
    // 3.0 as 3, so the digest alone would not notice. Rows that touch only the signature block
    // need no repair, because the digest leaves that block out.
    const std::vector<Case> cases = {
        {"not an object", [](json& b) { b = json::array({b}); }, After::nothing, incompatible},
        {"other version", [](json& b) { b["bundle_version"] = "1.0.1"; }, After::nothing,
         incompatible},
        {"other key storage", [](json& b) { b["signer"]["key_storage"] = "tpm"; }, After::nothing,
         incompatible},
        {"level missing", [](json& b) { b["assurance"].erase("level"); }, After::nothing,
         incompatible},
        {"deny word in the embedded ledger, before any document check",
         [](json& b) { b["documents"]["evidence_ledger"]["Secret"] = 1; }, After::nothing,
         "Dossier refuse: un champ sensible ou brut est present."},
        {"a flag as a string", [](json& b) { b["assurance"]["network_verified"] = "false"; },
         After::nothing,
         "Contrat de preuve invalide: /assurance/network_verified doit valoir false."},
        {"the first flag wins",
         [](json& b) {
             // The privacy flag is changed first, yet the issuer flag is the one reported: the
             // order comes from the verifier, not from the edits.
             b["privacy"]["local_only"] = false;
             b["issuer"]["network_notary"] = true;
         },
         After::nothing, "Contrat de preuve invalide: /issuer/network_notary doit valoir false."},
        {"no passport", [](json& b) { b["documents"].erase("passport"); }, After::nothing,
         "Instantane absent du dossier."},
        {"no ledger", [](json& b) { b["documents"].erase("evidence_ledger"); }, After::nothing,
         "Evidence Ledger absent du dossier."},
        {"passport changed", [](json& b) { b["documents"]["passport"]["machine"]["cpu"] = "x"; },
         After::nothing, "Checksum de l'instantane incoherent."},
        {"ledger of another version",
         [](json& b) { b["documents"]["evidence_ledger"]["schema"] = "x"; }, After::nothing,
         "Version Evidence Ledger incompatible avec l'export."},
        {"entry count written 3.0", [](json& b) { b["references"]["ledger_entries"] = 3.0; },
         After::nothing, "References du dossier de preuve incoherentes."},
        {"entry count missing", [](json& b) { b["references"].erase("ledger_entries"); },
         After::nothing, "References du dossier de preuve incoherentes."},
        {"passport reference in upper case",
         [](json& b) {
             // References are compared as exact text, so the same digest in capitals is refused
             // although it stands for the same bytes.
             std::string d = b["references"]["passport_sha256"];
             std::transform(d.begin(), d.end(), d.begin(), ::toupper);
             b["references"]["passport_sha256"] = d;
         },
         After::nothing, "References du dossier de preuve incoherentes."},
        {"head reference dropped", [](json& b) { b["references"]["ledger_head_sha256"] = nullptr; },
         After::nothing, "Tete Evidence Ledger du dossier incoherente."},
        {"other integrity scope",
         [](json& b) { b["integrity"]["scope"] = "canonical_document_without_integrity"; },
         After::nothing, contract},
        {"other signed payload", [](json& b) { b["signature"]["signed_payload"] = "digest"; },
         After::nothing, contract},
        {"digest of 63 digits",
         [](json& b) {
             // Dropping one of 64 characters breaks the required form, which is checked before the
             // digest is compared, hence the contract text and not the integrity one.
             b["integrity"]["digest"] = b["integrity"]["digest"].get<std::string>().substr(1);
         },
         After::nothing, contract},
        {"digest in upper case",
         [](json& b) {
             // Capitals pass the check on the form but fail the comparison with the computed
             // lower-case digest, so the integrity text is expected.
             std::string d = b["integrity"]["digest"];
             std::transform(d.begin(), d.end(), d.begin(), ::toupper);
             b["integrity"]["digest"] = d;
         },
         After::nothing, integrity},
        {"a limitation changed", [](json& b) { b["limitations"][2] = "Tout est prouve."; },
         After::nothing, integrity},
        {"export id changed", [](json& b) { b["export_id"] = "proof-000000000000000000000000"; },
         After::nothing, integrity},
        {"a member added", [](json& b) { b["note"] = "ajout"; }, After::nothing, integrity},
        {"public key not a point",
         [](json& b) {
             // One byte and 31 more make the right length of 32, so this gets past the size check
             // and is refused for not being a curve point.
             b["signer"]["public_key_base64"] =
                 base64_encode(std::string("\x02") + std::string(31, '\0'));
         },
         After::recompute_digest, "Cle publique du dossier invalide."},
        {"public key of 31 bytes",
         [](json& b) { b["signer"]["public_key_base64"] = base64_encode(std::string(31, 'k')); },
         After::recompute_digest, "Cle publique du dossier invalide."},
        {"public key with a wrong padding character",
         [](json& b) {
             // A 32-byte key ends in one "=" of padding. Replacing it keeps the 44 characters but
             // makes the text undecodable, which has its own error apart from a decoded key of the
             // wrong length.
             std::string k = b["signer"]["public_key_base64"];
             k.back() = '.';
             b["signer"]["public_key_base64"] = k;
         },
         After::recompute_digest, "Cle publique du dossier illisible."},
        {"key id taken from another bundle",
         [&](json& b) { b["signer"]["key_id"] = other["signer"]["key_id"]; },
         After::recompute_digest, "Identifiant de cle du dossier incoherent."},
        {"public key taken from another bundle",
         [&](json& b) { b["signer"]["public_key_base64"] = other["signer"]["public_key_base64"]; },
         After::recompute_digest, "Identifiant de cle du dossier incoherent."},
        {"signature missing", [](json& b) { b["signature"].erase("signature_base64"); },
         After::nothing, "Signature du dossier invalide."},
        {"signature not Base64", [](json& b) { b["signature"]["signature_base64"] = "not base64"; },
         After::nothing, "Signature du dossier illisible."},
        {"signature of 63 bytes",
         [](json& b) { b["signature"]["signature_base64"] = base64_encode(std::string(63, 's')); },
         After::nothing, "Signature du dossier invalide."},
        {"document changed, digest recomputed, signature kept",
         [](json& b) { b["generated_at_ms"] = 1; }, After::recompute_digest,
         "Signature locale du dossier non reconnue."},
        {"signature of another bundle", [&](json& b) { b["signature"] = other["signature"]; },
         After::nothing, "Signature locale du dossier non reconnue."},
        {"signed by another key under this key's name", [](json& b) { b["generated_at_ms"] = 2; },
         After::resign, "Signature locale du dossier non reconnue."},
    };
    for (const auto& c : cases) {
        // Each row changes its own copy, so rows stay independent and can be added or moved
        // freely.
        json bundle = original;
        c.change(bundle);
        if (c.after == After::recompute_digest)
            recompute_digest(bundle);
        // The signer block still names the first key while the signature comes from the other one.
        // Digest, key and key id all agree, so only the signature check can refuse it.
        if (c.after == After::resign)
            resign(bundle, other_key);
        const auto verdict = verify_text(bundle);
        // A bundle that is wrongly accepted ends the whole test, because there is no error text to
        // compare; a wrong text only marks its row and the loop goes on.
        ASSERT_FALSE(verdict.has_value()) << c.why;
        EXPECT_EQ(test::error_of(verdict), c.text) << c.why;
    }
}

TEST(ProofBundle, CompactSizeCapComesBeforeAnyDigest) {
    const auto key = key_from_seed_byte(1);
    json bundle = build(ledger_with_entries(1), key);
    // A member the format does not name still verifies when it was signed.
    bundle["padding"] = "";
    // The member is first added with an empty text so that its name, quotes and comma are already
    // counted. Each "p" then adds exactly one byte, which brings the compact size to the cap.
    bundle["padding"] = std::string(kProofBundleMaxBytes - compact_json_size(bundle), 'p');
    // Signing again does not move the size: the new digest and signature are as long as the old
    // ones, 64 and 88 characters.
    resign(bundle, key);
    ASSERT_EQ(compact_json_size(bundle), kProofBundleMaxBytes);
    EXPECT_TRUE(verify_proof_bundle(bundle).has_value());
    EXPECT_TRUE(openssl_accepts(bundle));

    // The bundle is not signed again, so its digest is stale as well. Getting the size text and
    // not the integrity text shows that the cap is checked first.
    bundle["padding"] = bundle["padding"].get<std::string>() + "p";
    EXPECT_EQ(test::error_of(verify_proof_bundle(bundle)), "Dossier de preuve trop volumineux.");
}

} // namespace
} // namespace kelvanor
