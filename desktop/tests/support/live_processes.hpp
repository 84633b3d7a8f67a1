#pragma once
// Finding the processes a test started, wherever they went: by a command
// line no other process on the machine has (`sleep` with a number of the
// test's own), read from /proc, zombies left out.
#include <cstddef>
#include <string>

namespace kelvanor::test {

// "sleep <n>" with an n that no earlier call in this process gave and that
// another test process is unlikely to use; the sleep outlasts any test.
std::string unique_sleep();

// How many live processes run exactly `command` ("sleep 912345").
std::size_t live_processes(const std::string& command);

// Whether `count` of them run within a few seconds: a process started in
// the background may not have reached its exec yet.
bool live_processes_reach(const std::string& command, std::size_t count);

} // namespace kelvanor::test
