/*
 * Connects a handler to the view's "script-dialog" signal that puts confirm() questions to the
 * program's own dialog and writes the answer back into WebKit's dialog object before returning.
 */
#include "platform/gtk/page_confirm.hpp"

#include "platform/gtk/gtk_dialogs.hpp"

#include <webkit2/webkit2.h>

namespace kelvanor {

namespace {

struct ConfirmAsker {
    GtkDialogs dialogs;
    std::string title;
};

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    // FALSE leaves every other dialog type to WebKit's default handling.
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_CONFIRM)
        return FALSE;
    auto* asker = static_cast<ConfirmAsker*>(data);
    const char* message = webkit_script_dialog_get_message(dialog);
    auto answer = asker->dialogs.confirm({asker->title, message ? message : "", "OK", "Annuler"});
    // A dialog that could not be shown is a no, as the page reads any failure.
    webkit_script_dialog_confirm_set_confirmed(dialog, answer && *answer);
    return TRUE;
}

} // namespace

void answer_page_confirms(WebKitWebView* view, GtkWindow* (*find_parent)(), std::string title) {
    // The connection owns the asker: GLib runs the destroy callback when the handler goes, so the
    // asker lasts as long as signals can reach it.
    g_signal_connect_data(
        view, "script-dialog", G_CALLBACK(on_script_dialog),
        new ConfirmAsker{GtkDialogs(find_parent), std::move(title)},
        +[](gpointer data, GClosure*) { delete static_cast<ConfirmAsker*>(data); },
        GConnectFlags(0));
}

} // namespace kelvanor
