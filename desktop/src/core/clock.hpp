#pragma once
#include <cstdint>

namespace kelvanor {

// Unix milliseconds from the wall clock (not the monotonic one); a clock set
// before 1970 gives 0.
std::uint64_t now_ms();

} // namespace kelvanor
