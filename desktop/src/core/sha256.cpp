/*
 * Computes SHA-256 through OpenSSL's EVP interface and renders bytes as lower-case hex. The
 * one-shot functions run on the stream class, where each object owns a digest context of its own;
 * a library call that reports failure ends the program, so callers have no error to handle.
 */
#include "core/sha256.hpp"

#include <cstdlib>
#include <openssl/evp.h>

namespace kelvanor {
namespace {

// EVP calls fail only when the library cannot allocate or SHA-256 is
// missing from it; no digest could be trusted after that.
void require(int ok) {
    if (ok != 1)
        std::abort();
}

} // namespace

Sha256Digest sha256(std::string_view bytes) {
    Sha256Stream stream;
    stream.update(bytes);
    return stream.finish();
}

std::string to_lower_hex(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first: 0x2f becomes "2f".
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    const Sha256Digest digest = sha256(bytes);
    return to_lower_hex(digest.data(), digest.size());
}

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new()) {
    require(ctx_ != nullptr);
    require(EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr));
}

// EVP_MD_CTX_copy_ex needs an allocated destination. With a context of its own, the copy can go on
// separately and each destructor frees only what its object holds.
Sha256Stream::Sha256Stream(const Sha256Stream& other) : ctx_(EVP_MD_CTX_new()) {
    require(ctx_ != nullptr);
    require(EVP_MD_CTX_copy_ex(static_cast<EVP_MD_CTX*>(ctx_),
                               static_cast<const EVP_MD_CTX*>(other.ctx_)));
}

Sha256Stream& Sha256Stream::operator=(const Sha256Stream& other) {
    if (this != &other)
        require(EVP_MD_CTX_copy_ex(static_cast<EVP_MD_CTX*>(ctx_),
                                   static_cast<const EVP_MD_CTX*>(other.ctx_)));
    return *this;
}

Sha256Stream::~Sha256Stream() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha256Stream::update(std::string_view bytes) {
    require(EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()));
}

// EVP_DigestFinal_ex ends the computation and nothing here starts it again, so neither `update`
// nor a second `finish` may follow. For a digest midway, finish a copy of the stream.
Sha256Digest Sha256Stream::finish() {
    Sha256Digest out{};
    unsigned int size = 0;
    require(EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &size));
    return out;
}

} // namespace kelvanor
