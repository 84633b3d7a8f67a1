// The page's file input in a real web view on an Xvfb display of the test's
// own, a view no driver controls: the program's French GTK chooser opens over
// the window, and the page gets the files chosen in it, or nothing when it is
// cancelled.
#include "platform/gtk/page_file_chooser.hpp"

#include "support/temp_app_dir.hpp"
#include "support/xvfb_gtk.hpp"

#include <chrono>
#include <filesystem>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::button_labelled;
using test::open_file_chooser;

// Stands in for `find_main` where the chooser must find no parent window.
GtkWindow* no_window() {
    return nullptr;
}

// Turns the default main loop by hand until `done` holds or the limit passes. GTK and WebKit
// deliver their signals from that loop on this thread, so a plain sleep would keep the awaited
// event from arriving. The last `done()` counts a condition met by the final iteration.
template <class Done> bool pump_until(Done done, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

// WebKit gives null while a page has no title, and a std::string must not be built from null.
std::string title_of(WebKitWebView* view) {
    const char* title = webkit_web_view_get_title(view);
    return title ? title : "";
}

// What the chooser showed when it opened.
struct Seen {
    bool shown = false;
    std::string title, filter;
    bool has_cancel = false, has_open = false, modal = false, several = false;
    GtkWindow* parent = nullptr;
    std::string folder;
};

Seen look_at(GtkWidget* dialog) {
    Seen seen;
    seen.shown = true;
    seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
    seen.parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    seen.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
    seen.has_cancel = button_labelled(dialog, "Annuler") != nullptr;
    seen.has_open = button_labelled(dialog, "Ouvrir") != nullptr;
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    seen.several = gtk_file_chooser_get_select_multiple(chooser);
    // No filter, or a filter without a name, leaves the string empty; the rows without an accept
    // list expect exactly that.
    if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser))
        seen.filter = gtk_file_filter_get_name(filter) ? gtk_file_filter_get_name(filter) : "";
    if (gchar* folder = gtk_file_chooser_get_current_folder(chooser)) {
        seen.folder = folder;
        g_free(folder);
    }
    return seen;
}

// Selects `file` in the chooser (GTK loads its folder first) and presses
// "Ouvrir".
void choose(GtkWidget* dialog, const fs::path& file) {
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_select_filename(chooser, file.c_str());
    // The selection takes effect only after the folder has loaded, so the chooser is asked again
    // on each turn until it names the file. Pressing "Ouvrir" earlier could answer without it.
    EXPECT_TRUE(pump_until(
        [&] {
            gchar* chosen = gtk_file_chooser_get_filename(chooser);
            const bool done = chosen && file == chosen;
            g_free(chosen);
            return done;
        },
        20s));
    // The response handler destroys the dialog, so `dialog` must not be used after this press.
    gtk_button_clicked(GTK_BUTTON(button_labelled(dialog, "Ouvrir")));
}

class PageFileChooser : public test::MainWindowTest {
  protected:
    // The base set-up comes first because `show_in_main` needs the window it makes.
    void SetUp() override {
        MainWindowTest::SetUp();
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        show_in_main(GTK_WIDGET(view));
        for (const char* name : {"a.json", "b.json"})
            test::write_text_file(files.root() / name, "{}");
    }

    // Loads a page with one file input (`attributes`), presses it as a
    // user's click does, answers the chooser with `answer` and waits for the
    // page's title to read `page_gets`.
    Seen run(const std::string& attributes, void (*answer)(GtkWidget*, const fs::path&),
             const std::string& page_gets) {
        // The page reports through its title. "ready" is set last, once both handlers are
        // attached, so a click made after it cannot miss an event; choosing a.json then turns the
        // title into "change:a.json", and a cancel into "cancel".
        const std::string page =
            "<input id=f type=file " + attributes +
            "><script>f.onchange = () => document.title = 'change:' + [...f.files].map(x => "
            "x.name).join(','); f.oncancel = () => document.title = 'cancel'; document.title = "
            "'ready';</script>";
        webkit_web_view_load_html(view, page.c_str(), "about:blank");
        EXPECT_TRUE(pump_until([&] { return title_of(view) == "ready"; }));
        // Script run by the program counts as the user's gesture, which a
        // file input needs before it opens anything.
        webkit_web_view_evaluate_javascript(view, "f.click()", -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        Seen seen;
        // Waits for a mapped dialog, since one that merely exists may not be on screen yet. A
        // title that is no longer "ready" means the request was answered without a dialog, as
        // happens with no parent window, and ends the wait before its 20 seconds.
        pump_until(
            [&] {
                GtkWidget* dialog = open_file_chooser();
                return (dialog && gtk_widget_get_mapped(dialog)) || title_of(view) != "ready";
            },
            20s);
        if (GtkWidget* dialog = open_file_chooser()) {
            // The dialog is inspected before it is answered, because the answer destroys it. When
            // none opened, `seen` keeps its defaults and `shown` stays false.
            seen = look_at(dialog);
            answer(dialog, files.root());
        }
        EXPECT_TRUE(pump_until([&] { return title_of(view) == page_gets; }, 20s)) << title_of(view);
        return seen;
    }

    WebKitWebView* view = nullptr;
    test::TempAppDir files;
};

TEST_F(PageFileChooser, TheProgramsChooserAnswersTheInput) {
    // Connected once for all rows, which reuse the same view and load a new page into it.
    answer_page_file_choosers(view, find_main);
    struct Row {
        const char* name;
        const char* attributes;
        void (*answer)(GtkWidget*, const fs::path&);
        const char* page_gets;
        const char* title;
        const char* filter;
    };
    // The filter column is empty where the input has no accept list: the program adds its two
    // filters only when WebKit supplies one.
    const Row rows[] = {
        {"one JSON file", "accept='application/json,.json'",
         [](GtkWidget* d, const fs::path& at) { choose(d, at / "a.json"); }, "change:a.json",
         "Choisir un fichier", "Fichiers acceptés"},
        {"an input that takes several", "multiple",
         [](GtkWidget* d, const fs::path& at) { choose(d, at / "b.json"); }, "change:b.json",
         "Choisir des fichiers", ""},
        {"Annuler", "accept='application/json,.json'",
         [](GtkWidget* d, const fs::path&) {
             gtk_button_clicked(GTK_BUTTON(button_labelled(d, "Annuler")));
         },
         "cancel", "Choisir un fichier", "Fichiers acceptés"},
        {"close box", "", [](GtkWidget* d, const fs::path&) { gtk_window_close(GTK_WINDOW(d)); },
         "cancel", "Choisir un fichier", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Seen seen = run(row.attributes, row.answer, row.page_gets);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, row.title);
        EXPECT_TRUE(seen.has_cancel && seen.has_open);
        EXPECT_EQ(seen.parent, find_main());
        EXPECT_TRUE(seen.modal);
        // Only the row whose attributes are exactly "multiple" may allow several files.
        EXPECT_EQ(seen.several, std::string(row.attributes) == "multiple");
        EXPECT_EQ(seen.filter, row.filter);
    }
}

TEST_F(PageFileChooser, WithoutAWindowTheRequestIsCancelled) {
    answer_page_file_choosers(view, no_window);
    // `run` requires an answer function, but this one is not reached: the page gets its cancel
    // without a chooser, which the false `shown` below confirms.
    const Seen seen = run(
        "", [](GtkWidget* d, const fs::path&) { gtk_window_close(GTK_WINDOW(d)); }, "cancel");
    EXPECT_FALSE(seen.shown);
}

} // namespace
} // namespace kelvanor
