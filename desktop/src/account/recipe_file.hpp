#pragma once
// The beta tester's recipe record, written where a tester can hand it in:
// the application-data folder, since the program's own folder is not
// writable on this system.
#include "core/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kRecipeFileName = "RECETTE-RESULTAT.json";

// Writes `content` unchanged once it is one JSON value; answers the path.
Result<std::string> write_windows_recipe_file(const std::filesystem::path& data_dir,
                                              std::string_view content);

} // namespace kelvanor
