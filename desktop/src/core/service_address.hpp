#pragma once
// The maker's web service address: a setting, reduced to its origin wherever
// it reaches a policy or an allow-list.
#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kDefaultServiceUrl = "https://kelvanor.example";
inline constexpr std::string_view kServiceUrlSetting = "KELVANOR_SERVICE_URL";

// The origin ("https://host[:port]") of the maker's service address, or a
// French error when the address is not a plain http(s) origin. Only an origin
// may reach the content policy: blanks, ";" or a path would change it.
Result<std::string> service_origin(std::string_view service_url);

// The origin of the service address setting when it is set and usable, else
// of the default (platform/settings.hpp reads the setting).
std::string service_origin_or_default(const std::optional<std::string>& setting);

} // namespace kelvanor
