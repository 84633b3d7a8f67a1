#pragma once
// The runtime that commands run on: a worker pool (one thread per CPU) for
// tasks and a blocking pool that grows up to 512 threads for work that waits on
// a process, the network or a dialog. Created on first use.
#include <functional>

namespace kelvanor {

void spawn_task(std::function<void()> task);
void spawn_blocking(std::function<void()> job);

} // namespace kelvanor
