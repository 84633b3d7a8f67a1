/*
 * Seals a secret into prefixed Base64 text with AES-256-GCM and opens it again, using a key file
 * in the data folder. Sealing creates the key when the file does not exist, while unsealing only
 * reads it. Both directions share one box layout of nonce, ciphertext and tag, so a change to it
 * on one side must be matched on the other.
 */
#include "platform/secret_seal.hpp"

#include "core/base64.hpp"
#include "core/openssl_owners.hpp"
#include "core/random_id.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#include <array>
#include <memory>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// A sealing key file is 32 bytes; anything larger is not one.
constexpr std::size_t kKeyFileCap = 4096;

std::error_code crypto_failure() {
    return std::make_error_code(std::errc::io_error);
}

IoResult<SecretBytes> read_seal_key(const fs::path& path) {
    // TRY hands a read error to the caller unchanged; read_or_create_seal_key relies on that to
    // tell a missing file from other failures.
    auto content = TRY(read_regular_file(path, kKeyFileCap));
    SecretBytes key(std::move(content));
    if (key.size() != kKeyBytes)
        return fail_io(std::make_error_code(std::errc::invalid_argument));
    return key;
}

// The existing key, else a new one. Two callers creating at once both end
// with the key that reached the disk first.
IoResult<SecretBytes> read_or_create_seal_key(const fs::path& data_dir) {
    const fs::path path = data_dir / std::string(kSealKeyFileName);
    auto existing = read_seal_key(path);
    // Only a missing file leads to a new key. One of the wrong length comes back as
    // invalid_argument and is left in place, since replacing a key would make the values sealed
    // under the old one unreadable.
    if (existing || existing.error() != std::errc::no_such_file_or_directory)
        return existing;
    TRY(ensure_private_dir(data_dir));
    std::string fresh(kKeyBytes, '\0');
    fill_random({reinterpret_cast<std::uint8_t*>(fresh.data()), fresh.size()});
    SecretBytes key(std::move(fresh));
    auto written = write_new_file(path, key.view(), FileSecrecy::secret);
    if (written)
        return key;
    // Another caller created the file after the first read, so the fresh key is dropped and the
    // stored one is used; a value sealed under the dropped key could not be opened later.
    if (written.error() == std::errc::file_exists)
        return read_seal_key(path);
    return fail_io(written.error());
}

} // namespace

IoResult<std::string> seal_secret(const fs::path& data_dir, std::string_view plain) {
    auto key = TRY(read_or_create_seal_key(data_dir));
    // GCM adds no padding, so the ciphertext is as long as the plain text: 11 plain bytes give a
    // box of 12 + 11 + 16 = 39 bytes.
    std::string box(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    // A new random nonce for each seal matters because GCM loses its protection when a nonce
    // repeats under the same key.
    fill_random({out, kNonceBytes});
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int final_length = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out + kNonceBytes, &length, bytes_of(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + kNonceBytes + length, &final_length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                            out + kNonceBytes + plain.size()) != 1)
        return fail_io(crypto_failure());
    return std::string(kSealedPrefix) + base64_encode(box);
}

std::optional<SecretBytes> unseal_secret(const fs::path& data_dir, std::string_view sealed) {
    if (!sealed.starts_with(kSealedPrefix))
        return std::nullopt;
    auto box = base64_decode(sealed.substr(kSealedPrefix.size()));
    // A box of exactly 28 bytes is an empty secret. Anything shorter must stop here, or the
    // unsigned subtraction for plain_size would wrap around.
    if (!box || box->size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    // With an empty folder the key path would be just the file name, looked up in the current
    // directory.
    if (data_dir.empty())
        return std::nullopt;
    auto key = read_seal_key(data_dir / std::string(kSealKeyFileName));
    if (!key)
        return std::nullopt;
    const std::size_t plain_size = box->size() - kNonceBytes - kTagBytes;
    const auto* in = bytes_of(*box);
    std::string plain(plain_size, '\0');
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    int final_length = 0;
    // The tag must be set before the final step, which then authenticates.
    const bool opened =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), in) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                          in + kNonceBytes, static_cast<int>(plain_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                            const_cast<unsigned char*>(in + kNonceBytes + plain_size)) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &final_length) == 1;
    SecretBytes result(std::move(plain));
    // Decryption writes its output before the tag is checked, so after a failure these bytes are
    // unauthenticated and must not reach the caller.
    if (!opened)
        return std::nullopt;
    return result;
}

} // namespace kelvanor
