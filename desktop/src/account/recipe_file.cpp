/*
 * Refuses a blank text, a text that is not JSON and an empty folder path before it touches the
 * disk, then creates the folder and writes the file inside it.
 */
#include "account/recipe_file.hpp"

#include "core/console_text.hpp"
#include "core/json_reader.hpp"
#include "core/plain_text.hpp"
#include "platform/state_file.hpp"

namespace kelvanor {

Result<std::string> write_windows_recipe_file(const std::filesystem::path& data_dir,
                                              std::string_view content) {
    if (trim_white_space(content).empty())
        return fail("Recette vide.");
    TRY_SAYING("Recette JSON invalide: ", parse_json_strict(content));
    if (data_dir.empty())
        return fail("Dossier executable introuvable.");
    const std::filesystem::path path = data_dir / std::string(kRecipeFileName);
    TRY_SAYING("Impossible d'ecrire RECETTE-RESULTAT.json: ", ensure_private_dir(data_dir));
    TRY_SAYING("Impossible d'ecrire RECETTE-RESULTAT.json: ", safe_write_file(path, content));
    // The path is only shown to the user, so characters UTF-8 cannot carry may be replaced.
    return lossy_utf8(path.string());
}

} // namespace kelvanor
