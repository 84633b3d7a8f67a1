#include "support/xvfb_gtk.hpp"

#include "platform/main_loop.hpp"

#include <csignal>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvanor::test {

void XvfbDisplay::SetUp() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1280x1024x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // No session bus: one autolaunched for this display would die with it at
    // tear-down, and GLib answers a lost session bus by raising SIGTERM.
    // Settings stay in memory, so the file chooser writes nothing to the home.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // Nor an accessibility bridge: without a session bus it cannot reach its
    // bus, and it keeps the strings of that attempt for the process's life.
    setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
}

void XvfbDisplay::TearDown() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

namespace {

GtkWindow* g_main = nullptr;

template <class Is> GtkWidget* visible_toplevel(Is is) {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* it = windows; it; it = it->next)
        if (is(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
            found = GTK_WIDGET(it->data);
    g_list_free(windows);
    return found;
}

void find_button(GtkWidget* widget, const std::string& label, GtkWidget** found) {
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) &&
        gtk_button_get_label(GTK_BUTTON(widget)) == label)
        *found = widget;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* it = children; it; it = it->next)
            find_button(GTK_WIDGET(it->data), label, found);
        g_list_free(children);
    }
}

} // namespace

void MainWindowTest::SetUp() {
    mark_main_thread();
    g_main = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(g_main, "main");
    gtk_widget_show(GTK_WIDGET(g_main));
}

void MainWindowTest::TearDown() {
    gtk_widget_destroy(GTK_WIDGET(g_main));
    g_main = nullptr;
}

GtkWindow* MainWindowTest::find_main() {
    return g_main;
}

void MainWindowTest::show_in_main(GtkWidget* content) {
    gtk_container_add(GTK_CONTAINER(g_main), content);
    gtk_widget_show(content);
}

GtkWidget* open_message_dialog() {
    return visible_toplevel([](gpointer w) { return GTK_IS_MESSAGE_DIALOG(w); });
}

GtkWidget* open_file_chooser() {
    return visible_toplevel([](gpointer w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
}

GtkWidget* button_labelled(GtkWidget* dialog, const std::string& label) {
    GtkWidget* found = nullptr;
    find_button(dialog, label, &found);
    return found;
}

} // namespace kelvanor::test

// Fontconfig keeps its font cache, JavaScriptCore its engine's tables once a
// web view has run a page, and a library's load-time constructor (GLib's) what
// it sets up, for the life of the process by design; they are not ours to
// free, so the leak checker of the sanitizer build skips them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:_dl_init\n";
}

// GLib is built without frame pointers: the fast unwinder stops inside it,
// and a load-time allocation would not show the constructor it came from.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
