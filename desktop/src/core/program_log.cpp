/*
 * Builds the log line in a fixed stack buffer and hands it to stderr whole.
 */
#include "core/program_log.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelvanor {

void log_fault(std::string_view site_text) noexcept {
    constexpr std::string_view prefix = "kelvanor: ";
    char line[256];
    // 256 bytes less 10 for the prefix and 1 for the line feed: text past 245 bytes is cut.
    const std::size_t room = sizeof line - prefix.size() - 1;
    const std::size_t length = std::min(site_text.size(), room);
    std::memcpy(line, prefix.data(), prefix.size());
    std::memcpy(line + prefix.size(), site_text.data(), length);
    line[prefix.size() + length] = '\n';
    std::fwrite(line, 1, prefix.size() + length + 1, stderr);
}

} // namespace kelvanor
