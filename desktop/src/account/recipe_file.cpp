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
    if (auto parsed = parse_json_strict(content); !parsed)
        return fail("Recette JSON invalide: " + parsed.error());
    if (data_dir.empty())
        return fail("Dossier executable introuvable.");
    const std::filesystem::path path = data_dir / std::string(kRecipeFileName);
    if (auto made = ensure_private_dir(data_dir); !made)
        return fail("Impossible d'ecrire RECETTE-RESULTAT.json: " + made.error().message());
    if (auto written = safe_write_file(path, content); !written)
        return fail("Impossible d'ecrire RECETTE-RESULTAT.json: " + written.error().message());
    return lossy_utf8(path.string());
}

} // namespace kelvanor
