/*
 * Supplies the anchor against which a release manifest is authorized, either the text compiled in
 * here or a file named by a setting. Nothing is parsed or checked at this point: the text travels
 * as it is, with the key id and pin it must name when it is the built-in one, and the
 * authorization code does the checking.
 */
#include "release/release_anchor.hpp"

#include "platform/file_io.hpp"
#include "platform/settings.hpp"

namespace kelvanor {
namespace {

// The project's publication key, generated once; its private half was
// destroyed after generation and never entered the repository.
constexpr std::string_view kBuiltinAnchorText = R"anchor({
  "ok": true,
  "schema": "kelvanor-release-trust/v1",
  "key_id": "kelvanor-release-rsa3072-8cda9d155c74cbcb",
  "algorithm": "RSASSA-PKCS1-v1_5-SHA256",
  "spki_sha256": "8cda9d155c74cbcb5135a69f5aec06d1d0e53cdc6a0e85068320b962022bfe2b",
  "public_key": {
    "jwk": {
      "kty": "RSA",
      "alg": "RS256",
      "use": "sig",
      "key_ops": [
        "verify"
      ],
      "n": "6MBHyA_b1ao_ZWVMRPflIRkoEY6eG-oB_eMPwZO2vsf2mQOa0L0Wdw04uK3kPxU1vAWuv5qBhbPqS4FEJ9gWsSo4HUvTdl4sDLycO5JKomVmaArg-4yBHLZYirlAF6HJ2K1D4ocDcLE0loF8IYQUus0xP2Q-JTCGLwbyi7U_rbe8rc1MoPLLLv6PsH6ksSmgo7NoqlUboOTLw3fW7rfUx0509Qh2RA-qrfu0jU8SryazFSlceK_pfxSFNhc9yUrVKbt2GJkt5clT0CAiY7AoyF3OcwqYIKcg63kgfGt_vmvlYVlhpfPQS1QUFOE099qI2Nf9VbNU72VwsDTzRlsa3_Vfgbj4pEza8xrfuPyHH6_z-j3cTTP7w2B91t0RdYs5INaIoh8TaIUto5F9_d60y4CTduD0UbIaFkA13A43Nx-zh-qIbbYN3sglYsM9DvtemE8c7QDA8VgF1NIpI_Oc6VsZTNJN8SRSn0lQBIgvp1Y_W63j0acZVISYXbNQob1h",
      "e": "AQAB"
    },
    "modulus_base64": "6MBHyA/b1ao/ZWVMRPflIRkoEY6eG+oB/eMPwZO2vsf2mQOa0L0Wdw04uK3kPxU1vAWuv5qBhbPqS4FEJ9gWsSo4HUvTdl4sDLycO5JKomVmaArg+4yBHLZYirlAF6HJ2K1D4ocDcLE0loF8IYQUus0xP2Q+JTCGLwbyi7U/rbe8rc1MoPLLLv6PsH6ksSmgo7NoqlUboOTLw3fW7rfUx0509Qh2RA+qrfu0jU8SryazFSlceK/pfxSFNhc9yUrVKbt2GJkt5clT0CAiY7AoyF3OcwqYIKcg63kgfGt/vmvlYVlhpfPQS1QUFOE099qI2Nf9VbNU72VwsDTzRlsa3/Vfgbj4pEza8xrfuPyHH6/z+j3cTTP7w2B91t0RdYs5INaIoh8TaIUto5F9/d60y4CTduD0UbIaFkA13A43Nx+zh+qIbbYN3sglYsM9DvtemE8c7QDA8VgF1NIpI/Oc6VsZTNJN8SRSn0lQBIgvp1Y/W63j0acZVISYXbNQob1h",
    "exponent_base64": "AQAB"
  }
})anchor";
// The id ends with the first 16 digits of the pin below. Both repeat values of the text above, so
// a change of key has to touch the text and these two constants together, or the built-in anchor
// is refused as incoherent.
constexpr std::string_view kBuiltinKeyId = "kelvanor-release-rsa3072-8cda9d155c74cbcb";
constexpr std::string_view kBuiltinPin =
    "8cda9d155c74cbcb5135a69f5aec06d1d0e53cdc6a0e85068320b962022bfe2b";

} // namespace

const ReleaseAnchor& builtin_release_anchor() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid; the language makes this first initialisation thread-safe.
    static const ReleaseAnchor anchor{std::string(kBuiltinAnchorText), std::string(kBuiltinKeyId),
                                      std::string(kBuiltinPin)};
    return anchor;
}

Result<ReleaseAnchor> configured_release_anchor() {
    const auto path = read_setting(kReleaseTrustAnchorSetting);
    // An empty setting counts as unset.
    if (!path || path->empty())
        return builtin_release_anchor();
    auto text = read_regular_file(*path, kReleaseTrustAnchorMaxBytes);
    // A setting that names an unreadable file is an error. Falling back to the built-in anchor
    // would hide that the requested key is not in use.
    if (!text)
        return fail("Ancre de publication Kelvanor illisible.");
    return ReleaseAnchor{std::move(*text), std::nullopt, std::nullopt};
}

} // namespace kelvanor
