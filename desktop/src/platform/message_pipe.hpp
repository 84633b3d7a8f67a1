#pragma once
// The two pipes over which a program that speaks a protocol on inherited
// descriptors (a browser's debugging pipe) and this process talk. Every read
// and write waits no later than a deadline, so a child that stops answering
// costs a bounded wait and never a blocked thread.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace kelvanor {

struct PipeEnds {
    UniqueFd read;
    UniqueFd write;
};

// Which end this process keeps: only that one is non-blocking (the deadline
// waits need it), since a child expects the other end as programs get them.
enum class KeptEnd { read, write };

// Both ends close-on-exec: a child gets one only through
// ProcessCommand::inherited.
IoResult<PipeEnds> make_pipe_ends(KeptEnd kept);

// Up to `size` bytes as soon as some arrive: 0 at the end of the stream,
// errc::timed_out once `deadline` passed with nothing to read.
IoResult<std::size_t> read_before(const UniqueFd& fd, char* buffer, std::size_t size,
                                  std::chrono::steady_clock::time_point deadline);

// Every byte, or errc::timed_out at `deadline`, or errc::broken_pipe when
// the reader is gone (the signal that write would raise never reaches the
// process).
IoResult<void> write_before(const UniqueFd& fd, std::string_view bytes,
                            std::chrono::steady_clock::time_point deadline);

} // namespace kelvanor
