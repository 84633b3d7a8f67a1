/*
 * Takes a manifest, its receipt and an anchor through a fixed chain of checks and returns the
 * manifest with a block describing the proof. authorize_release_manifest drives the chain: sizes,
 * then the anchor and its key, then the receipt, the digest and the RSA signature, and last the
 * JSON of the manifest. The first failure ends the call with its own text, so the order of the
 * checks decides which text a doubly wrong input gets. The helpers keep no state; the key and the
 * anchor record are passed from step to step.
 */
#include "release/release_authorization.hpp"

#include "core/base64.hpp"
#include "core/sha256.hpp"
#include "release/release_records.hpp"
#include "release/rsa_public_key.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

constexpr std::string_view kTrustSchema = "kelvanor-release-trust/v1";
constexpr std::string_view kReceiptSchema = "kelvanor-release-signature/v1";
constexpr std::string_view kAuthorizationSchema = "kelvanor.release_authorization.v1";
constexpr std::string_view kAlgorithm = "RSASSA-PKCS1-v1_5-SHA256";
constexpr std::string_view kSource = "kelvanor_https_signed_manifest";
constexpr std::string_view kKeyIdPrefix = "kelvanor-release-rsa3072-";
// 384 bytes are 3072 bits, and 1024 bytes are 8192 bits.
constexpr std::size_t kMinModulusBytes = 384;
constexpr std::size_t kMaxModulusBytes = 1024;

constexpr std::string_view kAnchorUnreadable = "Ancre de publication Kelvanor illisible.";
constexpr std::string_view kAnchorIncoherent = "Ancre de publication Kelvanor incoherente.";
constexpr std::string_view kKeyInvalid = "Cle de publication Kelvanor invalide.";
constexpr std::string_view kKeyMismatch = "Representations de la cle de publication incoherentes.";
constexpr std::string_view kReceiptUnreadable = "Recu de publication Kelvanor illisible.";
constexpr std::string_view kReceiptInvalid = "Recu de publication Kelvanor invalide.";

// Upper-case digits are refused because digests are compared as text with the output of
// sha256_hex.
bool is_lower_hex(std::string_view text, std::size_t size) {
    return text.size() == size && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

Result<std::string> decode_strict(std::string_view text, std::string_view label,
                                  Base64Alphabet alphabet) {
    const std::string unreadable = std::string(label) + " illisible.";
    // Standard text must have a length that is a multiple of 4, so 511 digits without their "="
    // fail here; base64url must carry no "=" at all, so "AQAB=" fails.
    const bool malformed = alphabet == Base64Alphabet::standard
                               ? text.empty() || text.size() % 4 != 0
                               : text.empty() || text.find('=') != std::string_view::npos;
    if (malformed)
        return fail(unreadable);
    auto bytes = base64_decode(text, alphabet);
    if (!bytes)
        return fail(unreadable);
    // Encoding the bytes again must give back the same text. Whatever looser spelling the decoder
    // may let through is stopped here, so each value has one accepted text.
    if (base64_encode(*bytes, alphabet) != text)
        return fail(std::string(label) + " non canonique.");
    return std::move(*bytes);
}

// Checks the anchor's own fields against each other and against the expected values, without
// touching the key. The prefix has 25 characters, and with 16 digits of the pin it makes the 41
// required, so the prefix and the digits cannot overlap. An expected value that is absent is not
// compared.
bool anchor_is_coherent(const ReleaseTrustRecord& trust, const ReleaseAnchor& expected) {
    const std::string& key_id = trust.key_id;
    const std::string& pin = trust.spki_sha256;
    return trust.ok && trust.schema == kTrustSchema && trust.algorithm == kAlgorithm &&
           key_id.size() == 41 && key_id.starts_with(kKeyIdPrefix) && is_lower_hex(pin, 64) &&
           key_id.ends_with(pin.substr(0, 16)) &&
           (!expected.expected_key_id || key_id == *expected.expected_key_id) &&
           (!expected.expected_pin || pin == *expected.expected_pin);
}

// `key_ops` may list other operations as long as "verify" is among them.
bool jwk_is_valid(const ReleaseJwk& jwk) {
    return jwk.kty == "RSA" && jwk.alg == "RS256" && jwk.use == "sig" &&
           std::ranges::find(jwk.key_ops, "verify") != jwk.key_ops.end();
}

// Raw bytes as decoded from Base64, no longer text.
struct PublicationKey {
    std::string modulus;
    std::string exponent;
};

// The anchor read, checked and its two spellings of the key agreed; then the
// pin must be the digest of that very key, so an anchor whose key was swapped
// without its pin is refused rather than trusted.
Result<PublicationKey> read_anchor(const ReleaseAnchor& anchor, ReleaseTrustRecord& trust) {
    auto document = parse_json_strict(anchor.text);
    std::optional<ReleaseTrustRecord> read =
        document ? read_release_trust(*document) : std::nullopt;
    if (!read)
        return fail(std::string(kAnchorUnreadable));
    // `trust` is filled before the checks below, so the caller may use it only when this function
    // succeeds.
    trust = std::move(*read);
    if (!anchor_is_coherent(trust, anchor))
        return fail(std::string(kAnchorIncoherent));
    if (!jwk_is_valid(trust.jwk))
        return fail(std::string(kKeyInvalid));
    PublicationKey out;
    out.modulus = TRY(decode_release_key_base64(trust.modulus_base64, "Module RSA de publication"));
    out.exponent =
        TRY(decode_release_key_base64(trust.exponent_base64, "Exposant RSA de publication"));
    // A size out of range shares the mismatch text, and is refused before the JWK spelling is
    // decoded: 383 bytes fail here even when both spellings agree.
    if (out.modulus.size() < kMinModulusBytes || out.modulus.size() > kMaxModulusBytes)
        return fail(std::string(kKeyMismatch));
    // A spelling that cannot be decoded returns its own text through TRY; the mismatch text is for
    // one that decodes to other bytes.
    if (TRY(decode_release_key_base64url(trust.jwk.n, "Module JWK de publication")) != out.modulus)
        return fail(std::string(kKeyMismatch));
    if (TRY(decode_release_key_base64url(trust.jwk.e, "Exposant JWK de publication")) !=
        out.exponent)
        return fail(std::string(kKeyMismatch));
    // The digest is taken over the DER encoding rebuilt from the decoded numbers, not over
    // anything the anchor says about itself.
    const auto spki = rsa_spki_der(out.modulus, out.exponent);
    if (!spki || sha256_hex(*spki) != trust.spki_sha256)
        return fail(std::string(kAnchorIncoherent));
    return out;
}

} // namespace

