/*
 * Runs the authorization on inputs that are first correctly signed with a generated key, then
 * altered in one respect. signed_inputs builds the good start, a case changes it, and run turns it
 * into the real call. The expected text shows which check stopped the input, so a case has to pass
 * all the checks before the one it aims at. Two keys are shared by the fixture: one that signs,
 * and one that stands for somebody else's. The remaining tests cover the computed block, the
 * built-in anchor and the format of signed_at.
 */
#include "release/release_authorization.hpp"

#include "release/release_keys_test.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::OpensslReleaseKey;

// One line with `ok` and the exact product name, the two fields the identity check reads.
const std::string kManifest =
    R"({"ok":true,"product":"Kelvanor Local Tarvelo","version":"0.1.2","build_id":"20260813131940"})";

// What one call receives; each case changes it from a correctly signed start.
struct Inputs {
    // Passed on byte for byte; changing it without resign leaves a receipt made for the former
    // bytes.
    std::string manifest;
    // Held as JSON so that a case can alter one field. What a JSON value cannot hold, such as
    // broken text or a key given twice, goes through the text member below.
    json receipt;
    std::optional<std::string> receipt_text; // replaces the dumped receipt
    json anchor;
    std::optional<std::string> anchor_text; // replaces the dumped anchor
    // Set to the signing key's own id and pin at the start, as the built-in anchor does; a case
    // resets them to act like a configured anchor.
    std::optional<std::string> expected_key_id;
    std::optional<std::string> expected_pin;
};

class ReleaseAuthorization : public ::testing::Test {
  protected:
    // The two RSA key pairs are made once for the whole suite and shared by its tests, which only
    // read them.
    static void SetUpTestSuite() {
        key_ = new OpensslReleaseKey();
        other_ = new OpensslReleaseKey();
    }
    static void TearDownTestSuite() {
        delete key_;
        delete other_;
    }

    // The returned Inputs belong to the caller, so what a case changes does not reach the next
    // one.
    static Inputs signed_inputs(const std::string& manifest = kManifest) {
        return {manifest,     key_->receipt(manifest), std::nullopt, key_->anchor_document(),
                std::nullopt, key_->key_id(),          key_->pin()};
    }
    // A replacement text wins over the JSON member. The anchor is dumped with indentation and the
    // receipt without, so neither depends on its layout.
    static Result<json> run(const Inputs& in) {
        const ReleaseAnchor anchor{in.anchor_text.value_or(in.anchor.dump(2)), in.expected_key_id,
                                   in.expected_pin};
        return authorize_release_manifest(in.manifest, in.receipt_text.value_or(in.receipt.dump()),
                                          anchor);
    }
    // Signs `manifest` anew, so the case reaches the checks after the signature.
    static void resign(Inputs& in, const std::string& manifest) {
        // The anchor and the expected values stay as they are, since the key has not changed.
        in.manifest = manifest;
        in.receipt = key_->receipt(manifest);
    }

    // Null until SetUpTestSuite has run, so nothing may use the keys while static objects are
    // being initialised.
    static inline OpensslReleaseKey* key_ = nullptr;
    static inline OpensslReleaseKey* other_ = nullptr;
};

// Trailing spaces are JSON whitespace, so the text keeps its meaning and only its size changes. A
// text longer than `size` would be cut.
std::string padded_to(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
}

