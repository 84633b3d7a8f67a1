#pragma once
// The agent's configuration folder is a copy made for the run. What the
// agent writes there (a setting, a hook, a file the CLI reads at its next
// start) would otherwise stay in the user's folder and be picked up by the
// user's next run of the CLI, outside any sandbox. Only the credentials file
// comes back, so that a login the CLI refreshed during the run is kept.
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

// The copy's credentials file back into `config` through the safe write,
// when it is a JSON object within its cap and differs from the user's file.
// Anything else (absent, a link, too large, not an object) leaves the user's
// file as it is.
void keep_codex_credentials(const std::filesystem::path& copy, const std::filesystem::path& config);

} // namespace kelvanor
