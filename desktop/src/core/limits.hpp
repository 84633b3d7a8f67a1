#pragma once
// Byte limits and time limits shared by every module where its own rules are
// silent. A module with its own cap uses that cap.
#include <chrono>
#include <cstddef>

namespace kelvanor::limits {

inline constexpr std::size_t kPageArgumentsBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kProcessStreamBytes = 1024 * 1024;
inline constexpr std::size_t kHttpReplyBytes = 1024 * 1024;
inline constexpr std::size_t kOllamaReplyBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kStateFileBytes = 16 * 1024 * 1024;

inline constexpr std::chrono::seconds kHttpConnectTimeout{10};
inline constexpr std::chrono::seconds kHttpTotalTimeout{30};
inline constexpr std::chrono::seconds kServiceTotalTimeout{60};

} // namespace kelvanor::limits
