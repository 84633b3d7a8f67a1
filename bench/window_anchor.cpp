// The engine alone, for bench/window_startup.mjs: one GTK window holding one
// WebKitGTK view that loads the URL it is given at start, the way the
// program's window loads its own page, and lends that view to a WebDriver
// session. Nothing else: no custom scheme, no bridge, no backend, so the gap
// to the program's window is what the program adds.
// Usage: window_anchor --automation <url>
#include <cstring>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

GtkWidget* lend_view(WebKitAutomationSession*, gpointer view) {
    return GTK_WIDGET(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "window_anchor");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(lend_view), view);
}

void on_view_close(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--automation") != 0) {
        g_printerr("usage: window_anchor --automation <url>\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_automation_allowed(context, TRUE);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "is-controlled-by-automation", TRUE, nullptr));
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1180, 780);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);

    webkit_web_view_load_uri(view, argv[2]);
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(context);
    return 0;
}
