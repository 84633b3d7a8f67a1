#include "release/release_authorization.hpp"

#include "core/base64.hpp"
#include "core/sha256.hpp"
#include "release/rsa_public_key.hpp"

#include <algorithm>
#include <initializer_list>

namespace kelvanor {
namespace {

constexpr std::string_view kTrustSchema = "kelvanor-release-trust/v1";
constexpr std::string_view kReceiptSchema = "kelvanor-release-signature/v1";
constexpr std::string_view kAuthorizationSchema = "kelvanor.release_authorization.v1";
constexpr std::string_view kAlgorithm = "RSASSA-PKCS1-v1_5-SHA256";
constexpr std::string_view kSource = "kelvanor_https_signed_manifest";
constexpr std::string_view kKeyIdPrefix = "kelvanor-release-rsa3072-";
constexpr std::size_t kMinModulusBytes = 384;
constexpr std::size_t kMaxModulusBytes = 1024;

constexpr std::string_view kAnchorUnreadable = "Ancre de publication Kelvanor illisible.";
constexpr std::string_view kAnchorIncoherent = "Ancre de publication Kelvanor incoherente.";
constexpr std::string_view kKeyInvalid = "Cle de publication Kelvanor invalide.";
constexpr std::string_view kKeyMismatch = "Representations de la cle de publication incoherentes.";
constexpr std::string_view kReceiptUnreadable = "Recu de publication Kelvanor illisible.";
constexpr std::string_view kReceiptInvalid = "Recu de publication Kelvanor invalide.";

enum class Kind { string, boolean, object, array };

bool has_kind(const json& value, Kind kind) {
    switch (kind) {
    case Kind::string:
        return value.is_string();
    case Kind::boolean:
        return value.is_boolean();
    case Kind::object:
        return value.is_object();
    case Kind::array:
        return value.is_array();
    }
    return false;
}

// A strict record: an object holding exactly these members, each of its kind.
// The reader has already refused a member given twice.
bool is_record(const json& value,
               std::initializer_list<std::pair<std::string_view, Kind>> members) {
    if (!value.is_object() || value.size() != members.size())
        return false;
    return std::all_of(members.begin(), members.end(), [&](const auto& member) {
        auto it = value.find(std::string(member.first));
        return it != value.end() && has_kind(*it, member.second);
    });
}

bool is_lower_hex(std::string_view text, std::size_t size) {
    return text.size() == size && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

const std::string& text_of(const json& record, const char* key) {
    return record.at(key).get_ref<const std::string&>();
}

Result<std::string> decode_strict(std::string_view text, std::string_view label,
                                  Base64Alphabet alphabet) {
    const std::string unreadable = std::string(label) + " illisible.";
    const bool malformed = alphabet == Base64Alphabet::standard
                               ? text.empty() || text.size() % 4 != 0
                               : text.empty() || text.find('=') != std::string_view::npos;
    if (malformed)
        return fail(unreadable);
    auto bytes = base64_decode(text, alphabet);
    if (!bytes)
        return fail(unreadable);
    if (base64_encode(*bytes, alphabet) != text)
        return fail(std::string(label) + " non canonique.");
    return std::move(*bytes);
}

bool anchor_is_readable(const json& anchor) {
    if (!is_record(anchor, {{"ok", Kind::boolean},
                            {"schema", Kind::string},
                            {"key_id", Kind::string},
                            {"algorithm", Kind::string},
                            {"spki_sha256", Kind::string},
                            {"public_key", Kind::object}}))
        return false;
    const json& key = anchor.at("public_key");
    if (!is_record(key, {{"jwk", Kind::object},
                         {"modulus_base64", Kind::string},
                         {"exponent_base64", Kind::string}}))
        return false;
    const json& jwk = key.at("jwk");
    if (!is_record(jwk, {{"kty", Kind::string},
                         {"alg", Kind::string},
                         {"use", Kind::string},
                         {"key_ops", Kind::array},
                         {"n", Kind::string},
                         {"e", Kind::string}}))
        return false;
    const json& ops = jwk.at("key_ops");
    return std::all_of(ops.begin(), ops.end(), [](const json& op) { return op.is_string(); });
}

bool anchor_is_coherent(const json& anchor, const ReleaseAnchor& expected) {
    const std::string& key_id = text_of(anchor, "key_id");
    const std::string& pin = text_of(anchor, "spki_sha256");
    return anchor.at("ok").get<bool>() && text_of(anchor, "schema") == kTrustSchema &&
           text_of(anchor, "algorithm") == kAlgorithm && key_id.size() == 41 &&
           key_id.starts_with(kKeyIdPrefix) && is_lower_hex(pin, 64) &&
           key_id.ends_with(pin.substr(0, 16)) &&
           (!expected.expected_key_id || key_id == *expected.expected_key_id) &&
           (!expected.expected_pin || pin == *expected.expected_pin);
}

bool jwk_is_valid(const json& jwk) {
    const json& ops = jwk.at("key_ops");
    return text_of(jwk, "kty") == "RSA" && text_of(jwk, "alg") == "RS256" &&
           text_of(jwk, "use") == "sig" &&
           std::any_of(ops.begin(), ops.end(), [](const json& op) { return op == "verify"; });
}

struct PublicationKey {
    std::string modulus;
    std::string exponent;
};

// The anchor read, checked and its two spellings of the key agreed; then the
// pin must be the digest of that very key, so an anchor whose key was swapped
// without its pin is refused rather than trusted.
Result<PublicationKey> read_anchor(const ReleaseAnchor& anchor, json& parsed) {
    auto document = parse_json_strict(anchor.text);
    if (!document || !anchor_is_readable(*document))
        return fail(std::string(kAnchorUnreadable));
    parsed = std::move(*document);
    if (!anchor_is_coherent(parsed, anchor))
        return fail(std::string(kAnchorIncoherent));
    const json& key = parsed.at("public_key");
    const json& jwk = key.at("jwk");
    if (!jwk_is_valid(jwk))
        return fail(std::string(kKeyInvalid));
    PublicationKey out;
    out.modulus =
        TRY(decode_release_key_base64(text_of(key, "modulus_base64"), "Module RSA de publication"));
    out.exponent = TRY(
        decode_release_key_base64(text_of(key, "exponent_base64"), "Exposant RSA de publication"));
    if (out.modulus.size() < kMinModulusBytes || out.modulus.size() > kMaxModulusBytes)
        return fail(std::string(kKeyMismatch));
    if (TRY(decode_release_key_base64url(text_of(jwk, "n"), "Module JWK de publication")) !=
        out.modulus)
        return fail(std::string(kKeyMismatch));
    if (TRY(decode_release_key_base64url(text_of(jwk, "e"), "Exposant JWK de publication")) !=
        out.exponent)
        return fail(std::string(kKeyMismatch));
    const auto spki = rsa_spki_der(out.modulus, out.exponent);
    if (!spki || sha256_hex(*spki) != text_of(parsed, "spki_sha256"))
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
    return text.size() >= 20 && text.size() <= 64 && text.back() == 'Z' &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == 'T' ||
                      c == 'Z';
           });
}

Result<void> check_release_sizes(std::size_t manifest_bytes, std::size_t receipt_bytes) {
    if (manifest_bytes == 0 || manifest_bytes > kReleaseManifestMaxBytes)
        return fail("Manifeste de release vide ou trop volumineux.");
    if (receipt_bytes == 0 || receipt_bytes > kReleaseReceiptMaxBytes)
        return fail("Recu de publication absent ou trop volumineux.");
    return {};
}

Result<json> authorize_release_manifest(std::string_view manifest, std::string_view receipt,
                                        const ReleaseAnchor& anchor) {
    TRY(check_release_sizes(manifest.size(), receipt.size()));
    json trust;
    const PublicationKey key = TRY(read_anchor(anchor, trust));

    auto parsed_receipt = parse_json_strict(receipt);
    if (!parsed_receipt || !is_record(*parsed_receipt, {{"ok", Kind::boolean},
                                                        {"schema", Kind::string},
                                                        {"key_id", Kind::string},
                                                        {"algorithm", Kind::string},
                                                        {"manifest_sha256", Kind::string},
                                                        {"signed_at", Kind::string},
                                                        {"signature_base64", Kind::string}}))
        return fail(std::string(kReceiptUnreadable));
    const json& seal = *parsed_receipt;
    if (!seal.at("ok").get<bool>() || text_of(seal, "schema") != kReceiptSchema ||
        text_of(seal, "key_id") != text_of(trust, "key_id") ||
        text_of(seal, "algorithm") != text_of(trust, "algorithm") ||
        !is_valid_signed_at(text_of(seal, "signed_at")))
        return fail(std::string(kReceiptInvalid));

    const std::string digest = sha256_hex(manifest);
    if (digest != text_of(seal, "manifest_sha256"))
        return fail("Le manifeste public a change apres son autorisation.");
    const std::string signature = TRY(
        decode_release_key_base64(text_of(seal, "signature_base64"), "Signature de publication"));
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
    if (!release.is_object())
        return fail("Manifeste public autorise mais structure invalide.");
    const auto ok = release.find("ok");
    const auto product = release.find("product");
    if (ok == release.end() || !ok->is_boolean() || !ok->get<bool>() || product == release.end() ||
        !product->is_string() || product->get_ref<const std::string&>() != kReleaseProductName)
        return fail("Identite du manifeste public invalide.");

    release["release_authorization"] = json{
        {"schema", kAuthorizationSchema},
        {"valid", true},
        {"key_id", text_of(trust, "key_id")},
        {"algorithm", text_of(trust, "algorithm")},
        {"spki_sha256", text_of(trust, "spki_sha256")},
        {"manifest_sha256", digest},
        {"signed_at", text_of(seal, "signed_at")},
        {"source", kSource},
    };
    return release;
}

} // namespace kelvanor
