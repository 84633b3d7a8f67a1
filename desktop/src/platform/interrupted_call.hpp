#pragma once
// A system call that a signal interrupted (EINTR) did nothing and is simply
// made again. This is the one loop that does it, so that no caller decides
// on its own which calls resume; close() is never one of them, since the
// descriptor is gone whatever it answers.
#include <cerrno>

namespace kelvanor {

// Makes `call` until it answers anything but -1 with errno EINTR, and hands
// that answer back with errno as the call left it. A call that waits with a
// timeout computes it inside `call`, so a resumed wait does not start afresh.
template <typename Call> auto retry_interrupted(Call&& call) -> decltype(call()) {
    for (;;) {
        const auto answer = call();
        if (answer != -1 || errno != EINTR)
            return answer;
    }
}

} // namespace kelvanor
