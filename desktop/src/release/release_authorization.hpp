#pragma once
// Proves that a fetched release manifest is the maker's own and unchanged:
// its publication receipt must carry an RSA signature over the manifest's
// exact bytes under the trusted publication key. Pure: no state, no disk, no
// network. The manifest is never interpreted before its signature holds.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "release/release_anchor.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::size_t kReleaseManifestMaxBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kReleaseReceiptMaxBytes = 64 * 1024;
inline constexpr std::string_view kReleaseProductName = "Kelvanor Local Tarvelo";

// The first two checks, on sizes alone: the manifest holds 1 to 2 MiB and the
// receipt 1 to 64 KiB. The fetch applies them to bodies it stopped reading.
Result<void> check_release_sizes(std::size_t manifest_bytes, std::size_t receipt_bytes);

// The manifest as an object with its `release_authorization` block set, or
// one fixed French text naming the first check that failed.
Result<json> authorize_release_manifest(std::string_view manifest, std::string_view receipt,
                                        const ReleaseAnchor& anchor = builtin_release_anchor());

// Strict standard Base64 with padding (the modulus, exponent and signature);
// the error is the label followed by " illisible." or " non canonique.".
Result<std::string> decode_release_key_base64(std::string_view text, std::string_view label);
// Strict base64url without padding (the JWK parts), same texts.
Result<std::string> decode_release_key_base64url(std::string_view text, std::string_view label);

// 20 to 64 ASCII bytes of digits, "-", ".", ":", "T" and "Z", ending in "Z".
// The date is not parsed.
bool is_valid_signed_at(std::string_view text);

} // namespace kelvanor
