#pragma once
// The keeper of a child that owns its descendants (platform use only). The
// keeper is a forked copy of this program that never runs our code again
// after the fork: it makes itself the child subreaper of what it starts, so
// every process the child leaves behind (a double fork, a new session, a
// new group) becomes its own child and stays in reach. It starts the child,
// waits for it, then ends every process left below it, and ends last, with
// the child's own status. A stop (SIGTERM), or the end of the thread of
// ours that started it (a crash of the program included), ends the child
// and the rest the same way. Its waits on any child reap only its own, so
// no status another runner of ours waits for is taken.
#include "core/result.hpp"

#include <sys/types.h>
#include <utility>
#include <vector>

namespace kelvanor {

// Everything is prepared before the fork: the keeper only makes system calls.
struct KeptStart {
    const char* program = nullptr; // a path
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* cwd = nullptr; // none: ours
    int stdin_fd = -1;         // none: the null device
    int stdout_fd = -1;
    int stderr_fd = -1;
    // Descriptor copies placed at their target numbers in the child; every
    // other descriptor from `first_closed` up is closed.
    std::vector<std::pair<int, int>> placed;
    int first_closed = 3;
};

// The keeper's pid (its own process group), once the child has been
// started; the reason when it could not be (the program's exec included).
IoResult<pid_t> start_kept(const KeptStart& start);

// Asks the keeper to end its child and everything below it.
void stop_keeper(pid_t keeper);

} // namespace kelvanor
