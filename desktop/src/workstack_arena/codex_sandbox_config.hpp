#pragma once
// The agent's configuration folder is a copy made for the run. What the
// agent writes there (a setting, a hook, a file the CLI reads at its next
// start) would otherwise stay in the user's folder and be picked up by the
// user's next run of the CLI, outside any sandbox. Only the credentials file
// comes back, so that a login the CLI refreshed during the run is kept.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace kelvanor {

// What the CLI reads at its start: its login and its settings.
inline constexpr std::string_view kCodexCredentialsFile = "auth.json";
inline constexpr std::array<std::string_view, 2> kCodexConfigFiles = {kCodexCredentialsFile,
                                                                      "config.toml"};
// A login is a few tokens; a settings file a few pages.
inline constexpr std::size_t kCodexCredentialsBytes = 256 * 1024;
inline constexpr std::size_t kCodexSettingsBytes = 1024 * 1024;

// Makes `copy` (new, private) and puts in it each of kCodexConfigFiles that
// `config` holds; a missing one is skipped, and a link, a file past its cap
// or an unreadable one fails with its name.
Result<void> copy_codex_config(const std::filesystem::path& config,
                               const std::filesystem::path& copy);

// What became of the user's credentials file after a run.
enum class CredentialsReturn {
    // The copy was left as it was (or there was no file to copy).
    unchanged,
    // The same account's later refresh, written back through the safe write.
    same_account_refresh_kept,
    // Anything else: the user's file is kept byte for byte.
    refused_user_file_kept,
};
std::string_view credentials_return_word(CredentialsReturn what);

// Whether `refreshed` is what the CLI writes when it refreshes the login of
// `current`: the same members (at the top and among the tokens), the same
// account (tokens.account_id, a non-empty string) and API key, every other
// member the same value, new token strings, and a later `last_refresh`
// (RFC 3339). An agent that could write any login back would have the
// user's next sessions run on an account of its choosing.
bool is_same_account_refresh(const json& current, const json& refreshed);

// The copy's credentials file back into `config` through the safe write
// when it is the same account's refresh of the user's file; the user's file
// otherwise stays as it is.
CredentialsReturn keep_codex_credentials(const std::filesystem::path& copy,
                                         const std::filesystem::path& config);

} // namespace kelvanor
