#include "account/obsidian_vault.hpp"

#include "core/console_text.hpp"
#include "core/declared_json.hpp"
#include "platform/external_opener.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#include <system_error>

namespace kelvanor {

namespace {

// The vault folder is always made new: an entry already there under that
// name, a folder, a file or a link, is refused rather than written into.
Result<void> make_vault_folder(const std::filesystem::path& folder) {
    TRY_SAYING("Impossible de creer le vault Obsidian: ", make_new_folder(folder));
    return {};
}

// Each note is a new file that never replaces anything (no link is followed).
Result<void> write_vault_file(const std::filesystem::path& folder, const VaultFile& file) {
    TRY_SAYING("Impossible d'ecrire " + file.name + ": ",
               write_new_file(folder / file.name, file.content));
    return {};
}

Result<std::string> real_path(const std::string& path) {
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    if (error)
        return fail(error.message());
    return resolved.string();
}

// Component by component: "/a/b" holds "/a/b" and "/a/b/c", not "/a/bc".
bool inside(const std::string& root, const std::string& path) {
    if (!path.starts_with(root))
        return false;
    return path.size() == root.size() || path[root.size()] == '/' || root == "/";
}

} // namespace

std::string serialize_vault_export(const ObsidianVaultExport& result) {
    ordered_json value;
    value["path"] = result.path;
    value["files"] = result.files;
    return declared_json_text(value);
}

Result<std::filesystem::path> obsidian_vault_root(const std::filesystem::path& data_dir) {
    // Never through a link planted in place of the folder: the notes would
    // be written wherever it points.
    return TRY_SAYING("Impossible de creer le dossier vaults: ",
                      make_folders_under(data_dir, "obsidian-vaults"));
}

Result<ObsidianVaultExport> export_obsidian_vault(const std::filesystem::path& data_dir,
                                                  const VaultInput& input,
                                                  std::string_view service_origin,
                                                  std::uint64_t now_ms) {
    const auto root = TRY(obsidian_vault_root(data_dir));
    const auto folder = root / (vault_slug(input.scan.name) + "-" + std::to_string(now_ms));
    TRY(make_vault_folder(folder));
    ObsidianVaultExport result{lossy_utf8(folder.string()), {}};
    for (const VaultFile& file : obsidian_vault_files(input, service_origin)) {
        TRY(write_vault_file(folder, file));
        result.files.push_back(file.name);
    }
    return result;
}

FolderOpener desktop_folder_opener() {
    return [](const std::string& folder) {
        return launch_watched("xdg-open", {folder}, kFolderOpenerWatch);
    };
}

Result<void> open_obsidian_vault(const std::filesystem::path& data_dir, const std::string& path,
                                 const FolderOpener& opener) {
    const auto root = TRY(obsidian_vault_root(data_dir));
    auto resolved_root = real_path(root.string());
    if (!resolved_root)
        return fail("Dossier vaults indisponible: " + resolved_root.error());
    auto resolved = real_path(path);
    if (!resolved)
        return fail("Vault introuvable: " + resolved.error());
    // A file would be run by its type's handler: only folders are opened.
    std::error_code ignored;
    if (!inside(*resolved_root, *resolved) || !std::filesystem::is_directory(*resolved, ignored))
        return fail("Ouverture refusee hors dossier Obsidian Kelvanor.");
    TRY_SAYING("Impossible d'ouvrir le dossier: ", opener(*resolved));
    return {};
}

} // namespace kelvanor
