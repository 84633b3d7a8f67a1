#pragma once
// An RSA public key given as its big-endian modulus and exponent bytes, as a
// publisher writes it in a JSON document, through OpenSSL 3.
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr int kRsaMinModulusBits = 2048;
inline constexpr int kRsaMaxModulusBits = 8192;

// The DER SubjectPublicKeyInfo (rsaEncryption, NULL parameters) of the key,
// or nothing when the key cannot be built.
std::optional<std::string> rsa_spki_der(std::string_view modulus, std::string_view exponent);

// RSASSA-PKCS1-v1_5 with SHA-256 over `message`. False for any fault,
// including a modulus outside 2,048 to 8,192 bits.
bool rsa_pkcs1_sha256_verify(std::string_view modulus, std::string_view exponent,
                             std::string_view message, std::string_view signature);

} // namespace kelvanor
