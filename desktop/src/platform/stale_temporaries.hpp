#pragma once
// The clean-up of what write_new_file (platform/state_file.hpp) leaves behind
// when its writer is killed between the temporary and the final move.
#include <filesystem>

namespace kelvanor {

// Removes from `folder` the temporaries that write_new_file left when its
// writer was killed: regular files under their exact name pattern whose
// writer no longer holds them. A temporary still being written stays, a link
// or a folder under such a name is left alone, and a link in place of the
// folder is not followed.
void remove_stale_temporaries(const std::filesystem::path& folder);

} // namespace kelvanor
