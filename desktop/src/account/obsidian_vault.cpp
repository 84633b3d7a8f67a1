#include "account/obsidian_vault.hpp"

#include "core/console_text.hpp"
#include "core/declared_json.hpp"
#include "core/state_file.hpp"
#include "core/unique_fd.hpp"
#include "platform/external_opener.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kelvanor {

namespace {

std::string reason(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// The vault folder, opened without following a link. mkdirat makes it new;
// an existing entry is only reused when it is a real folder of this account.
Result<UniqueFd> make_vault_folder(const std::filesystem::path& root, const std::string& name) {
    const std::string prefix = "Impossible de creer le vault Obsidian: ";
    UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd)
        return fail(prefix + reason(errno));
    if (::mkdirat(root_fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(prefix + reason(errno));
    UniqueFd folder(
        ::openat(root_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return fail(prefix + reason(errno == ELOOP ? ENOTDIR : errno));
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0)
        return fail(prefix + reason(errno));
    if (info.st_uid != ::geteuid())
        return fail(prefix + reason(EPERM));
    return folder;
}

// Creates or replaces one note; O_NOFOLLOW keeps a planted link from
// redirecting the write.
Result<void> write_vault_file(int folder, const VaultFile& file) {
    const auto failed = [&](int err) {
        return fail("Impossible d'ecrire " + file.name + ": " + reason(err));
    };
    UniqueFd fd(::openat(folder, file.name.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return failed(errno);
    std::string_view rest = file.content;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (auto closed = fd.close(); !closed)
        return failed(closed.error().value());
    return {};
}

Result<std::string> real_path(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return fail(reason(errno));
    return std::string(buffer);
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
    const auto root = data_dir / "obsidian-vaults";
    if (auto made = ensure_private_dir(root); !made)
        return fail("Impossible de creer le dossier vaults: " + made.error().message());
    return root;
}

Result<ObsidianVaultExport> export_obsidian_vault(const std::filesystem::path& data_dir,
                                                  const VaultInput& input,
                                                  std::string_view service_origin,
                                                  std::uint64_t now_ms) {
    const auto root = TRY(obsidian_vault_root(data_dir));
    const std::string name = vault_slug(input.scan.name) + "-" + std::to_string(now_ms);
    const UniqueFd folder = TRY(make_vault_folder(root, name));
    ObsidianVaultExport result{lossy_utf8((root / name).string()), {}};
    for (const VaultFile& file : obsidian_vault_files(input, service_origin)) {
        TRY(write_vault_file(folder.get(), file));
        result.files.push_back(file.name);
    }
    return result;
}

FolderOpener desktop_folder_opener() {
    return [](const std::string& folder) { return launch_detached("xdg-open", {folder}); };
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
    if (auto opened = opener(*resolved); !opened)
        return fail("Impossible d'ouvrir le dossier: " + opened.error());
    return {};
}

} // namespace kelvanor
