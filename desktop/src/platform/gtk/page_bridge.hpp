#pragma once
// The page's side of the command channel: the script the window injects into
// its top frame before the page's own scripts, and the origin rules the
// window applies to navigations and to page messages.
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kAppScheme = "kelvanor";
inline constexpr std::string_view kAppOrigin = "kelvanor://app";
inline constexpr std::string_view kAppStartUrl = "kelvanor://app/index.html";
// Name of the script message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandler = "kelvanor";

// True for URLs of the application's own origin ("kelvanor://app/..."),
// compared exactly: "kelvanor://app.evil/" and "kelvanor://application/" are
// other origins.
bool is_app_origin_url(std::string_view url);

// The injected script. It defines `__KELVANOR_SHELL__` with `core.invoke`
// and `event.listen` only, and posts each call with `token`, a per-window
// secret that frames without the script do not know. Replies come back as a
// string: "R" + JSON text to resolve, "E" + error text to reject; events
// arrive through a hidden function named by `event_function_name(token)`.
std::string page_bridge_script(std::string_view token);
std::string event_function_name(std::string_view token);

// Reply strings as the bridge reads them.
std::string resolve_reply(std::string_view json_text);
std::string reject_reply(std::string_view error_text);

} // namespace kelvanor
