#pragma once
// The final folder the user picked, looked at before they are asked to
// confirm its evaluation: a wrong pick (a file missing or in excess, a link,
// a file too large or too small for the game) is said in words and costs
// nothing. Only names and sizes are read; what the user then confirms is
// copied and judged by the run, which checks the folder again.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

// One entry of the folder as listed: its name, whether it is a regular file
// (not a link, a folder or anything else), and its size.
struct FinalFolderEntry {
    std::string name;
    bool regular = false;
    std::uint64_t size = 0;
};

// Refuses a folder that is not the game's three files within their sizes.
// Pure, so each wrong pick is a value in a test.
Result<void> check_final_folder_entries(const std::vector<FinalFolderEntry>& entries);

// Lists the folder through the handle held since the pick (at most 64
// entries, nothing followed through a link) and refuses a wrong pick with
// its words; a folder that cannot be listed is refused as unreadable.
Result<void> check_picked_final_folder(const UniqueFd& folder);

} // namespace kelvanor
