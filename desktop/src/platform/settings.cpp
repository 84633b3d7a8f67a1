/*
 * Looks settings up in the process environment and derives the service origin from one of them.
 */
#include "platform/settings.hpp"

#include "core/service_address.hpp"

#include <cstdlib>

namespace kelvanor {

std::optional<std::string> read_setting(std::string_view name) {
    // A string_view may lack the terminator getenv needs, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::string configured_service_origin() {
    return service_origin_or_default(read_setting(kServiceUrlSetting));
}

} // namespace kelvanor
