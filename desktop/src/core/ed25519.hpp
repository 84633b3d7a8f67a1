#pragma once
// Ed25519 (RFC 8032) through OpenSSL, with the public-key check that OpenSSL
// leaves out: it takes any 32 bytes as a public key, so a key that is no
// point of the curve, or a second spelling of one, would otherwise pass.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvanor {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;
inline constexpr std::size_t kEd25519SeedBytes = 32;

// The public key of a 32-byte seed (the private key of RFC 8032); nothing
// when the seed is not 32 bytes or the library fails.
std::optional<Ed25519PublicKey> ed25519_public_key(std::string_view seed);

// Signs the message whole (pure Ed25519, no pre-hash); nothing when the seed
// is not 32 bytes or the library fails.
std::optional<Ed25519Signature> ed25519_sign(std::string_view seed, std::string_view message);

// True when the 32 bytes are the canonical encoding of a curve point: y below
// 2^255 - 19, an x that exists for that y, and no sign bit when x is zero.
bool ed25519_public_key_is_valid(const Ed25519PublicKey& key);

// Checks the key as above, then the signature with the cofactorless
// equation; a scalar half S not below the group order is refused.
bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message,
                    const Ed25519Signature& signature);

} // namespace kelvanor
