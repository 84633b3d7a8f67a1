#pragma once
// The clean-up of what write_new_file and safe_write_file
// (platform/state_file.hpp) leave behind when their writer is killed between
// the temporary and the final move.
#include "core/result.hpp"

#include <filesystem>

namespace kelvanor {

// Removes from `folder` the temporaries that write_new_file left when its
// writer was killed: regular files under their exact name pattern whose
// writer no longer holds them. A temporary still being written stays, a link
// or a folder under such a name is left alone, and a link in place of the
// folder is not followed.
void remove_stale_temporaries(const std::filesystem::path& folder);

// Removes the temporaries a killed write of `target` left: the old fixed
// "<name>.tmp" of earlier versions, and exactly the names the writers make
// for this one file (".<name>.<16 hex>.tmp"), never another file's. The same
// guards as above hold. Safe writes, loads and the file's lock call it; only
// a failure to remove the fixed name is an error.
IoResult<void> remove_own_temporaries(const std::filesystem::path& target);

} // namespace kelvanor
