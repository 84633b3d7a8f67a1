#pragma once
// Where the application keeps its files: the XDG data folder plus the
// application identifier, and the XDG download folder.
#include "core/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kAppIdentifier = "fr.kelvanor.localtarvelo";
inline constexpr std::string_view kProductName = "Kelvanor Local Tarvelo";

// $HOME when it is absolute, else the account's home folder, else "/".
std::filesystem::path home_dir();

// $XDG_DATA_HOME (else ~/.local/share) / kAppIdentifier, created 0700, and
// tightened to 0700 when it already existed as this user's own folder.
IoResult<std::filesystem::path> app_data_dir();

// The folder of the running program's own file, where its helper programs
// lie beside it; nothing when the system does not say.
std::optional<std::filesystem::path> program_folder();

// $XDG_DOWNLOAD_DIR (else ~/Downloads).
std::filesystem::path downloads_dir();

} // namespace kelvanor
