// The page's confirm() and prompt() in a real web view on an Xvfb display of
// the test's own (started by the shell tests' display environment), a view no
// driver controls: the program's GTK dialog asks, and the page gets the
// button's answer, or for prompt() what was typed on the keyboard.
#include "platform/gtk/page_dialogs.hpp"

#include "platform/main_loop.hpp"
#include "support/xvfb_gtk.hpp"

#include <chrono>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <initializer_list>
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
    guint watchdog = 0;
    bool shown = false;
    std::string title, text;
    bool has_ok = false, has_cancel = false;
    GtkWindow* parent = nullptr;
};

// A key that got lost leaves the dialog waiting for ever; closed after this,
// it answers the page as a dismissal and the row fails instead of the suite
// hanging.
gboolean close_if_still_open(gpointer data) {
    static_cast<Seen*>(data)->watchdog = 0;
    if (GtkWidget* dialog = open_message_dialog())
        gtk_window_close(GTK_WINDOW(dialog));
    return G_SOURCE_REMOVE;
}

gboolean answer_when_shown(gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    GtkWidget* dialog = open_message_dialog();
    if (!dialog || !gtk_widget_get_mapped(dialog))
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
    seen->watchdog = g_timeout_add_seconds(30, close_if_still_open, seen);
    return G_SOURCE_REMOVE;
}

class PageDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        mark_main_thread();
        g_main = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(g_main), GTK_WIDGET(view));
        gtk_widget_show_all(GTK_WIDGET(g_main));
        answer_page_dialogs(view, find_main, "Kelvanor Local Tarvelo");
    }
    void TearDown() override {
        gtk_widget_destroy(GTK_WIDGET(g_main));
        g_main = nullptr;
    }

    // Loads a page whose title becomes `name` + ":" + what `call` returned,
    // answers the dialog with `answer`, and gives what the dialog showed.
    Seen ask(const std::string& name, const std::string& call, void (*answer)(GtkWidget*),
             const std::string& page_gets) {
        Seen seen;
        seen.answer = answer;
        const guint timer = g_timeout_add(50, answer_when_shown, &seen);
        // Each page names its row, so an earlier page's title never passes.
        const std::string page =
            "<script>document.title = '" + name + ":' + JSON.stringify(" + call + ");</script>";
        webkit_web_view_load_html(view, page.c_str(), "about:blank");
        const std::string wanted = name + ":" + page_gets;
        EXPECT_TRUE(pump_until([&] { return title_of(view) == wanted; }))
            << name << ": " << title_of(view);
        if (!seen.shown)
            g_source_remove(timer);
        if (seen.watchdog != 0)
            g_source_remove(seen.watchdog);
        EXPECT_TRUE(seen.shown) << name;
        EXPECT_EQ(seen.title, "Kelvanor Local Tarvelo") << name;
        EXPECT_TRUE(seen.has_ok && seen.has_cancel) << name;
        EXPECT_EQ(seen.parent, g_main) << name;
        return seen;
    }

    WebKitWebView* view = nullptr;
};

void click(GtkWidget* dialog, const char* label) {
    gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, label)));
}

TEST_F(PageDialogs, ConfirmIsAskedInTheProgramsDialogAndAnsweredToThePage) {
    struct Row {
        const char* name;
        void (*answer)(GtkWidget*);
        const char* page_gets;
    };
    const Row rows[] = {
        {"OK", [](GtkWidget* d) { click(d, "OK"); }, "true"},
        {"Annuler", [](GtkWidget* d) { click(d, "Annuler"); }, "false"},
        {"close box", [](GtkWidget* d) { gtk_window_close(GTK_WINDOW(d)); }, "false"},
    };
    for (const auto& row : rows) {
        auto seen =
            ask(row.name, "confirm('Télécharger mistral:7b avec Ollama (environ 4.5 Go) ?')",
                row.answer, row.page_gets);
        EXPECT_EQ(seen.text, "Télécharger mistral:7b avec Ollama (environ 4.5 Go) ?");
    }
}

// Keys go to the dialog through the XTEST extension, as a keyboard's would:
// xdotool runs beside the loop, which keeps turning to receive them. The
// focus is given by a call of its own, since keys chained after it would go
// as synthetic events, which GTK does not take for typing.
void press(GtkWidget* dialog, std::initializer_list<const char*> steps) {
    const auto id = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(dialog)));
    // GTK calls the dialog mapped before the server shows it; until then the
    // server refuses the focus (BadMatch), so it is asked again.
    std::string line = "for try in $(seq 50); do xdotool windowfocus --sync " + id +
                       " 2>/dev/null && break; sleep 0.1; done";
    for (const char* step : steps)
        line += std::string(" && xdotool ") + step;
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), line.data(), nullptr};
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                              nullptr, &error))
        << (error ? error->message : "");
}

TEST_F(PageDialogs, PromptTakesTheTypedTextOrNullFromTheKeyboard) {
    struct Row {
        const char* name;
        const char* initial;
        void (*answer)(GtkWidget*);
        const char* page_gets;
    };
    const Row rows[] = {
        {"typed", "",
         [](GtkWidget* d) {
             press(d, {"type --delay 30 qwen3:0.6b", "key Return"});
         },
         "\"qwen3:0.6b\""},
        {"kept", "mistral:7b", [](GtkWidget* d) { press(d, {"key Return"}); }, "\"mistral:7b\""},
        {"replaced", "mistral:7b",
         [](GtkWidget* d) {
             press(d, {"key ctrl+a", "type --delay 30 llama3", "key Return"});
         },
         "\"llama3\""},
        {"empty", "x",
         [](GtkWidget* d) {
             press(d, {"key ctrl+a", "key BackSpace", "key Return"});
         },
         "\"\""},
        {"escape", "qwen3:0.6b",
         [](GtkWidget* d) {
             press(d, {"type --delay 30 abc", "key Escape"});
         },
         "null"},
        {"Annuler", "qwen3:0.6b", [](GtkWidget* d) { click(d, "Annuler"); }, "null"},
    };
    for (const auto& row : rows) {
        auto seen = ask(row.name,
                        std::string("prompt('Tape exactement « qwen3:0.6b » pour confirmer.', '") +
                            row.initial + "')",
                        row.answer, row.page_gets);
        EXPECT_EQ(seen.text, "Tape exactement « qwen3:0.6b » pour confirmer.") << row.name;
    }
}

} // namespace
} // namespace kelvanor
