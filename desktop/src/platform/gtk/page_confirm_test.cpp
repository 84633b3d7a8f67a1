// The page's confirm() in a real web view on an Xvfb display of the test's
// own (started by the shell tests' display environment): the program's GTK
// dialog asks, and the page gets the button's answer.
#include "platform/gtk/page_confirm.hpp"

#include "platform/main_loop.hpp"
#include "support/xvfb_gtk.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::button_labelled;
using test::open_message_dialog;

GtkWindow* g_main = nullptr;
GtkWindow* find_main() {
    return g_main;
}

// Pumps the loop until `done` holds or 60 s pass.
template <class Done> bool pump_until(Done done) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

std::string title_of(WebKitWebView* view) {
    const char* title = webkit_web_view_get_title(view);
    return title ? title : "";
}

// What the dialog showed, and the answer to give it: the dialog waits in a
// loop of its own inside the web view's signal, so it is answered from a
// timer of that loop.
struct Seen {
    void (*answer)(GtkWidget*) = nullptr;
    bool shown = false;
    std::string title, text;
    bool has_ok = false, has_cancel = false;
    GtkWindow* parent = nullptr;
};

gboolean answer_when_shown(gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    GtkWidget* dialog = open_message_dialog();
    if (!dialog)
        return G_SOURCE_CONTINUE;
    seen->shown = true;
    seen->title = gtk_window_get_title(GTK_WINDOW(dialog));
    seen->parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    seen->text = text ? text : "";
    g_free(text);
    seen->has_ok = button_labelled(dialog, "OK") != nullptr;
    seen->has_cancel = button_labelled(dialog, "Annuler") != nullptr;
    seen->answer(dialog);
    return G_SOURCE_REMOVE;
}

TEST(PageConfirm, AskedInTheProgramsDialogAndAnsweredToThePage) {
    mark_main_thread();
    g_main = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(g_main), GTK_WIDGET(view));
    gtk_widget_show_all(GTK_WIDGET(g_main));
    answer_page_confirms(view, find_main, "Kelvanor Local Tarvelo");

    struct Row {
        const char* name;
        void (*answer)(GtkWidget*);
        const char* page_gets;
    };
    const Row rows[] = {
        {"OK", [](GtkWidget* d) { gtk_button_clicked(GTK_BUTTON(button_labelled(d, "OK"))); },
         "true"},
        {"Annuler",
         [](GtkWidget* d) { gtk_button_clicked(GTK_BUTTON(button_labelled(d, "Annuler"))); },
         "false"},
        {"close box", [](GtkWidget* d) { gtk_window_close(GTK_WINDOW(d)); }, "false"},
    };
    for (const auto& row : rows) {
        Seen seen;
        seen.answer = row.answer;
        const guint timer = g_timeout_add(50, answer_when_shown, &seen);
        // Each page names its row, so an earlier page's title never passes.
        const std::string page = std::string("<script>document.title = '") + row.name +
                                 ":' + confirm('Télécharger mistral:7b avec Ollama (environ "
                                 "4.5 Go) ?');</script>";
        webkit_web_view_load_html(view, page.c_str(), "about:blank");
        const std::string wanted = std::string(row.name) + ":" + row.page_gets;
        EXPECT_TRUE(pump_until([&] { return title_of(view) == wanted; }))
            << row.name << ": " << title_of(view);
        if (!seen.shown)
            g_source_remove(timer);
        ASSERT_TRUE(seen.shown) << row.name;
        EXPECT_EQ(seen.title, "Kelvanor Local Tarvelo");
        EXPECT_EQ(seen.text, "Télécharger mistral:7b avec Ollama (environ 4.5 Go) ?");
        EXPECT_TRUE(seen.has_ok && seen.has_cancel);
        EXPECT_EQ(seen.parent, g_main);
    }
    gtk_widget_destroy(GTK_WIDGET(g_main));
    g_main = nullptr;
}

} // namespace
} // namespace kelvanor
