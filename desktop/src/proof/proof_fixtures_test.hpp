#pragma once
// Passports, keys and the independent signature check the proof tests share.
#include "core/base64.hpp"
#include "core/canonical_json.hpp"
#include "core/ed25519.hpp"
#include "proof/proof_signing_key.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdlib>
#include <string>

namespace kelvanor::test {

// The error text, or a marker that cannot match one when the call succeeded.
template <class T> std::string error_of(const Result<T>& result) {
    return result ? std::string("<no error>") : result.error();
}

// Seals the way the page does: its number form, over all but `integrity`.
inline void seal_passport(json& passport) {
    json unsealed = passport;
    unsealed.erase("integrity");
    passport["integrity"]["digest"] = canonical_document_digest(unsealed, FloatForm::ecmascript);
}

// A passport as the page seals it. The floats make the number form count:
// 12.0 is "12" in the page's text and "12.0" in the backend's.
inline json sealed_passport() {
    json passport = {
        {"schema", "kelvanor.ai_capability_passport.v1"},
        {"document_kind", "capability_snapshot"},
        {"passport_version", "1.6.0"},
        {"machine", {{"cpu", "AMD Ryzen 7 7800X3D"}, {"ram_gb", 32}, {"vram_gb", 16.0}}},
        {"measurements", json::array({{{"model", "qwen3:8b"}, {"tokens_per_second", 41.3}},
                                      {{"model", "llama3.2:3b"}, {"tokens_per_second", 12.0}}})},
        {"assurance",
         {{"backend_rederived", false},
          {"os_key_attested", false},
          {"machine_identity_proven", false},
          {"owner_identity_proven", false},
          {"provenance_verified", false}}},
        {"privacy",
         {{"local_generation", true},
          {"excludes_account_tokens", true},
          {"excludes_prompt_and_model_outputs", true},
          {"excludes_personal_files", true},
          {"excludes_ollama_storage_path", true},
          {"machine_key_is_local_pseudonymous_identifier", true}}},
        {"integrity",
         {{"algorithm", "SHA-256"},
          {"canonicalization", "recursive-key-sort-json-v1"},
          {"verification_semantics", "coherence_not_provenance"},
          {"identity_signature", false}}},
    };
    seal_passport(passport);
    return passport;
}

inline ProofSigningKey key_from_seed_byte(char byte) {
    const std::string seed(32, byte);
    return ProofSigningKey{SecretBytes(std::string(seed)), *ed25519_public_key(seed)};
}

// Checks a bundle's signature with the `openssl` command, so a fault shared
// by our signer and our verifier cannot hide.
inline bool openssl_accepts(const json& bundle) {
    TempAppDir dir;
    const auto key = base64_decode(bundle["signer"]["public_key_base64"].get<std::string>());
    const auto signature =
        base64_decode(bundle["signature"]["signature_base64"].get<std::string>());
    if (!key || !signature)
        return false;
    // SubjectPublicKeyInfo of an Ed25519 key: a fixed prefix, then the key.
    const std::string der =
        std::string("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12) + *key;
    write_text_file(dir.root() / "key.pem", "-----BEGIN PUBLIC KEY-----\n" + base64_encode(der) +
                                                "\n-----END PUBLIC KEY-----\n");
    write_text_file(dir.root() / "message", bundle["integrity"]["digest"].get<std::string>());
    write_text_file(dir.root() / "signature", *signature);
    const std::string root = dir.root().string();
    const std::string command = "openssl pkeyutl -verify -pubin -inkey " + root +
                                "/key.pem -rawin -in " + root + "/message -sigfile " + root +
                                "/signature >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace kelvanor::test
