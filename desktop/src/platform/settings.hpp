#pragma once
// The one reader of the environment. A setting is read where a user or a test
// must point the program elsewhere (a service's address, a trust anchor, the
// XDG folders); the code that uses it takes the value, so it can be tested
// with any value and never reads the environment itself. Each call reads the
// value as it is now: a test that sets one sees it at once.
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// The value of the environment variable `name` as it is, an empty one
// included; nothing when it is not set.
std::optional<std::string> read_setting(std::string_view name);

// The origin of KELVANOR_SERVICE_URL when set and usable, else of the default.
std::string configured_service_origin();

} // namespace kelvanor
