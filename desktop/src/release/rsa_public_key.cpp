/*
 * Builds an OpenSSL RSA key from raw modulus and exponent bytes, then either encodes it as DER or
 * checks a signature with it. Both public functions go through the same builder and treat an empty
 * key pointer as failure. The modulus size limits apply to verification only, so a key that
 * encodes may still be refused there.
 */
#include "release/rsa_public_key.hpp"

#include "core/openssl_owners.hpp"

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace kelvanor {
namespace {

using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)>;

BnPtr big_number(std::string_view bytes) {
    return {BN_bin2bn(bytes_of(bytes), static_cast<int>(bytes.size()), nullptr), BN_free};
}

PkeyPtr public_key(std::string_view modulus, std::string_view exponent) {
    PkeyPtr none(nullptr, EVP_PKEY_free);
    // OpenSSL reads zero bytes as the number 0, so an empty value has to be refused before the
    // conversion.
    if (modulus.empty() || exponent.empty())
        return none;
    BnPtr n = big_number(modulus);
    BnPtr e = big_number(exponent);
    ParamBldPtr builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!n || !e || !builder ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return none;
    // The builder keeps only pointers to `n` and `e` until this call, so both must still be alive
    // here.
    ParamsPtr params(OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1)
        return none;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return none;
    return {key, EVP_PKEY_free};
}

} // namespace

std::optional<std::string> rsa_spki_der(std::string_view modulus, std::string_view exponent) {
    PkeyPtr key = public_key(modulus, exponent);
    if (!key)
        return std::nullopt;
    unsigned char* der = nullptr;
    // With `der` null, OpenSSL allocates the buffer itself; it is copied into the string and given
    // back with OPENSSL_free.
    const int size = i2d_PUBKEY(key.get(), &der);
    if (size <= 0)
        return std::nullopt;
    std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return out;
}

bool rsa_pkcs1_sha256_verify(std::string_view modulus, std::string_view exponent,
                             std::string_view message, std::string_view signature) {
    PkeyPtr key = public_key(modulus, exponent);
    if (!key)
        return false;
    // Counts the bits of the number, not the bytes supplied: 256 bytes starting with 0x80 make
    // 2,048 bits and pass, while 256 starting with 0x7f make 2,047 and are refused.
    const int bits = EVP_PKEY_get_bits(key.get());
    if (bits < kRsaMinModulusBits || bits > kRsaMaxModulusBits)
        return false;
    MdCtxPtr md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* pctx = nullptr;
    // `pctx` belongs to `md`, so it is not freed separately.
    if (!md || EVP_DigestVerifyInit(md.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1)
        return false;
    // A mismatch gives 0 and other errors can give a negative value, so only 1 counts as verified.
    return EVP_DigestVerify(md.get(), bytes_of(signature), signature.size(), bytes_of(message),
                            message.size()) == 1;
}

} // namespace kelvanor
