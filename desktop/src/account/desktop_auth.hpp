#pragma once
// The account link: the desktop token the maker's service issued at pairing,
// with the account's address and e-mail, kept in "desktop-auth.json" in the
// application-data folder. The token is stored sealed (the per-user seal)
// and never leaves the backend; a plain token written by hand is still read.
// Absence of the file is the only marker of "not linked".
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "core/secret_bytes.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kDesktopAuthFileName = "desktop-auth.json";
// A link is a few hundred bytes; anything much larger is not one.
inline constexpr std::size_t kDesktopAuthMaxBytes = 64 * 1024;

struct DesktopAuth {
    SecretBytes desktop_token;
    std::optional<std::string> account_url;
    std::optional<std::string> account_email;
    std::uint64_t saved_at_ms = 0;
};

// The record from the file's text (object by key, extra keys ignored, or an
// array of the four fields in order), the token as written there; the
// reader's text otherwise.
Result<DesktopAuth> parse_desktop_auth(std::string_view text);

// The file's text: the four keys in field order, pretty with two spaces, no
// final line feed. `stored_token` is the sealed form.
std::string desktop_auth_text(const DesktopAuth& auth, std::string_view stored_token);

// What the page may know of the link: everything but the token.
std::string desktop_auth_view(const DesktopAuth& auth);

// The file's path; creates the application-data folder (0700) when missing.
Result<std::filesystem::path> desktop_auth_path(const std::filesystem::path& data_dir);

// The stored link, nothing when none is stored, or the store's text.
Result<std::optional<DesktopAuth>> get_desktop_auth(const std::filesystem::path& data_dir);
// Seals the token and replaces any earlier link (0600, never through a link).
Result<void> save_desktop_auth(const std::filesystem::path& data_dir, const DesktopAuth& auth);
// Deletes the link; no link is no error.
Result<void> clear_desktop_auth(const std::filesystem::path& data_dir);

// The stored token for a web call, `missing_text` when no link is stored.
Result<SecretBytes> load_desktop_token(const std::filesystem::path& data_dir,
                                       std::string_view missing_text);

} // namespace kelvanor
