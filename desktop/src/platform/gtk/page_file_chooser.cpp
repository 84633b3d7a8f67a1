#include "platform/gtk/page_file_chooser.hpp"

#include "platform/gtk/gtk_dialogs.hpp"

#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace kelvanor {

namespace {

// One open chooser and the request it answers; the request is answered
// exactly once, whichever way the dialog goes.
struct PendingChoice {
    WebKitFileChooserRequest* request;
    bool answered = false;

    void answer(GtkFileChooser* chooser) {
        if (answered)
            return;
        answered = true;
        if (!chooser) {
            webkit_file_chooser_request_cancel(request);
            return;
        }
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        std::vector<const gchar*> files;
        for (GSList* name = names; name; name = name->next)
            files.push_back(static_cast<const gchar*>(name->data));
        // A choice with no local path (a remote location) gives the page
        // nothing to read: it is a cancel.
        if (files.empty()) {
            webkit_file_chooser_request_cancel(request);
        } else {
            files.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, files.data());
        }
        g_slist_free_full(names, g_free);
    }
};

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto find_parent = reinterpret_cast<GtkWindow* (*)()>(data);
    GtkWindow* parent = find_parent();
    if (!parent) {
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }
    const bool several = webkit_file_chooser_request_get_select_multiple(request);
    GtkWidget* dialog =
        program_file_chooser(parent, several ? "Choisir des fichiers" : "Choisir un fichier",
                             GTK_FILE_CHOOSER_ACTION_OPEN, "Ouvrir");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, several);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // The input's accept list, as WebKit reads it (the request keeps its
    // own reference; the chooser takes one more); an input without one
    // shows every file.
    if (GtkFileFilter* accepted = webkit_file_chooser_request_get_mime_types_filter(request)) {
        gtk_file_filter_set_name(accepted, "Fichiers acceptés");
        gtk_file_chooser_add_filter(chooser, accepted);
        GtkFileFilter* everything = gtk_file_filter_new();
        gtk_file_filter_set_name(everything, "Tous les fichiers");
        gtk_file_filter_add_pattern(everything, "*");
        gtk_file_chooser_add_filter(chooser, everything);
        gtk_file_chooser_set_filter(chooser, accepted);
    }
    g_object_ref(request);
    auto* pending = new PendingChoice{request};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
            static_cast<PendingChoice*>(data)->answer(
                response == GTK_RESPONSE_ACCEPT ? GTK_FILE_CHOOSER(d) : nullptr);
            gtk_widget_destroy(GTK_WIDGET(d));
        }),
        pending,
        +[](gpointer data, GClosure*) {
            // Gone without an answer (its parent closed): a cancel.
            auto* p = static_cast<PendingChoice*>(data);
            p->answer(nullptr);
            g_object_unref(p->request);
            delete p;
        },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
    return TRUE;
}

} // namespace

void answer_page_file_choosers(WebKitWebView* view, GtkWindow* (*find_parent)()) {
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser),
                     reinterpret_cast<gpointer>(find_parent));
}

} // namespace kelvanor
