#pragma once
// Starting the child of a ChildProcess: its program found, its environment
// made, its standard streams piped (our ends non-blocking) and the
// descriptors it inherits placed, by posix_spawn or under a keeper.
#include "core/result.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace kelvanor {

struct StartedChild {
    pid_t pid = -1;
    UniqueFd stdout_read;
    UniqueFd stderr_read;
    UniqueFd stdin_write; // only when the caller pipes input
};

// The child started, or the system's reason it could not be.
IoResult<StartedChild> start_child(const ProcessCommand& command);

// `program` itself when it holds a '/', else the first executable file of
// that name in `path_list` (or /usr/bin:/bin).
std::optional<std::filesystem::path> lookup_program(std::string_view program,
                                                    std::optional<std::string_view> path_list);

} // namespace kelvanor
