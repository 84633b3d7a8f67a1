#pragma once
// The page's side of the WebKit command channel: the script the window
// injects into its top frame before the page's own scripts.
#include "platform/page_host.hpp"

#include <string>
#include <string_view>

namespace kelvanor {

// Name of the script message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandler = "kelvanor";

// The injected script. It defines `__KELVANOR_SHELL__` with `core.invoke`,
// `event.listen` and `config.serviceOrigin` (the maker's origin, written as
// a JSON string) only, and posts each call with `token`, a per-window
// secret that frames without the script do not know. Replies come back as
// the message of the call's rejection (`page_reply_text`); events arrive
// through a hidden function named by `event_function_name(token)`.
std::string page_bridge_script(std::string_view token, std::string_view service_origin);
std::string event_function_name(std::string_view token);

} // namespace kelvanor
