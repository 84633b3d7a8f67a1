#pragma once
// The final folder the user picked, listed and checked once, before they are
// asked to confirm its evaluation: a wrong pick (a file missing or in excess,
// a link, a file too large or too small for the game) is said in words and
// costs nothing. Only names and sizes are read here; the run then copies the
// three files through the same handle and the submission check judges them.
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

// The picked folder once it passed the check, held by the handle opened at
// the pick, so that the run reads the folder the user confirmed. A folder
// that could not be opened at all is let through without a handle, and the
// run reports it unreadable in its receipt.
class CheckedFinalFolder {
  public:
    static CheckedFinalFolder unopened() { return CheckedFinalFolder(UniqueFd()); }
    const UniqueFd& handle() const { return handle_; }

  private:
    explicit CheckedFinalFolder(UniqueFd handle) : handle_(std::move(handle)) {}
    UniqueFd handle_;
    friend Result<CheckedFinalFolder> check_picked_final_folder(UniqueFd folder);
};

// Lists the folder through the handle held since the pick (at most 64
// entries, nothing followed through a link) and refuses a wrong pick with
// its words; a folder that cannot be listed is refused as unreadable.
Result<CheckedFinalFolder> check_picked_final_folder(UniqueFd folder);

} // namespace kelvanor
