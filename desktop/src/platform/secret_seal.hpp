#pragma once
// The one per-user seal for secrets kept at rest (the desktop token, the proof
// signing seed): only this user on this machine can read a sealed value back.
//
// A sealed value is "kseal1:" + Base64(12-byte nonce | AES-256-GCM ciphertext
// | 16-byte tag) under a random 32-byte sealing key. The key lives in
// "user-seal-v1.key" (0600, created O_EXCL | O_NOFOLLOW) in the 0700
// application-data folder. This build has no Secret Service client, so the
// file is the only store; a document that reports the protection names it.
#include "core/result.hpp"
#include "core/secret_bytes.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kSealKeyFileName = "user-seal-v1.key";
inline constexpr std::string_view kSealedPrefix = "kseal1:";

// Seals `plain`; creates the data folder (0700) and the sealing key when
// there is none yet. The error is the system's, for the caller's own text.
IoResult<std::string> seal_secret(const std::filesystem::path& data_dir, std::string_view plain);

// The plain bytes of a sealed value, or nothing when the value is not sealed
// text, the sealing key is missing or unreadable, or the value does not
// authenticate under it. Creates and changes nothing.
std::optional<SecretBytes> unseal_secret(const std::filesystem::path& data_dir,
                                         std::string_view sealed);

} // namespace kelvanor
