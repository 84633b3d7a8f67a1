/*
 * Finds the models folder named by ComfyUI Desktop's configuration and prepares its checkpoints
 * folder for writing. Reading goes in two steps: one locates and loads the file and turns system
 * errors into fixed French messages, the other judges the text alone. The path helpers just join
 * names and touch no disk. The destination check is the one function here that can change the
 * disk, and it belongs before a write.
 */
#include "image/comfyui_model_store.hpp"

#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "platform/file_io.hpp"
#include "platform/settings.hpp"

#include <cstdlib>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Each of these two titles serves two errors that also share a code, so the detail sentence is
// what tells the causes apart.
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

// With XDG_CONFIG_HOME set to "conf" and HOME to "/home/u", the result is "/home/u/.config". No
// value means that neither variable helps, which the caller reports as kNoProfile.
std::optional<fs::path> config_home() {
    // XDG's rule: an unset, empty or relative XDG_CONFIG_HOME stands for ~/.config.
    if (const auto xdg = read_setting("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/'))
        return fs::path(*xdg);
    if (const auto home = read_setting("HOME"); home && !home->empty())
        return fs::path(*home) / ".config";
    return std::nullopt;
}

// Compares whole components of the text without asking the disk: "/a/../b" and "/a/.." are caught,
// while "/a/..b" is an ordinary name.
bool has_parent_component(std::string_view path) {
    while (!path.empty()) {
        const std::size_t end = path.find('/');
        // Without a further "/", `end` is npos and substr takes the whole rest, so the last
        // component is checked too.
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
    const json* value = find_json_member(*root, "basePath");
    // The second spelling is tried when the first key is absent, not when it has a wrong type:
    // {"basePath":42,"base_path":"/x"} is refused as missing.
    if (value == nullptr)
        value = find_json_member(*root, "base_path");
    if (value == nullptr || !value->is_string())
        return std::unexpected(kNoBasePath);
    // `base` is a view into the string held by `root`, so `root` has to live until the path is
    // built. The type check above must come first, because get_ref throws on a value that is not a
    // string.
    const std::string_view base = trim_white_space(value->get_ref<const std::string&>());
    // Blank text counts as not configured, not as a refused path. Returning here also gives
    // front() below a character to read.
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
    // Read within the cap even if the file grows meanwhile. The file is
    // ComfyUI Desktop's, in the user's settings: a link of theirs is followed.
    auto text = read_regular_file(file, kComfyuiConfigMaxBytes, FinalLink::follow);
    if (!text) {
        const std::error_code error = text.error();
        // not_a_directory means that a file stands where a parent folder should be, so the
        // configuration does not exist either.
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            return std::unexpected(kNoConfig);
        // Something is there, but it is too large, not a regular file, or a chain of links that
        // does not resolve.
        if (error == std::errc::file_too_large || error == std::errc::invalid_argument ||
            error == std::errc::is_a_directory || error == std::errc::too_many_symbolic_link_levels)
            return std::unexpected(kNotBounded);
        // What remains, such as a denied permission, is reported as unreadable rather than as a
        // bad format.
        return std::unexpected(kUnreadable);
    }
    return models_folder_from_config_text(*text);
}

fs::path checkpoints_folder(const fs::path& models) {
    return models / "checkpoints";
}

fs::path catalog_model_path(const fs::path& models, const CatalogModel& model) {
    return checkpoints_folder(models) / model.filename;
}

// For "m.ckpt" this gives "checkpoints/.m.ckpt.kelvanor.part"; the ".part" ending keeps it out of
// the inventory.
fs::path managed_partial_path(const fs::path& models, const CatalogModel& model) {
    return checkpoints_folder(models) / ("." + model.filename + ".kelvanor.part");
}

std::expected<void, StoreFailure> ensure_checkpoints_destination(const fs::path& final_path) {
    const fs::path category = final_path.parent_path();
    // A bare file name such as "x.safetensors" has an empty parent, and a path that ends in "/"
    // has no file name.
    if (category.empty() || !final_path.has_filename())
        return std::unexpected(
            StoreFailure{"destination_invalid", "La destination ComfyUI n'est pas valide."});
    const fs::path models = category.parent_path();
    // A path that cannot be inspected is not refused here: the check goes on, and the creation
    // step reports the failure.
    const auto is_other = [](const fs::path& path) {
        const auto info = inspect_path(path);
        return info && info->kind != PathKind::absent && info->kind != PathKind::folder;
    };
    // Comes before the category check and the creation, since create_directories would follow a
    // linked models folder and create checkpoints in its target. `models` is empty for a relative
    // path like "checkpoints/x", which leaves nothing to inspect.
    if (!models.empty() && is_other(models))
        return std::unexpected(
            StoreFailure{"destination_symlink_refused",
                         "Le dossier des modèles ComfyUI est un lien ou n'est pas un dossier."});
    if (const auto info = inspect_path(category); info && info->kind != PathKind::absent) {
        if (info->kind != PathKind::folder)
            return std::unexpected(
                StoreFailure{"destination_symlink_refused",
                             "La catégorie checkpoints est un lien ou n'est pas un dossier."});
        return {};
    }
    std::error_code ec;
    // The error_code overload reports failure without throwing. Its bool result is ignored because
    // false can also mean that the folder already exists.
    fs::create_directories(category, ec);
    if (ec)
        return std::unexpected(StoreFailure{"destination_create_failed",
                                            "La catégorie checkpoints ne peut pas être créée."});
    return {};
}

} // namespace kelvanor