// The cases follow the order of the checks: sizes, anchor, key, receipt, digest, signature, and
// last the manifest's content.
TEST_F(ReleaseAuthorization, EachStepAnswersItsOwnText) {
    // One byte short of 384. 383 is 127 times 3 plus 2, hence 128 groups of four digits with a
    // single "=". Some cases capture this string by reference, so it has to outlive the loop
    // below.
    const std::string sig383 =
        base64_encode(key_->sign(kManifest).substr(0, 383)); // 512 digits, one "="
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        const char* error; // nullptr: authorized
    };
    // Limits are tested from both sides, the exact maximum being authorized and one byte more
    // refused. The oversized manifest is signed anew, so its size is the only thing wrong with it.
    const Case cases[] = {
        {"manifest of exactly 2 MiB",
         [](Inputs& in) { resign(in, padded_to(kManifest, kReleaseManifestMaxBytes)); }, nullptr},
        {"manifest one byte above 2 MiB",
         [](Inputs& in) { resign(in, padded_to(kManifest, kReleaseManifestMaxBytes + 1)); },
         "Manifeste de release vide ou trop volumineux."},
        {"empty manifest and empty receipt",
         [](Inputs& in) {
             // Both are empty, and the expected text shows that the manifest is judged first.
             in.manifest.clear();
             in.receipt_text = "";
         },
         "Manifeste de release vide ou trop volumineux."},
        {"empty receipt", [](Inputs& in) { in.receipt_text = ""; },
         "Recu de publication absent ou trop volumineux."},
        {"receipt of exactly 64 KiB",
         [](Inputs& in) { in.receipt_text = padded_to(in.receipt.dump(), 65536); }, nullptr},
        {"receipt one byte above 64 KiB",
         [](Inputs& in) { in.receipt_text = padded_to(in.receipt.dump(), 65537); },
         "Recu de publication absent ou trop volumineux."},
        {"anchor not JSON", [](Inputs& in) { in.anchor_text = "{"; },
         "Ancre de publication Kelvanor illisible."},
        {"anchor with an extra field", [](Inputs& in) { in.anchor["note"] = "x"; },
         "Ancre de publication Kelvanor illisible."},
        {"anchor with a field given twice",
         [](Inputs& in) {
             std::string text = in.anchor.dump();
             // Inserted just after the opening brace. Both `ok` fields are true, so it is the
             // repetition that is refused and not a conflict of values.
             text.insert(1, R"("ok":true,)");
             in.anchor_text = text;
         },
         "Ancre de publication Kelvanor illisible."},
        {"jwk without key_ops", [](Inputs& in) { in.anchor["public_key"]["jwk"].erase("key_ops"); },
         "Ancre de publication Kelvanor illisible."},
        {"anchor ok false", [](Inputs& in) { in.anchor["ok"] = false; },
         "Ancre de publication Kelvanor incoherente."},
        {"anchor of another key id than the built-in one",
         [](Inputs& in) { in.expected_key_id = other_->key_id(); },
         "Ancre de publication Kelvanor incoherente."},
        {"key id not ending with the pin's digits",
         [](Inputs& in) {
             // The pin stays, so the id no longer ends with its first 16 digits.
             in.anchor["key_id"] = other_->key_id();
             // Without this reset the comparison with the expected id would also refuse the
             // anchor, and the case would not prove the rule on the pin's digits.
             in.expected_key_id.reset();
         },
         "Ancre de publication Kelvanor incoherente."},
        {"pin that is not the digest of the key",
         [](Inputs& in) {
             // Pin and id are changed together and agree with each other, and no expected value is
             // left. Only the digest computed from the real key can still expose the anchor.
             in.anchor["spki_sha256"] = other_->pin();
             in.anchor["key_id"] = other_->key_id();
             in.expected_key_id.reset();
             in.expected_pin.reset();
         },
         "Ancre de publication Kelvanor incoherente."},
        {"jwk for another use", [](Inputs& in) { in.anchor["public_key"]["jwk"]["use"] = "enc"; },
         "Cle de publication Kelvanor invalide."},
        {"jwk without verify",
         [](Inputs& in) { in.anchor["public_key"]["jwk"]["key_ops"] = {"sign"}; },
         "Cle de publication Kelvanor invalide."},
        {"modulus with a line break",
         [](Inputs& in) {
             std::string n = in.anchor["public_key"]["modulus_base64"];
             // One more character makes the length no multiple of 4, so the text is refused before
             // it is decoded.
             in.anchor["public_key"]["modulus_base64"] = n.substr(0, 64) + "\n" + n.substr(64);
         },
         "Module RSA de publication illisible."},
        {"empty exponent", [](Inputs& in) { in.anchor["public_key"]["exponent_base64"] = ""; },
         "Exposant RSA de publication illisible."},
        {"modulus of 383 bytes in both spellings",
         [](Inputs& in) {
             // One byte below the minimum. Both spellings are cut alike, so they do not disagree
             // and the size is the only fault.
             const std::string n = key_->modulus().substr(0, 383);
             in.anchor["public_key"]["modulus_base64"] = base64_encode(n);
             in.anchor["public_key"]["jwk"]["n"] = base64_encode(n, Base64Alphabet::url);
         },
         "Representations de la cle de publication incoherentes."},
        {"jwk modulus of another key",
         [](Inputs& in) {
             // Well-formed base64url, so it decodes and fails only when compared with the modulus
             // of the other spelling.
             in.anchor["public_key"]["jwk"]["n"] =
                 base64_encode(other_->modulus(), Base64Alphabet::url);
         },
         "Representations de la cle de publication incoherentes."},
        {"jwk modulus padded",
         [](Inputs& in) {
             // The JWK form refuses any "=", whatever the digits before it.
             in.anchor["public_key"]["jwk"]["n"] =
                 in.anchor["public_key"]["jwk"]["n"].get<std::string>() + "==";
         },
         "Module JWK de publication illisible."},
        {"jwk exponent of another value",
         [](Inputs& in) { in.anchor["public_key"]["jwk"]["e"] = "Aw"; },
         "Representations de la cle de publication incoherentes."},
        {"jwk exponent in the standard alphabet with padding",
         [](Inputs& in) { in.anchor["public_key"]["jwk"]["e"] = "AQAB="; },
         "Exposant JWK de publication illisible."},
        {"receipt with an extra field", [](Inputs& in) { in.receipt["note"] = "x"; },
         "Recu de publication Kelvanor illisible."},
        {"receipt without signed_at", [](Inputs& in) { in.receipt.erase("signed_at"); },
         "Recu de publication Kelvanor illisible."},
        {"receipt ok as a string", [](Inputs& in) { in.receipt["ok"] = "true"; },
         "Recu de publication Kelvanor illisible."},
        {"receipt with a field given twice",
         [](Inputs& in) {
             std::string text = in.receipt.dump();
             // The same repeated field as for the anchor, this time in the receipt: the strict
             // parser reads both documents.
             text.insert(1, R"("ok":true,)");
             in.receipt_text = text;
         },
         "Recu de publication Kelvanor illisible."},
        {"receipt that is an array", [](Inputs& in) { in.receipt_text = "[]"; },
         "Recu de publication Kelvanor illisible."},
        {"receipt ok false", [](Inputs& in) { in.receipt["ok"] = false; },
         "Recu de publication Kelvanor invalide."},
        {"receipt key id one character off",
         [](Inputs& in) {
             std::string id = in.receipt["key_id"];
             // Swaps the last character for a different one in every case, since a "0" becomes "1"
             // and anything else becomes "0"; the length stays the same.
             id.back() = id.back() == '0' ? '1' : '0';
             in.receipt["key_id"] = id;
         },
         "Recu de publication Kelvanor invalide."},
        {"receipt of another schema",
         [](Inputs& in) { in.receipt["schema"] = "kelvanor-release-signature/v2"; },
         "Recu de publication Kelvanor invalide."},
        {"signed_at with +00:00",
         [](Inputs& in) { in.receipt["signed_at"] = "2026-07-28T10:00:00+00:00"; },
         "Recu de publication Kelvanor invalide."},
        {"signed_at of 19 characters",
         [](Inputs& in) { in.receipt["signed_at"] = "2026-07-28T10:00:0Z"; },
         "Recu de publication Kelvanor invalide."},
        {"signed_at ending in a lower-case z",
         [](Inputs& in) { in.receipt["signed_at"] = "2026-07-28T10:00:00z"; },
         "Recu de publication Kelvanor invalide."},
        {"signed_at with fractions",
         [](Inputs& in) { in.receipt["signed_at"] = "2026-07-28T10:00:00.123456Z"; }, nullptr},
        {"digest in upper case",
         [](Inputs& in) {
             std::string digest = in.receipt["manifest_sha256"];
             for (char& c : digest)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             // The same digest in value, but the comparison is between texts and the computed one
             // is in lower case.
             in.receipt["manifest_sha256"] = digest;
         },
         "Le manifeste public a change apres son autorisation."},
        {"manifest with one byte added", [](Inputs& in) { in.manifest += "\n"; },
         "Le manifeste public a change apres son autorisation."},
        {"signature without its padding",
         [&](Inputs& in) { in.receipt["signature_base64"] = sig383.substr(0, sig383.size() - 1); },
         "Signature de publication illisible."},
        {"signature with a line break",
         [](Inputs& in) {
             std::string s = in.receipt["signature_base64"];
             // Common tools break Base64 at 76 characters; the strict form accepts no line break,
             // and the added character also spoils the multiple of 4.
             in.receipt["signature_base64"] = s.substr(0, 76) + "\n" + s.substr(76);
         },
         "Signature de publication illisible."},
        {"signature with non-zero trailing bits",
         [&](Inputs& in) {
             std::string s = sig383;
             const std::string digits =
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
             // With one "=", the last digit carries 4 bits of data and 2 bits that must be zero.
             const std::size_t last = s.size() - 2; // before the "="
             // Flipping the lowest bit of the digit's index sets one of those two bits: "E", index
             // 4, becomes "F", index 5. The 383 data bytes stay the same, so only the spelling is
             // wrong.
             s[last] = digits[digits.find(s[last]) ^ 1];
             in.receipt["signature_base64"] = s;
         },
         "Signature de publication illisible."},
        {"signature of 383 bytes", [&](Inputs& in) { in.receipt["signature_base64"] = sig383; },
         "Longueur de signature de publication invalide."},
        {"signature by a second key",
         [](Inputs& in) {
             // A genuine signature of the same manifest, while the receipt still names the first
             // key. Identity and digest pass, and the RSA verification has to refuse it.
             in.receipt["signature_base64"] = base64_encode(other_->sign(in.manifest));
         },
         "Signature cryptographique de publication invalide."},
        {"correctly signed text that is no JSON", [](Inputs& in) { resign(in, "{\"ok\":true"); },
         "Manifeste public autorise mais JSON invalide."},
        {"correctly signed manifest after a byte-order mark",
         [](Inputs& in) { resign(in, "\xEF\xBB\xBF" + kManifest); },
         "Manifeste public autorise mais JSON invalide."},
        {"correctly signed manifest with a key given twice",
         [](Inputs& in) { resign(in, R"({"ok":true,"ok":true})"); },
         "Manifeste public autorise mais JSON invalide."},
        {"correctly signed array", [](Inputs& in) { resign(in, "[" + kManifest + "]"); },
         "Manifeste public autorise mais structure invalide."},
        {"product in lower case",
         [](Inputs& in) { resign(in, R"({"ok":true,"product":"kelvanor local tarvelo"})"); },
         "Identite du manifeste public invalide."},
        {"ok missing", [](Inputs& in) { resign(in, R"({"product":"Kelvanor Local Tarvelo"})"); },
         "Identite du manifeste public invalide."},
        {"ok as a number",
         [](Inputs& in) { resign(in, R"({"ok":1,"product":"Kelvanor Local Tarvelo"})"); },
         "Identite du manifeste public invalide."},
    };
    for (const Case& c : cases) {
        // The trace adds the case's name to a failure, as all cases share the assertions below.
        SCOPED_TRACE(c.name);
        // A fresh start for each case, so that no change carries over to the next.
        Inputs in = signed_inputs();
        c.change(in);
        const auto result = run(in);
        if (c.error == nullptr) {
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            // ASSERT and not EXPECT, because the next line reads the error, which exists only on
            // failure.
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST_F(ReleaseAuthorization, AuthorizedManifestCarriesTheComputedBlock) {
    // The manifest brings a `release_authorization` block of its own that claims to be valid.
    // Being correctly signed, it passes all the checks, and its block must still be replaced.
    const std::string manifest =
        R"({"ok":true,"product":"Kelvanor Local Tarvelo","version":"0.1.2",)"
        R"("release_authorization":{"valid":true,"source":"forged"}})";
    const Inputs in = signed_inputs(manifest);
    const auto result = run(in);
    ASSERT_TRUE(result.has_value()) << result.error();
    // Fields that the authorization does not know pass through unchanged.
    EXPECT_EQ((*result)["version"], "0.1.2");
    const json expected = {{"schema", "kelvanor.release_authorization.v1"},
                           {"valid", true},
                           {"key_id", key_->key_id()},
                           {"algorithm", "RSASSA-PKCS1-v1_5-SHA256"},
                           {"spki_sha256", key_->pin()},
                           {"manifest_sha256", in.receipt["manifest_sha256"]},
                           {"signed_at", "2026-07-28T10:00:00Z"},
                           {"source", "kelvanor_https_signed_manifest"}};
    // The whole block is compared, so a "forged" source or any extra field left from the manifest
    // would fail the test.
    EXPECT_EQ((*result)["release_authorization"], expected);
}

// The built-in anchor is read, agreed and pinned to its own key on every
// call: a receipt of another key then stops at the receipt's identity.
TEST_F(ReleaseAuthorization, BuiltInAnchorHoldsItsOwnKey) {
    // The receipt is a correct one for its own key. The receipt text, and not an anchor text,
    // shows that the built-in anchor passed its own checks before the key ids were compared.
    const auto result = authorize_release_manifest(kManifest, key_->receipt(kManifest).dump(),
                                                   builtin_release_anchor());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Recu de publication Kelvanor invalide.");
}

TEST(ReleaseSignedAt, LengthAndCharacters) {
    // Exactly 20 characters, the minimum.
    EXPECT_TRUE(is_valid_signed_at("2026-07-28T10:00:00Z"));
    // Exactly 64 characters, the maximum. It is no date at all, and is accepted because only
    // length and characters are checked.
    EXPECT_TRUE(is_valid_signed_at(std::string(63, '1') + "Z"));
    // The 65th character is one too many.
    EXPECT_FALSE(is_valid_signed_at(std::string(64, '1') + "Z"));
    // The length is still 20, so it is the space in place of "T" that is refused.
    EXPECT_FALSE(is_valid_signed_at("2026-07-28 10:00:00Z"));
    // 22 bytes, within the limits and ending in "Z"; the two bytes of the non-ASCII letter are
    // what is refused.
    EXPECT_FALSE(is_valid_signed_at("2026-07-28T10:00:00\xC3\x89Z"));
}

} // namespace
} // namespace kelvanor
