/*
 * Pushes buffered standard output out before the process ends without cleanup.
 */
#include "platform/process_exit.hpp"

#include <cstdio>
#include <unistd.h>

namespace kelvanor {

void leave_process_now(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

} // namespace kelvanor
