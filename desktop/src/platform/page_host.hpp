#pragma once
// What the window is to the rest of the program, whatever engine draws it:
// the app's own origin and the rule that recognises it, the settings of the
// window, the handler of page commands with its one reply per call, the
// encoding of replies, and events sent to the page. The GTK/WebKit window
// under gtk/ implements it; another engine would sit beside it.
#include "core/result.hpp"
#include "platform/page_assets.hpp"

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kAppScheme = "kelvanor";
inline constexpr std::string_view kAppOrigin = "kelvanor://app";
inline constexpr std::string_view kAppStartUrl = "kelvanor://app/index.html";

// True for URLs of the application's own origin ("kelvanor://app/..."),
// compared exactly: "kelvanor://app.evil/" and "kelvanor://application/" are
// other origins. Navigations and page messages from anywhere else are refused.
bool is_app_origin_url(std::string_view url);

struct ShellSettings {
    std::string title;
    int width = 1180;
    int height = 780;
    int min_width = 360;
    int min_height = 640;
    std::string content_policy; // the configured policy, amended per document
    std::string service_origin; // the maker's origin, which the page reads at start
    AssetProvider assets;
    std::filesystem::path website_data_dir; // local storage survives restarts
    std::filesystem::path download_dir;     // where the page's downloads are saved
    bool automation = false;                // let WebKitWebDriver drive the window
    std::string app_name;                   // shown to an automation session
    int version_major = 0, version_minor = 0, version_patch = 0;
    // Told of each navigation or new window the window refuses, on the main
    // thread. The shipped program leaves it empty; the end-to-end test
    // program records the addresses so a test can see the refusal happen.
    std::function<void(std::string_view uri)> on_refused;
};

// Answers one page call exactly once, on the main thread: the result's
// compact JSON text, or the rejection text.
using PageReply = std::function<void(Result<std::string>)>;

// Called on the main thread for each page command; false when the name is
// not a command (the window then rejects with "Command <name> not found").
using PageCommandHandler = std::function<bool(const std::string& name, nlohmann::json args,
                                              bool bytes_payload, PageReply reply)>;

// Text of the rejection for arguments the page cannot have meant.
inline constexpr std::string_view kArgumentsTooLargeText =
    "Arguments de commande trop volumineux (8 Mio au plus).";

// The largest reply the page is handed, and the rejection that replaces a
// larger one.
inline constexpr std::size_t kPageReplyBytes = 64 * 1024 * 1024;
inline constexpr std::string_view kReplyTooLargeText =
    "Réponse de commande trop volumineuse (64 Mio au plus).";

// The string one call is answered with, as the page's bridge reads it: "R" +
// the JSON text resolves the call, "E" + the error text rejects it. It is
// valid UTF-8 without NUL, since the channel carries a C string and drops
// text it cannot decode.
std::string page_reply_text(const Result<std::string>& outcome);

// Builds the window and runs the main loop until the window is closed.
Result<void> run_shell_window(const ShellSettings& settings, PageCommandHandler handler);

// Events are small progress records; one larger than this is dropped.
inline constexpr std::size_t kPageEventBytes = 1024 * 1024;

// Delivers one event to every page listener of `event`. Main thread only;
// dropped when no window exists.
void emit_page_event(const std::string& event, const std::string& payload_json);

} // namespace kelvanor
