#pragma once
// Finding the processes a test started, wherever they went: by a command
// line no other process on the machine has (`sleep` with a number of the
// test's own), read from /proc, zombies left out.
#include <array>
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

// What a run leaves behind, as a shell fragment that starts `count` copies
// of a sleeper: the plain child that stays in the group, and the hostile
// ones that leave it (a new session, a double fork, a storm of sessions).
struct Leaver {
    const char* name;
    std::string (*start)(const std::string& sleeper);
    std::size_t count;
};
extern const std::array<Leaver, 4> kLeavers;

} // namespace kelvanor::test
