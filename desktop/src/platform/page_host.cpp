#include "platform/page_host.hpp"

#include "core/console_text.hpp"

namespace kelvanor {

bool is_app_origin_url(std::string_view url) {
    if (!url.starts_with(kAppOrigin))
        return false;
    url.remove_prefix(kAppOrigin.size());
    return url.empty() || url.front() == '/' || url.front() == '?' || url.front() == '#';
}

std::string page_reply_text(const Result<std::string>& outcome) {
    const std::string_view body = outcome ? std::string_view(*outcome) : outcome.error();
    if (body.size() >= kPageReplyBytes)
        return "E" + std::string(kReplyTooLargeText);
    std::string text = (outcome ? "R" : "E") + lossy_utf8(body);
    // A NUL would end the C string early; JSON text never holds a raw one.
    for (auto at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
        text.replace(at, 1, "\uFFFD");
    return text;
}

} // namespace kelvanor
