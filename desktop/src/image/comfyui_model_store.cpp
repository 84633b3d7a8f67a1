#include "image/comfyui_model_store.hpp"

#include "core/json_reader.hpp"
#include "core/plain_text.hpp"
#include "core/unique_fd.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotFoundTitle = "Configuration ComfyUI Desktop non détectée";
constexpr std::string_view kInvalidTitle = "Configuration ComfyUI non exploitable";

constexpr ComfyuiConfigError kNoProfile{"config_not_found", kNotFoundTitle,
                                        "Le profil Windows ne publie pas son dossier de "
                                        "configuration."};
constexpr ComfyuiConfigError kNoConfig{"config_not_found", kNotFoundTitle,
                                       "Installez puis lancez ComfyUI Desktop une première fois "
                                       "avant de gérer ses modèles."};
constexpr ComfyuiConfigError kNotBounded{"config_invalid", kInvalidTitle,
                                         "Le fichier de configuration local ne respecte pas le "
                                         "format borné attendu."};
constexpr ComfyuiConfigError kUnreadable{"config_unreadable", "Configuration ComfyUI inaccessible",
                                         "Local Tarvelo ne peut pas lire la configuration "
                                         "Desktop locale."};
constexpr ComfyuiConfigError kNotJson{"config_invalid", kInvalidTitle,
                                      "Le fichier local n'est pas un document JSON valide."};
constexpr ComfyuiConfigError kNoBasePath{"base_path_missing",
                                         "Dossier de modèles ComfyUI non configuré",
                                         "Ouvrez ComfyUI Desktop et terminez son initialisation "
                                         "avant de continuer."};
constexpr ComfyuiConfigError kBadBasePath{"base_path_invalid", "Dossier de modèles ComfyUI refusé",
                                          "La configuration doit désigner un dossier local "
                                          "absolu sans remontée de chemin."};

std::optional<fs::path> config_home() {
    // XDG's rule: an unset, empty or relative XDG_CONFIG_HOME stands for ~/.config.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return fs::path(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return fs::path(home) / ".config";
    return std::nullopt;
}

bool has_parent_component(std::string_view path) {
    while (!path.empty()) {
        const std::size_t end = path.find('/');
        if (path.substr(0, end) == "..")
            return true;
        path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);
    }
    return false;
}

} // namespace

std::expected<fs::path, ComfyuiConfigError> models_folder_from_config_text(std::string_view text) {
    auto root = parse_json_strict(text);
    if (!root)
        return std::unexpected(kNotJson);
    const json* value = nullptr;
    if (root->is_object()) {
        if (auto it = root->find("basePath"); it != root->end())
            value = &*it;
        else if (auto it2 = root->find("base_path"); it2 != root->end())
            value = &*it2;
    }
    if (value == nullptr || !value->is_string())
        return std::unexpected(kNoBasePath);
    const std::string_view base = trim_white_space(value->get_ref<const std::string&>());
    if (base.empty())
        return std::unexpected(kNoBasePath);
    if (base.front() != '/' || has_parent_component(base))
        return std::unexpected(kBadBasePath);
    return fs::path(base) / "models";
}

std::expected<fs::path, ComfyuiConfigError> read_comfyui_desktop_config() {
    const auto home = config_home();
    if (!home)
        return std::unexpected(kNoProfile);
    const fs::path file = *home / "ComfyUI" / "config.json";
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::unexpected(kNoConfig);
    if (!S_ISREG(info.st_mode) || info.st_size > static_cast<off_t>(kComfyuiConfigMaxBytes))
        return std::unexpected(kNotBounded);
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::unexpected(kUnreadable);
    // Read within the cap even if the file grew since its metadata was read.
    std::string text(kComfyuiConfigMaxBytes + 1, '\0');
    std::size_t used = 0;
    while (used < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(kUnreadable);
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > kComfyuiConfigMaxBytes)
        return std::unexpected(kNotBounded);
    text.resize(used);
    return models_folder_from_config_text(text);
}

fs::path checkpoints_folder(const fs::path& models) {
    return models / "checkpoints";
}

fs::path catalog_model_path(const fs::path& models, const CatalogModel& model) {
    return checkpoints_folder(models) / model.filename;
}

fs::path managed_partial_path(const fs::path& models, const CatalogModel& model) {
    return checkpoints_folder(models) / ("." + model.filename + ".kelvanor.part");
}

std::expected<void, StoreFailure> ensure_checkpoints_destination(const fs::path& final_path) {
    const fs::path category = final_path.parent_path();
    if (category.empty() || !final_path.has_filename())
        return std::unexpected(
            StoreFailure{"destination_invalid", "La destination ComfyUI n'est pas valide."});
    struct stat info {};
    const fs::path models = category.parent_path();
    if (!models.empty() && ::lstat(models.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        return std::unexpected(
            StoreFailure{"destination_symlink_refused",
                         "Le dossier des modèles ComfyUI est un lien ou n'est pas un dossier."});
    if (::lstat(category.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return std::unexpected(
                StoreFailure{"destination_symlink_refused",
                             "La catégorie checkpoints est un lien ou n'est pas un dossier."});
        return {};
    }
    std::error_code ec;
    fs::create_directories(category, ec);
    if (ec)
        return std::unexpected(StoreFailure{"destination_create_failed",
                                            "La catégorie checkpoints ne peut pas être créée."});
    return {};
}

} // namespace kelvanor
