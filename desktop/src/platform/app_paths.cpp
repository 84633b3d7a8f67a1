#include "platform/app_paths.hpp"

#include "platform/settings.hpp"
#include "platform/state_file.hpp"

#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The XDG rules ignore unset, empty and relative values.
std::optional<fs::path> absolute_env(std::string_view name) {
    const auto value = read_setting(name);
    if (!value || !value->starts_with('/'))
        return std::nullopt;
    return fs::path(*value);
}

// The download folder a desktop session names in user-dirs.dirs, for example
// XDG_DOWNLOAD_DIR="$HOME/Téléchargements" on a French desktop.
std::optional<fs::path> user_dirs_download(const fs::path& home) {
    const fs::path config = absolute_env("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream in(config / "user-dirs.dirs");
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with(key) || !line.ends_with('"'))
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.starts_with("$HOME/"))
            return home / value.substr(6);
        if (value.starts_with("/"))
            return fs::path(value);
    }
    return std::nullopt;
}

} // namespace

fs::path home_dir() {
    if (auto home = absolute_env("HOME"))
        return *home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

IoResult<fs::path> app_data_dir() {
    const fs::path base = absolute_env("XDG_DATA_HOME").value_or(home_dir() / ".local" / "share");
    fs::path dir = base / std::string(kAppIdentifier);
    TRY(ensure_private_dir(dir));
    // A folder that already existed keeps the mode it was made with; the
    // ledger and the tokens inside must not stay readable by other accounts.
    TRY(make_own_folder_private(dir));
    return dir;
}

std::optional<fs::path> program_folder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !self.is_absolute()) {
        return std::nullopt;
    }
    return self.parent_path();
}

fs::path downloads_dir() {
    if (auto from_env = absolute_env("XDG_DOWNLOAD_DIR"))
        return *from_env;
    const fs::path home = home_dir();
    return user_dirs_download(home).value_or(home / "Downloads");
}

} // namespace kelvanor
