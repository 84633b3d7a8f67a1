#pragma once
// The vault's edges: writing a new vault folder under "obsidian-vaults" in
// the application-data folder, and opening one in the desktop's file
// manager. The notes themselves are obsidian_vault_files.
#include "account/obsidian_vault_files.hpp"
#include "core/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kelvanor {

struct ObsidianVaultExport {
    std::string path; // the vault folder, lossy UTF-8
    std::vector<std::string> files;
};

// Compact text, `path` then `files`.
std::string serialize_vault_export(const ObsidianVaultExport& result);

// "<data>/obsidian-vaults", created 0700 with its parents when missing.
Result<std::filesystem::path> obsidian_vault_root(const std::filesystem::path& data_dir);

// Writes the fifteen notes into a new folder "<slug>-<now_ms>" under the
// root. Nothing already there is ever written into or replaced: an entry of
// that name (even from an export of the same name in the same millisecond)
// is refused, and each note is a new file, never written through a link.
Result<ObsidianVaultExport> export_obsidian_vault(const std::filesystem::path& data_dir,
                                                  const VaultInput& input,
                                                  std::string_view service_origin,
                                                  std::uint64_t now_ms);

// Starts the file manager with one folder; the system's reason on failure.
using FolderOpener = std::function<Result<void>(const std::string& folder)>;

// The desktop's own opener (xdg-open), watched for `kFolderOpenerWatch`:
// without a file manager it ends at once with a non-zero status, and that
// is a failure the user must hear of. A file manager that keeps running is
// never waited for beyond it.
inline constexpr std::chrono::milliseconds kFolderOpenerWatch{2000};
FolderOpener desktop_folder_opener();

// Opens `path` when, resolved, it is the vault root or a folder inside it.
Result<void> open_obsidian_vault(const std::filesystem::path& data_dir, const std::string& path,
                                 const FolderOpener& opener);

} // namespace kelvanor
