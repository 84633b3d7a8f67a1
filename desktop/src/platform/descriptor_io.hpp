#pragma once
// The two loops every write and read on an open descriptor goes through, for
// the safe write here and the platform's file face alike.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanor {

// Writes every byte, resuming after a short write or an interruption.
IoResult<void> write_all(const UniqueFd& fd, std::string_view bytes);

// Reads from the current offset to the end, resuming after an interruption,
// and refuses more than `max_bytes` (errc::file_too_large) without holding
// more than one byte past the cap: a file that grows while it is read stays
// capped. `expected_size` only sizes the first buffer.
IoResult<std::string> read_capped(const UniqueFd& fd, std::size_t max_bytes,
                                  std::size_t expected_size = 0);

} // namespace kelvanor
