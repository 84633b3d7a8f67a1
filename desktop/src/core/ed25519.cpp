/*
 * Derives Ed25519 public keys, signs and verifies through OpenSSL's EVP calls, and checks public
 * keys with its big-number arithmetic. The key object is rebuilt from the seed on each call, so no
 * state is kept between calls. Verification runs the point check before it hands the key to
 * OpenSSL. Library failures come back as an empty optional or false, not as exceptions.
 */
#include "core/ed25519.hpp"

#include "core/openssl_owners.hpp"

namespace kelvanor {
namespace {

// OpenSSL keeps its copy of the seed in memory it wipes when freed.
PkeyPtr private_key(std::string_view seed) {
    // A wrong length gives an empty owner, which both callers test before use.
    if (seed.size() != kEd25519SeedBytes)
        return {nullptr, EVP_PKEY_free};
    return {EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes_of(seed), seed.size()),
            EVP_PKEY_free};
}

// Whether (y^2 - 1) / (d y^2 + 1) has a square root mod p = 2^255 - 19
// (RFC 8032, 5.1.3); d y^2 + 1 is never zero because -1/d is no square.
bool point_decodes(const Ed25519PublicKey& key) {
    BnCtxPtr ctx(BN_CTX_new(), BN_CTX_free);
    if (!ctx)
        return false;
    // The numbers taken below belong to this frame of the context and are given back by
    // BN_CTX_end, so none is freed singly.
    BN_CTX_start(ctx.get());
    BIGNUM* p = BN_CTX_get(ctx.get());
    BIGNUM* y = BN_CTX_get(ctx.get());
    BIGNUM* d = BN_CTX_get(ctx.get());
    BIGNUM* t = BN_CTX_get(ctx.get());
    BIGNUM* u = BN_CTX_get(ctx.get());
    BIGNUM* v = BN_CTX_get(ctx.get());
    std::array<std::uint8_t, 32> y_bytes = key;
    // The top bit of the last byte is the sign of x; the other 255 bits are y, low byte first.
    y_bytes[31] &= 0x7F;
    const bool x_negative = (key[31] & 0x80) != 0;
    // Once BN_CTX_get fails, later calls fail too, so testing v, the last one taken, covers all
    // six.
    bool ok = v != nullptr && BN_set_word(p, 0) && BN_set_bit(p, 255) && BN_sub_word(p, 19) &&
              BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), y) != nullptr;
    bool valid = false;
    // A y of p or more would be a second spelling of y - p, so it skips the arithmetic and leaves
    // valid false. For y = 0, u becomes -1, which BN_mod_mul brings back into the range below p.
    if (ok && BN_cmp(y, p) < 0) {
        // d = -121665 / 121666
        ok = BN_set_word(t, 121666) && BN_mod_inverse(d, t, p, ctx.get()) != nullptr &&
             BN_set_word(t, 121665) && BN_mod_mul(d, d, t, p, ctx.get()) &&
             BN_mod_sub(d, p, d, p, ctx.get()) &&
             // u = y^2 - 1, v = d y^2 + 1, t = u / v
             BN_mod_sqr(t, y, p, ctx.get()) && BN_copy(u, t) != nullptr && BN_sub_word(u, 1) &&
             BN_mod_mul(v, d, t, p, ctx.get()) && BN_add_word(v, 1) &&
             BN_mod_inverse(v, v, p, ctx.get()) != nullptr && BN_mod_mul(t, u, v, p, ctx.get());
        // t is now x squared. A Kronecker symbol of 1 means that a root exists; -1 (no root) and
        // -2 (an error) both leave the key refused.
        if (ok) {
            // x = 0 (y = ±1) has no negative spelling.
            if (BN_is_zero(t))
                valid = !x_negative;
            else
                valid = BN_kronecker(t, p, ctx.get()) == 1;
        }
    }
    // Every path after BN_CTX_start has to come through here, which is why failures are gathered
    // in ok instead of returning early.
    BN_CTX_end(ctx.get());
    return ok && valid;
}

} // namespace

std::optional<Ed25519PublicKey> ed25519_public_key(std::string_view seed) {
    PkeyPtr key = private_key(seed);
    Ed25519PublicKey out{};
    std::size_t length = out.size();
    // length goes in as the room in out and comes back as the bytes written, so a short result is
    // refused too.
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length) != 1 ||
        length != out.size())
        return std::nullopt;
    return out;
}

std::optional<Ed25519Signature> ed25519_sign(std::string_view seed, std::string_view message) {
    PkeyPtr key = private_key(seed);
    MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Ed25519Signature out{};
    std::size_t length = out.size();
    // No digest is named because Ed25519 does its own hashing, and the message goes in by one
    // call, as OpenSSL offers no piecewise update for it.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), out.data(), &length, bytes_of(message), message.size()) != 1 ||
        length != out.size())
        return std::nullopt;
    return out;
}

bool ed25519_public_key_is_valid(const Ed25519PublicKey& key) {
    return point_decodes(key);
}

bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message,
                    const Ed25519Signature& signature) {
    if (!ed25519_public_key_is_valid(key))
        return false;
    PkeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
                 EVP_PKEY_free);
    MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // OpenSSL's one-shot verify refuses S >= L itself (RFC 8032, 5.1.7).
    return pkey && ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), bytes_of(message),
                            message.size()) == 1;
}

} // namespace kelvanor
