#include "platform/gtk/page_dialogs.hpp"

#include "platform/gtk/gtk_dialogs.hpp"

#include <webkit2/webkit2.h>

namespace kelvanor {

namespace {

struct PageAsker {
    GtkDialogs dialogs;
    std::string title;
};

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_CONFIRM && type != WEBKIT_SCRIPT_DIALOG_PROMPT)
        return FALSE;
    auto* asker = static_cast<PageAsker*>(data);
    const char* message = webkit_script_dialog_get_message(dialog);
    const ConfirmDialog question{asker->title, message ? message : "", "OK", "Annuler"};
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        auto answer = asker->dialogs.confirm(question);
        // A dialog that could not be shown is a no, as the page reads any failure.
        webkit_script_dialog_confirm_set_confirmed(dialog, answer && *answer);
        return TRUE;
    }
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    auto typed = asker->dialogs.ask_text(question, initial ? initial : "");
    // Left unset, the page's prompt() returns null: a dismissal, or a dialog
    // that could not be shown.
    if (typed && *typed)
        webkit_script_dialog_prompt_set_text(dialog, (*typed)->c_str());
    return TRUE;
}

} // namespace

void answer_page_dialogs(WebKitWebView* view, GtkWindow* (*find_parent)(), std::string title) {
    g_signal_connect_data(
        view, "script-dialog", G_CALLBACK(on_script_dialog),
        new PageAsker{GtkDialogs(find_parent), std::move(title)},
        +[](gpointer data, GClosure*) { delete static_cast<PageAsker*>(data); }, GConnectFlags(0));
}

} // namespace kelvanor
