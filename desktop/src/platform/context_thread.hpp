#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <functional>

namespace kelvanor {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Runs `body` on a new thread with `stack_bytes` of stack and waits for it.
// Fails with "unable to create thread with 8MiB stack: <system text>".
Result<void> run_on_large_stack(const std::function<void()>& body,
                                std::size_t stack_bytes = kContextThreadStackBytes);

} // namespace kelvanor
