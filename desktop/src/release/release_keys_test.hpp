/*
 * Wraps the openssl command line to create an RSA key, derive its public values and sign manifests
 * with it. The constructor generates the key file, then reads the modulus and the public key back
 * from it; the anchor and the receipts are built from these stored values. Signing goes through
 * the key's folder on disk, so the object must outlive every use of sign() and receipt(). Any
 * openssl failure surfaces as an exception.
 */
#pragma once
// Publication keys made at test time by the `openssl` command, which also
// signs: the release checks are held against an independent signer.
#include "core/base64.hpp"
#include "core/json_reader.hpp"
#include "core/sha256.hpp"
#include "release/release_anchor.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace kelvanor::test {

// The arguments pass through a shell unquoted, so they must hold no spaces or special characters
// inside a path. Output is returned byte for byte, including a trailing newline.
inline std::string run_openssl(const std::string& arguments) {
    const std::string command = "openssl " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("openssl did not start");
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    // Appending by count keeps zero bytes, which DER output and raw signatures can contain.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // popen succeeds even when the shell cannot find openssl; that case shows up here, as a
    // non-zero exit status.
    if (::pclose(pipe) != 0)
        throw std::runtime_error("openssl failed: " + arguments);
    return out;
}

// Reads two digits per byte: "C3" becomes 195, stored as one char. An odd last digit is dropped,
// and a pair that does not start with a hex digit makes stoi throw.
inline std::string hex_to_bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// One RSA key in its own folder, removed with the object.
class OpensslReleaseKey {
  public:
    explicit OpensslReleaseKey(int bits = 3072) {
        char pattern[] = "/tmp/kelvanor-release-key-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp");
        // Must be set before the first path() call below, which builds on it.
        dir_ = pattern;
        run_openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                    " -out " + path("key.pem"));
        std::string modulus = run_openssl("rsa -in " + path("key.pem") + " -noout -modulus");
        // openssl prints "Modulus=" followed by hex digits; the default 3072 bits give 768 digits,
        // hence 384 bytes.
        modulus = modulus.substr(modulus.find('=') + 1);
        while (!modulus.empty() && (modulus.back() == '\n' || modulus.back() == '\r'))
            modulus.pop_back();
        modulus_ = hex_to_bytes(modulus);
        // 65537 as big-endian bytes, the exponent openssl uses by default. The explicit length is
        // needed because the zero byte in the middle would otherwise end the string after one
        // byte.
        exponent_ = std::string("\x01\x00\x01", 3);
        pin_ = sha256_hex(run_openssl("pkey -in " + path("key.pem") + " -pubout -outform DER"));
    }
    ~OpensslReleaseKey() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // A copy would share the folder, and whichever object died first would delete the key of the
    // other.
    OpensslReleaseKey(const OpensslReleaseKey&) = delete;
    OpensslReleaseKey& operator=(const OpensslReleaseKey&) = delete;

    const std::string& modulus() const { return modulus_; }
    const std::string& pin() const { return pin_; }
    std::string key_id() const { return "kelvanor-release-rsa3072-" + pin_.substr(0, 16); }

    // The ReleaseTrust document of this key.
    json anchor_document() const {
        // These members must match what read_release_trust accepts, since one more or one fewer
        // makes it refuse the document. The modulus and exponent appear twice, in the URL alphabet
        // for the JWK and in the default alphabet beside it.
        return {{"ok", true},
                {"schema", "kelvanor-release-trust/v1"},
                {"key_id", key_id()},
                {"algorithm", "RSASSA-PKCS1-v1_5-SHA256"},
                {"spki_sha256", pin_},
                {"public_key",
                 {{"jwk",
                   {{"kty", "RSA"},
                    {"alg", "RS256"},
                    {"use", "sig"},
                    {"key_ops", {"verify"}},
                    {"n", base64_encode(modulus_, Base64Alphabet::url)},
                    {"e", base64_encode(exponent_, Base64Alphabet::url)}}},
                  {"modulus_base64", base64_encode(modulus_)},
                  {"exponent_base64", base64_encode(exponent_)}}}};
    }
    ReleaseAnchor anchor() const { return {anchor_document().dump(2), key_id(), pin_}; }

    // The raw RSASSA-PKCS1-v1_5 SHA-256 signature openssl makes over `bytes`.
    std::string sign(const std::string& bytes) const {
        // Each call overwrites the same message file, so two signatures by one key must not be
        // made at the same time.
        write_text_file(path("message"), bytes);
        return run_openssl("dgst -sha256 -sign " + path("key.pem") + " " + path("message"));
    }

    // A publication receipt for `manifest`, signed by this key.
    json receipt(const std::string& manifest) const {
        return {{"ok", true},
                {"schema", "kelvanor-release-signature/v1"},
                {"key_id", key_id()},
                {"algorithm", "RSASSA-PKCS1-v1_5-SHA256"},
                {"manifest_sha256", sha256_hex(manifest)},
                {"signed_at", "2026-07-28T10:00:00Z"},
                {"signature_base64", base64_encode(sign(manifest))}};
    }

  private:
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
    std::string modulus_;
    std::string exponent_;
    std::string pin_;
};

} // namespace kelvanor::test
