/*
 * Checks the record reader against bundles made by the real builder, so that writer and reader
 * cannot drift apart unnoticed. One test reads an untouched bundle and compares the members; the
 * other changes or removes single members and expects them to read as absent without moving the
 * others. The altered bundles are only read, not verified, so they need no new digest or
 * signature.
 */
#include "proof/proof_bundle_record.hpp"

#include "evidence/ledger_fixtures_test.hpp"
#include "proof/proof_bundle.hpp"
#include "proof/proof_fixtures_test.hpp"
#include "proof/proof_flag.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::key_from_seed_byte;
using test::ledger_with_entries;
using test::sealed_passport;

// A failed build is recorded by EXPECT_TRUE, as ASSERT_TRUE can't be used in a function that
// returns a value. The caller then gets a null document instead of reading a result that isn't
// there.
json built_bundle() {
    auto bundle = build_proof_bundle(sealed_passport(), ledger_with_entries(2),
                                     key_from_seed_byte(1), 1'765'000'000'000);
    EXPECT_TRUE(bundle.has_value()) << bundle.error();
    return bundle.value_or(json());
}

TEST(ProofBundleRecord, ReadsEveryMemberOfTheBundleTheBackendWrites) {
    const json bundle = built_bundle();
    // `bundle` is a named local because the record points into it, and the address comparisons
    // below need it alive.
    const ProofBundleRecord read = read_proof_bundle(bundle);

    EXPECT_EQ(read.schema, "kelvanor.proof_bundle.v1");
    EXPECT_EQ(read.bundle_version, "1.0.0");
    EXPECT_EQ(read.issuer_application, "Kelvanor Local Tarvelo");
    EXPECT_EQ(read.issuer_scope, "local_installation");
    EXPECT_EQ(read.assurance_level, "local_installation_continuity");
    EXPECT_EQ(read.export_id, bundle["export_id"]);
    EXPECT_EQ(read.generated_at_ms, 1'765'000'000'000);
    // The loop would pass on an empty list, so the count is asserted first.
    ASSERT_EQ(read.flags.size(), 16u);
    for (const JsonFlag& flag : read.flags)
        EXPECT_EQ(flag.found, flag.expected) << flag.pointer;
    // The documents are the bundle's own, not copies.
    EXPECT_EQ(read.passport, &bundle["documents"]["passport"]);
    EXPECT_EQ(read.ledger, &bundle["documents"]["evidence_ledger"]);
    // The fixture is called a second time here, so it has to give the same digest on each call.
    EXPECT_EQ(read.references.passport_sha256, sealed_passport()["integrity"]["digest"]);
    EXPECT_EQ(read.references.ledger_sha256, bundle["references"]["ledger_sha256"]);
    EXPECT_EQ(read.references.ledger_head_sha256, bundle["references"]["ledger_head_sha256"]);
    EXPECT_EQ(read.references.ledger_entries, 2u);
    EXPECT_EQ(read.integrity.digest, bundle["integrity"]["digest"]);
    EXPECT_EQ(read.integrity.scope, "document_without_integrity_and_signature");
    EXPECT_EQ(read.signature.kind, "local_installation_signature_not_identity_attestation");
    EXPECT_EQ(read.signature.signature_base64, bundle["signature"]["signature_base64"]);
    EXPECT_EQ(read.signer.key_id, proof_key_id(key_from_seed_byte(1).public_key));
    EXPECT_EQ(read.signer.key_storage, "local_app_data_not_exported");
}

// A value of another type must not read as the value it spells: the checks
// compare with one exact value, and a text "false" is not the boolean false.
TEST(ProofBundleRecord, AMemberOfAnotherTypeReadsAsAbsentAndKeepsItsPlace) {
    using Field = const std::optional<std::string>& (*)(const ProofBundleRecord&);
    // A lambda without captures converts to the plain function pointer Field. It returns a
    // reference into the record, so the record must still be alive when the result is used.
    const Field schema = [](const ProofBundleRecord& r) -> const auto& {
        return r.schema;
    };
    const Field key_id = [](const ProofBundleRecord& r) -> const auto& {
        return r.signer.key_id;
    };
    const Field digest = [](const ProofBundleRecord& r) -> const auto& {
        return r.integrity.digest;
    };
    const struct {
        const char* why;
        const char* pointer;
        json value;
        Field field;
        bool found;
    } texts[] = {
        {"control: the text itself", "/schema", "kelvanor.proof_bundle.v1", schema, true},
        {"a number for a text", "/schema", 1, schema, false},
        {"an object for a text", "/signer/key_id", json::object(), key_id, false},
        {"an array for a text", "/integrity/digest", json::array({"a"}), digest, false},
    };
    for (const auto& t : texts) {
        // Built afresh for each row, so one row's change doesn't reach the next.
        json bundle = built_bundle();
        bundle[json::json_pointer(t.pointer)] = t.value;
        // The record is a temporary that lives until the end of this statement, long enough for
        // has_value() to look through the returned reference.
        EXPECT_EQ(t.field(read_proof_bundle(bundle)).has_value(), t.found) << t.why;
    }

    const struct {
        const char* why;
        json value;
        std::optional<bool> found;
    } flags[] = {
        {"control: the boolean false", false, false},
        {"the boolean true", true, true},
        {"the text \"false\"", "false", std::nullopt},
        {"zero", 0, std::nullopt},
        {"null", nullptr, std::nullopt},
    };
    for (const auto& f : flags) {
        json bundle = built_bundle();
        bundle["privacy"]["network_used"] = f.value;
        const ProofBundleRecord read = read_proof_bundle(bundle);
        // Pins the index used below: a rule inserted earlier in the list would otherwise make
        // these rows test another flag.
        ASSERT_EQ(read.flags[7].pointer, "/privacy/network_used");
        EXPECT_EQ(read.flags[7].found, f.found) << f.why;
        // An empty optional is not equal to false, so only the control row expects the flag to
        // pass; true, the text "false", zero and null must all be refused.
        EXPECT_EQ(require_proof_flag(read.flags[7]).has_value(), f.found == false) << f.why;
    }

    json bundle = built_bundle();
    bundle["privacy"].erase("network_used");
    bundle["documents"].erase("passport");
    const ProofBundleRecord read = read_proof_bundle(bundle);
    // An erased flag still takes up index 7, with nothing found, and removing the passport leaves
    // the ledger pointer set.
    EXPECT_EQ(read.flags[7].found, std::nullopt);
    EXPECT_EQ(read.passport, nullptr);
    EXPECT_NE(read.ledger, nullptr);
}

} // namespace
} // namespace kelvanor