Result<std::string> decode_release_key_base64(std::string_view text, std::string_view label) {
    return decode_strict(text, label, Base64Alphabet::standard);
}

Result<std::string> decode_release_key_base64url(std::string_view text, std::string_view label) {
    return decode_strict(text, label, Base64Alphabet::url);
}

bool is_valid_signed_at(std::string_view text) {
    // The minimum of 20 is the length of "2026-07-28T10:00:00Z". It is tested first, so back() is
    // not called on an empty text.
    return text.size() >= 20 && text.size() <= 64 && text.back() == 'Z' &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == 'T' ||
                      c == 'Z';
           });
}

Result<void> check_release_sizes(std::size_t manifest_bytes, std::size_t receipt_bytes) {
    // The manifest is judged first, so when both are empty the text speaks of the manifest.
    if (manifest_bytes == 0 || manifest_bytes > kReleaseManifestMaxBytes)
        return fail("Manifeste de release vide ou trop volumineux.");
    if (receipt_bytes == 0 || receipt_bytes > kReleaseReceiptMaxBytes)
        return fail("Recu de publication absent ou trop volumineux.");
    return {};
}

Result<json> authorize_release_manifest(std::string_view manifest, std::string_view receipt,
                                        const ReleaseAnchor& anchor) {
    // Sizes come before any parsing or hashing, so that work is done on bounded input only.
    TRY(check_release_sizes(manifest.size(), receipt.size()));
    ReleaseTrustRecord trust;
    const PublicationKey key = TRY(read_anchor(anchor, trust));

    auto parsed_receipt = parse_json_strict(receipt);
    const std::optional<ReleaseReceiptRecord> read =
        parsed_receipt ? read_release_receipt(*parsed_receipt) : std::nullopt;
    if (!read)
        return fail(std::string(kReceiptUnreadable));
    const ReleaseReceiptRecord& seal = *read;
    // The receipt must name the anchor's key and algorithm; the algorithm was already held to
    // kAlgorithm when the anchor was read.
    if (!seal.ok || seal.schema != kReceiptSchema || seal.key_id != trust.key_id ||
        seal.algorithm != trust.algorithm || !is_valid_signed_at(seal.signed_at))
        return fail(std::string(kReceiptInvalid));

    // Comparing digests first gives a changed manifest its own text, distinct from that of a bad
    // signature. The signature is still checked over the manifest bytes themselves.
    const std::string digest = sha256_hex(manifest);
    if (digest != seal.manifest_sha256)
        return fail("Le manifeste public a change apres son autorisation.");
    const std::string signature =
        TRY(decode_release_key_base64(seal.signature_base64, "Signature de publication"));
    // An RSA signature is as long as its modulus: 384 bytes for a 3072-bit key.
    if (signature.size() != key.modulus.size())
        return fail("Longueur de signature de publication invalide.");
    if (!rsa_pkcs1_sha256_verify(key.modulus, key.exponent, manifest, signature))
        return fail("Signature cryptographique de publication invalide.");

    // Only now, with the signature proven, is the manifest read at all.
    // A leading byte-order mark is no JSON, though the reader would skip it.
    const bool byte_order_mark = manifest.starts_with("\xEF\xBB\xBF");
    auto document = parse_json_strict(manifest);
    if (byte_order_mark || !document)
        return fail("Manifeste public autorise mais JSON invalide.");
    json release = std::move(*document);
    // The lookups below need an object, and a signed array is still valid JSON.
    if (!release.is_object())
        return fail("Manifeste public autorise mais structure invalide.");
    const auto ok = release.find("ok");
    const auto product = release.find("product");
    // The order of these tests matters: each iterator is compared with end() and its type tested
    // before its value is read. An `ok` of 1 is refused, not converted to true.
    if (ok == release.end() || !ok->is_boolean() || !ok->get<bool>() || product == release.end() ||
        !product->is_string() || product->get_ref<const std::string&>() != kReleaseProductName)
        return fail("Identite du manifeste public invalide.");

    // The assignment replaces any block of this name that the manifest brought along, so what the
    // caller reads there was computed here.
    release["release_authorization"] = json{
        {"schema", kAuthorizationSchema},   {"valid", true},
        {"key_id", trust.key_id},           {"algorithm", trust.algorithm},
        {"spki_sha256", trust.spki_sha256}, {"manifest_sha256", digest},
        {"signed_at", seal.signed_at},      {"source", kSource},
    };
    return release;
}

} // namespace kelvanor
