#include "tolvenar_stack_arena/stack_folders.hpp"

#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"

namespace kelvanor {

Result<void> create_stack_private_folder(const std::filesystem::path& folder) {
    if (!create_private_folder(folder, ExistingFolder::refuse))
        return fail("Creation du dossier prive Tolvenar impossible.");
    return {};
}

Result<std::filesystem::path> guided_stack_run_root(const AppHandle& app) {
    if (app.data_dir.empty())
        return fail("Dossier local Kelvanor indisponible.");
    auto root = app.data_dir / kGuidedStackRunRootName;
    if (!name_in_use(root))
        TRY(create_stack_private_folder(root));
    return root;
}

} // namespace kelvanor
