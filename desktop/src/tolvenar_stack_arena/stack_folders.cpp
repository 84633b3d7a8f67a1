/*
 * Creates one new private folder and reports a failure, whatever its cause, with a single fixed
 * message.
 */
#include "tolvenar_stack_arena/stack_folders.hpp"

#include "platform/folder_tree.hpp"

namespace kelvanor {

Result<void> create_stack_private_folder(const std::filesystem::path& folder) {
    if (!create_private_folder(folder, ExistingFolder::refuse))
        return fail("Creation du dossier prive Tolvenar impossible.");
    return {};
}

} // namespace kelvanor
