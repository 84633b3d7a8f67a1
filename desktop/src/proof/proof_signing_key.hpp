#pragma once
// This installation's Ed25519 proof key: one seed in
// "proof-export-ed25519-v1.key" in the application-data folder, kept sealed
// by the per-user seal. The first proof export creates it; nothing replaces,
// rotates or deletes it. Verification only reads it.
#include "core/ed25519.hpp"
#include "core/result.hpp"
#include "core/secret_bytes.hpp"
#include "platform/app_handle.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kProofKeyFileName = "proof-export-ed25519-v1.key";
inline constexpr std::string_view kProofKeyTempFileName = "proof-export-ed25519-v1.tmp";

// Held only while one bundle is built; the seed is wiped when it goes.
struct ProofSigningKey {
    SecretBytes seed;
    Ed25519PublicKey public_key{};
};

// "local-proof-" + the first 24 lower-case hex digits of SHA-256(public key).
std::string proof_key_id(const Ed25519PublicKey& public_key);

// The key file's path; creates nothing.
Result<std::filesystem::path> proof_key_path(const AppHandle& app);

// The path, after creating the key file's folder (0700) when missing.
Result<std::filesystem::path> ensure_proof_key_folder(const AppHandle& app);

// The key stored at `path`, made first when there is no file. The caller
// holds the export lock, so one process never makes two keys; the new key
// comes into being by a rename that never replaces a file, so a reader sees
// no key file or a complete one.
Result<ProofSigningKey> read_or_create_proof_key_file(const std::filesystem::path& path);

// The key that file content holds: 32 bytes are a bare seed (written by
// hand), anything else must unseal to 32 bytes under the key of `data_dir`.
std::optional<ProofSigningKey> proof_key_from_content(const std::filesystem::path& data_dir,
                                                      std::string_view content);

// The key id of this installation's key when its file can be read and holds
// a valid key. Creates, repairs and reports nothing.
std::optional<std::string> read_local_proof_key_id(const AppHandle& app);

} // namespace kelvanor
