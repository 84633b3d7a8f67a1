#pragma once
// A file that lives only in memory, for bytes a child reads from a
// descriptor it inherits (a compiled syscall filter handed to bubblewrap):
// nothing reaches the disk, and once sealed neither the child nor anything
// else holding the descriptor can change what the next reader gets.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <functional>

namespace kelvanor {

// A new memory file, `fill` writing its bytes through the descriptor it is
// given (true when all were written); then sealed against any write, growth
// or shrink and rewound, so that a reader starts at its first byte. The
// descriptor is closed on exec: a child gets it only as an inherited one.
IoResult<UniqueFd> sealed_memory_file(const char* name, const std::function<bool(int fd)>& fill);

} // namespace kelvanor
