#pragma once
// A session that ended without removing its run folders (a crash, a kill, a
// power cut) leaves them under the run roots; the next program start
// removes them. Only a session that starts alone sweeps: a second program
// open beside the first may be running one of those folders. Each session
// holds the roots' lock shared for as long as it lives, and the one that can
// take it exclusively at start is alone.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

namespace kelvanor {

// Holds the roots' lock shared until it ends.
class RunRootsSession {
  public:
    explicit RunRootsSession(UniqueFd lock) : lock_(std::move(lock)) {}

  private:
    UniqueFd lock_;
};

struct RunRootsStart {
    RunRootsSession session;
    std::size_t removed = 0; // run folders swept, 0 when another session lives
};

// Every name in each root `data_dir / root_names[i]` is removed as itself (a
// link is unlinked, never followed); a root that is missing, a link or not a
// folder is left alone. Errors are the system's codes.
IoResult<RunRootsStart> start_run_roots_session(const std::filesystem::path& data_dir,
                                                std::span<const std::string_view> root_names);

// For a kind whose next run clears its root: each of its runs holds the open
// root's lock shared while it lives, so one that can take it exclusively is
// the only run there, in this program or another, and every name in the
// root is a leftover of a run killed part-way; those go, the root stays.
// Answers with the lock held shared (or not at all, when it cannot be had).
std::size_t sweep_root_when_alone(const UniqueFd& root);

} // namespace kelvanor
