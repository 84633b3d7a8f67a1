/*
 * Checks the strict reading of both release documents, from the accepting and the refusing side.
 * The first test reads the built-in anchor and a receipt made with a generated key, and compares
 * fields with their sources. The second changes one member at a time in the same kinds of document
 * and expects no record. Both tests get their receipts from one shared key.
 */
#include "release/release_records.hpp"

#include "release/release_anchor.hpp"
#include "release/release_keys_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// One key for the file: making a 3,072-bit key takes a while.
const test::OpensslReleaseKey& signing_key() {
    static const test::OpensslReleaseKey key;
    return key;
}

TEST(ReleaseRecords, ReadTheBuiltInAnchorAndAReceiptSignedForIt) {
    const json anchor = json::parse(builtin_release_anchor().text);
    const auto trust = read_release_trust(anchor);
    ASSERT_TRUE(trust.has_value());
    EXPECT_TRUE(trust->ok);
    EXPECT_EQ(trust->schema, "kelvanor-release-trust/v1");
    EXPECT_EQ(trust->key_id, builtin_release_anchor().expected_key_id);
    EXPECT_EQ(trust->spki_sha256, builtin_release_anchor().expected_pin);
    EXPECT_EQ(trust->jwk.kty, "RSA");
    EXPECT_EQ(trust->jwk.key_ops, std::vector<std::string>{"verify"});
    EXPECT_EQ(trust->modulus_base64, anchor["public_key"]["modulus_base64"]);
    // `jwk.n` and `modulus_base64` sit at different depths of the anchor, so each is compared with
    // its own source member.
    EXPECT_EQ(trust->jwk.n, anchor["public_key"]["jwk"]["n"]);

    const test::OpensslReleaseKey& key = signing_key();
    const json receipt = key.receipt("{\"ok\":true}");
    const auto seal = read_release_receipt(receipt);
    ASSERT_TRUE(seal.has_value());
    EXPECT_EQ(seal->key_id, key.key_id());
    EXPECT_EQ(seal->signed_at, "2026-07-28T10:00:00Z");
    EXPECT_EQ(seal->signature_base64, receipt["signature_base64"]);
}

// Strict records: one member more, one fewer, or one of another type is no
// record at all, at every depth of the anchor.
TEST(ReleaseRecords, ANearTwinOfAStrictRecordIsNoRecord) {
    const json anchor = json::parse(builtin_release_anchor().text);
    const std::vector<std::pair<std::string, json>> twins = {
        {"/ok", "true"},
        {"/extra", 1},
        {"/public_key/jwk/key_ops", "verify"},
        {"/public_key/jwk/key_ops/0", 1},
        {"/public_key/modulus_base64", json::array()},
        {"/public_key/jwk/use_also", "sig"},
    };
    for (const auto& [pointer, value] : twins) {
        // A fresh copy per twin, so each refusal has a single cause. The pointer replaces a member
        // that exists, such as `/ok`, and creates one that does not, such as `/extra`.
        json twin = anchor;
        twin[json::json_pointer(pointer)] = value;
        EXPECT_FALSE(read_release_trust(twin).has_value()) << pointer;
    }
    json fewer = anchor;
    fewer["public_key"].erase("exponent_base64");
    EXPECT_FALSE(read_release_trust(fewer).has_value());

    json receipt = signing_key().receipt("{}");
    receipt["signed_at"] = 1785232800;
    EXPECT_FALSE(read_release_receipt(receipt).has_value());
    // Erasing the member also takes away the number set above, so this case is a missing member
    // and not a wrong type.
    receipt.erase("signed_at");
    EXPECT_FALSE(read_release_receipt(receipt).has_value());
}

} // namespace
} // namespace kelvanor
