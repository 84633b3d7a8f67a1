#include "platform/page_host.hpp"

namespace kelvanor {

bool is_app_origin_url(std::string_view url) {
    if (!url.starts_with(kAppOrigin))
        return false;
    url.remove_prefix(kAppOrigin.size());
    return url.empty() || url.front() == '/' || url.front() == '?' || url.front() == '#';
}

std::string resolve_reply(std::string_view json_text) {
    return "R" + std::string(json_text);
}

std::string reject_reply(std::string_view error_text) {
    return "E" + std::string(error_text);
}

} // namespace kelvanor
