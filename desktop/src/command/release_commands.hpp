#pragma once
// `fetch_release_metadata`: the maker's public release, authorized by the
// release trust anchor, for the page's update strip.
#include "command/command_table.hpp"

#include <chrono>

namespace kelvanor {

struct ReleaseCommandSettings {
    std::chrono::milliseconds request_timeout{20'000}; // per request; tests shorten it
};

Result<void> register_release_commands(CommandTable& table, ReleaseCommandSettings settings = {});

} // namespace kelvanor
