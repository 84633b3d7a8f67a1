#pragma once
// Ending the program at once, from a thread that knows other threads still
// run: downloads, monitors and servers on pool threads would have their
// joinable threads and static state destroyed under them by exit(), so the
// process leaves without running destructors or atexit handlers.

namespace kelvanor {

// Flushes the standard streams, then ends the process with `status`.
[[noreturn]] void leave_process_now(int status);

} // namespace kelvanor
