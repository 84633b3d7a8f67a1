#pragma once
// The window "main": a GTK window holding one WebKit web view that shows the
// embedded page from the app's own origin. Everything here runs on the main
// thread; other threads reach it through post_to_main.
#include "core/result.hpp"
#include "platform/gtk/page_assets.hpp"

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace kelvanor {

struct ShellSettings {
    std::string title;
    int width = 1180;
    int height = 780;
    int min_width = 360;
    int min_height = 640;
    std::string content_policy; // the configured policy, amended per document
    AssetProvider assets;
    std::filesystem::path website_data_dir; // local storage survives restarts
    bool automation = false;                // let WebKitWebDriver drive the window
    std::string app_name;                   // shown to an automation session
    int version_major = 0, version_minor = 0, version_patch = 0;
};

// Answers one page call exactly once, on the main thread: the result's
// compact JSON text, or the rejection text.
using PageReply = std::function<void(Result<std::string>)>;

// Called on the main thread for each page command; false when the name is
// not a command (the window then rejects with "Command <name> not found").
using PageCommandHandler = std::function<bool(const std::string& name, nlohmann::json args,
                                              bool bytes_payload, PageReply reply)>;

// Opens the display; the error is GTK's own description.
Result<void> init_gtk(int& argc, char**& argv);

// Builds the window and runs the main loop until the window is closed.
Result<void> run_shell_window(const ShellSettings& settings, PageCommandHandler handler);

// The window "main", or nullptr when it does not exist. Main thread only.
GtkWindow* main_window();

// Delivers one event to every page listener of `event`. Main thread only;
// dropped when no window exists.
void emit_page_event(const std::string& event, const std::string& payload_json);

// Text of the rejection for arguments the page cannot have meant.
inline constexpr std::string_view kArgumentsTooLargeText =
    "Arguments de commande trop volumineux (8 Mio au plus).";

} // namespace kelvanor
