#pragma once
// The one-level private folder that a starter kit and its subfolders are
// each made with.
#include "core/result.hpp"

#include <filesystem>

namespace kelvanor {

// Exactly one new folder (0700), its parent already there; anything at the
// name, an empty folder or a link included, is a failure.
Result<void> create_stack_private_folder(const std::filesystem::path& folder);

} // namespace kelvanor
