/*
 * Runs the program's single window, a WebKit view whose pages come from the app's own URI scheme.
 * `run_shell_window` builds the context, the bridge script, the view and the window, then blocks
 * in the GTK loop until the window is destroyed. Page calls arrive in `on_page_message`, which
 * checks them and passes them to the command handler; events travel the other way through
 * `emit_page_event`. The signal handlers share one `Shell` on that function's stack, and `g_shell`
 * tells code outside them whether it still exists.
 */
#include "platform/gtk/shell_window.hpp"

#include "core/console_text.hpp"
#include "core/json_reader.hpp"
#include "core/limits.hpp"
#include "core/quoted_text.hpp"
#include "core/random_id.hpp"
#include "platform/gtk/page_bridge.hpp"
#include "platform/gtk/page_call_reply.hpp"
#include "platform/gtk/page_dialogs.hpp"
#include "platform/gtk/page_downloads.hpp"
#include "platform/gtk/page_file_chooser.hpp"
#include "platform/gtk/window_icon.hpp"

#include <cstdint>
#include <cstdlib>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <utility>
#include <webkit2/webkit2.h>

namespace kelvanor {

namespace {

// State shared by the signal handlers, which receive its address as their data. It lives on the
// stack of `run_shell_window` and borrows `settings` from the caller, so both must outlast the
// main loop. `window` and `view` turn null when the window is destroyed; code that can run later
// has to test them.
struct Shell {
    const ShellSettings* settings = nullptr;
    PageCommandHandler handler;
    // Made anew for each run and given to the page by the bridge script; a call must repeat it,
    // and the name of the page's event function is derived from it.
    std::string token;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Counts the documents the view has shown, so that a call's answer
    // reaches only the document that made the call.
    std::uint64_t page_loads = 0;
    bool heap_trimmed = false;
};

// The one window of the process; touched on the main thread only.
Shell* g_shell = nullptr;

// Copies the text and leaves the caller's reference to `value` alone. A missing or non-string
// value reads as an empty string.
std::string take_string(JSCValue* value) {
    if (!value || !jsc_value_is_string(value))
        return {};
    char* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The result is a new reference that the caller must release; a property the object lacks comes
// back as an undefined value.
JSCValue* property(JSCValue* object, const char* name) {
    return jsc_value_object_get_property(object, name);
}

// Checks run from cheap to costly: page origin, token, size, JSON, then the handler. Each refusal
// sends its own answer and still returns TRUE, because the message has been dealt with.
gboolean on_page_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // An answer may come after this function has returned. `g_shell == shell` is tested first
    // because `shell` may be gone by then, and the later tests would read through it. The load
    // count is captured by value: a call made at count 3 is no longer live once a reload makes it
    // 4.
    auto answer = answer_page_call(reply, [shell, load = shell->page_loads] {
        return g_shell == shell && shell->view && shell->page_loads == load;
    });
    const char* page_uri = shell->view ? webkit_web_view_get_uri(shell->view) : nullptr;
    if (!jsc_value_is_object(message) || !page_uri || !is_app_origin_url(page_uri)) {
        answer(fail("Commande refusee: page non autorisee."));
        return TRUE;
    }
    JSCValue* token = property(message, "token");
    JSCValue* name = property(message, "cmd");
    JSCValue* args = property(message, "args");
    JSCValue* bytes = property(message, "bytes");
    bool token_ok = take_string(token) == shell->token;
    std::string command = take_string(name);
    std::string args_text = take_string(args);
    bool bytes_payload = bytes && jsc_value_is_boolean(bytes) && jsc_value_to_boolean(bytes);
    // Released before the token verdict is acted on, so the refusal path leaks nothing; the
    // strings needed later are already copies.
    for (JSCValue* v : {token, name, args, bytes})
        if (v)
            g_object_unref(v);
    // Frames other than the top frame of the app origin never get the token.
    if (!token_ok) {
        answer(fail("Commande refusee: page non autorisee."));
        return TRUE;
    }
    // Measured before parsing, so an oversized text costs no parse.
    if (args_text.size() > limits::kPageArgumentsBytes) {
        answer(fail(std::string(kArgumentsTooLargeText)));
        return TRUE;
    }
    // A call flagged as bytes skips the JSON parse: the handler receives an empty object and the
    // flag, and `args_text` goes no further.
    nlohmann::json parsed = nlohmann::json::object();
    if (!bytes_payload) {
        auto value = parse_json_strict(args_text);
        if (!value) {
            answer(fail("Arguments de commande illisibles: " + value.error()));
            return TRUE;
        }
        parsed = std::move(*value);
    }
    // A false return means the handler did not know the command, so the page's answer has to be
    // sent from here.
    if (!shell->handler(command, std::move(parsed), bytes_payload, answer))
        answer(fail("Command " + quoted_input(command) + " not found"));
    return TRUE;
}

// Answers a load on the app's scheme. An address outside the app origin and an asset that does not
// exist end in the same not-found error.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedAsset> served;
    if (uri && is_app_origin_url(uri))
        served = serve_asset(shell->settings->assets, uri, shell->settings->content_policy);
    if (!served) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Page introuvable.");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // WebKit reads the stream after this function returns, so the content moves into a heap string
    // owned by the GBytes, which deletes it with its last reference. A local buffer would be gone
    // too early.
    auto* owned = new std::string(std::move(served->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                std::string(kAppOrigin).c_str());
    if (served->content_policy)
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    served->content_policy->c_str());
    // The response takes ownership of `headers`, which is why they are not released with the other
    // objects below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Returning TRUE tells WebKit that the decision is made; otherwise its default handling would
// follow. A missing address is reported as an empty string.
gboolean refuse(WebKitPolicyDecision* decision, const Shell& shell, const char* uri) {
    webkit_policy_decision_ignore(decision);
    if (shell.settings->on_refused)
        shell.settings->on_refused(uri ? uri : "");
    return TRUE;
}

// The cast holds only for navigation and new-window decisions. A response decision is another
// type, so `on_decide_policy` returns before calling this for one.
const char* request_uri(WebKitPolicyDecision* decision) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    const auto& shell = *static_cast<Shell*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return refuse(decision, shell, request_uri(decision));
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    const char* uri = request_uri(decision);
    // The page never leaves its own origin; outside links go through the
    // backend's URL opener instead. A blob the page made is only ever
    // followed to save it.
    if (uri && is_app_blob_url(uri)) {
        // Turns the navigation into a download, leaving the current document in place; the
        // handling set up by `handle_page_downloads` on the context takes over from here.
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    if (uri && is_app_origin_url(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    return refuse(decision, shell, uri);
}

// window.open and links aimed at a new window: the window stays alone, so
// no view is ever made for them.
GtkWidget* on_create_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    const auto& shell = *static_cast<Shell*>(data);
    if (shell.settings->on_refused) {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        shell.settings->on_refused(uri ? uri : "");
    }
    return nullptr;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // Commit is the moment the new document replaces the old one. Counting at the start of a load
    // would cut off answers to a page that stays on screen when that load fails.
    if (event == WEBKIT_LOAD_COMMITTED)
        ++shell->page_loads;
    // Start-up (the command table, the context, GTK's and WebKit's set-up)
    // leaves about 2 MiB freed but held in the heap; once the first page is
    // loaded it goes back to the system, once: later frees are the heap's
    // ordinary churn.
    if (event == WEBKIT_LOAD_FINISHED && !std::exchange(shell->heap_trimmed, true))
        malloc_trim(0);
}

// Setting the level raises this same notification again; the comparison with 1.0 ends the
// recursion.
void keep_zoom_off(WebKitWebView* view, GParamSpec*, gpointer) {
    if (webkit_web_view_get_zoom_level(view) != 1.0)
        webkit_web_view_set_zoom_level(view, 1.0);
}

// Hands the driver the existing view instead of a new one, since there is just one window; null
// once that window is gone.
GtkWidget* web_view_for_automation(WebKitAutomationSession*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    return shell->view ? GTK_WIDGET(shell->view) : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell->settings->app_name.c_str());
    webkit_application_info_set_version(info, shell->settings->version_major,
                                        shell->settings->version_minor,
                                        shell->settings->version_patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(web_view_for_automation), shell);
}

// window.close() from the page, or a WebDriver session closing its window.
void on_view_close(WebKitWebView*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (shell->window)
        gtk_widget_destroy(shell->window);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // Cleared before the loop ends, so an event or dialog request that still runs finds no window
    // instead of a destroyed widget.
    shell->window = nullptr;
    shell->view = nullptr;
    gtk_main_quit();
}

} // namespace

// `gtk_init_check` reports failure where `gtk_init` would end the process. With DISPLAY set to
// ":9" the error reads "cannot open display: :9"; with it unset, nothing follows the colon.
Result<void> init_gtk(int& argc, char**& argv) {
    if (gtk_init_check(&argc, &argv))
        return {};
    const char* display = std::getenv("DISPLAY");
    return fail(std::string("cannot open display: ") + (display ? display : ""));
}

// Also passed as a function to the page's dialogs and file choosers, so they look the window up
// when they need it and do not keep a pointer that could go stale.
GtkWindow* main_window() {
    return g_shell && g_shell->window ? GTK_WINDOW(g_shell->window) : nullptr;
}

// An event is dropped silently when there is no view or when its payload exceeds
// `kPageEventBytes`; the caller is not told.
void emit_page_event(const std::string& event, const std::string& payload_json) {
    if (!g_shell || !g_shell->view || payload_json.size() > kPageEventBytes)
        return;
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    // Name and payload travel as arguments of the script function and are not pasted into its
    // source, so quotes or line breaks in them cannot change the script. GVariant strings must be
    // valid UTF-8, hence the lossy conversion.
    g_variant_dict_insert(&dict, "event", "s", lossy_utf8(event).c_str());
    g_variant_dict_insert(&dict, "payload", "s", lossy_utf8(payload_json).c_str());
    // The `typeof` test lets a document that has not defined the function ignore the event without
    // raising an error.
    const std::string body = "const deliver = window[\"" + event_function_name(g_shell->token) +
                             "\"];\nif (typeof deliver === \"function\") deliver(event, payload);";
    webkit_web_view_call_async_javascript_function(g_shell->view, body.c_str(), -1,
                                                   g_variant_dict_end(&dict), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
}

// Blocks until the window is destroyed and then returns success; the one failure reported here is
// a missing web context, before any window exists. `settings` is kept by address and must stay
// valid throughout.
Result<void> run_shell_window(const ShellSettings& settings, PageCommandHandler handler) {
    Shell shell;
    shell.settings = &settings;
    shell.handler = std::move(handler);
    shell.token = random_id("", 16);

    const auto data_dir = settings.website_data_dir / "webkit";
    const auto cache_dir = settings.website_data_dir / "webkit-cache";
    WebKitWebsiteDataManager* data_manager =
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    if (!context)
        return fail("unable to create the web context");

    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_request, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marking the scheme secure lets its pages use features that browsers keep for secure
    // contexts. Enabling CORS lets cross-origin rules apply to its requests, which the
    // Access-Control-Allow-Origin header in `serve_request` answers.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    // Reports through `emit_page_event` and captures nothing, so a download that ends after the
    // window has gone finds no view and sends nothing.
    handle_page_downloads(context, settings.download_dir, [](const PageDownload& download) {
        emit_page_event(std::string(kPageDownloadEvent), page_download_payload(download));
    });
    if (settings.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string handler_name(kBridgeHandler);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, handler_name.c_str(), nullptr);
    // The detail after "::" limits the callback to messages sent to this one handler name.
    g_signal_connect(content, ("script-message-with-reply-received::" + handler_name).c_str(),
                     G_CALLBACK(on_page_message), &shell);
    const std::string bridge = page_bridge_script(shell.token, shell.settings->service_origin);
    // Injected at document start, so the bridge is there before the page's own scripts run, and
    // only into the top frame, so embedded frames do not receive the token.
    WebKitUserScript* script =
        webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    // The context, the content manager and the automation flag can be set only while the view is
    // being constructed, hence the direct `g_object_new`.
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                     "is-controlled-by-automation", settings.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    shell.view = view;
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(view, "create", G_CALLBACK(on_create_view), &shell);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(keep_zoom_off), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), &shell);
    // A window driven by WebDriver leaves the page's prompts to the driver,
    // which answers them through its own alert commands.
    if (!settings.automation)
        answer_page_dialogs(view, main_window, settings.title);
    // A driven window's file inputs are answered by the driver, which
    // cancels any chooser it was not given files for.
    answer_page_file_choosers(view, main_window);

    use_program_icon();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    shell.window = window;
    gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
    // The minimum applies to the page's area, the window's inner size.
    gtk_widget_set_size_request(GTK_WIDGET(view), settings.min_width, settings.min_height);
    // The container takes over the view's initial floating reference, so destroying the window
    // releases the view as well.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &shell);

    // Set before the load starts, because the check on page answers and `emit_page_event` both
    // treat a null `g_shell` as a closed window.
    g_shell = &shell;
    webkit_web_view_load_uri(view, std::string(kAppStartUrl).c_str());
    gtk_widget_show_all(window);
    gtk_main();
    // Cleared before the context is released and `shell` leaves scope, so a late answer sees that
    // the window is over and does not touch the dead object.
    g_shell = nullptr;
    g_object_unref(context);
    return {};
}

} // namespace kelvanor
