#pragma once
// The stack arena's folders: the guided run root in the application-data
// folder, and the one-level private folder that a run, a starter kit and its
// subfolders are each made with.
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <filesystem>
#include <string_view>

namespace kelvanor {

// Exactly one new folder (0700), its parent already there; anything at the
// name, an empty folder or a link included, is a failure.
Result<void> create_stack_private_folder(const std::filesystem::path& folder);

inline constexpr std::string_view kGuidedStackRunRootName = "tolvenar-guided-stack-runs-v1";

// "<data folder>/tolvenar-guided-stack-runs-v1", made on first use.
Result<std::filesystem::path> guided_stack_run_root(const AppHandle& app);

} // namespace kelvanor
