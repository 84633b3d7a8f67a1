#pragma once
// The page's confirm() and prompt() questions in GTK dialogs of the program,
// titled with its name and with French buttons, instead of the web view's own
// in-page dialogs.
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace kelvanor {

// From now on every confirm() and prompt() of `view` opens a modal dialog
// titled `title` over the window `find_parent` gives, with "OK" and
// "Annuler". confirm() gets true for "OK" only; prompt() gets the typed text
// for "OK" (or Return in its field) and null for "Annuler", Escape or the
// close box. alert() keeps the web view's handling.
void answer_page_dialogs(WebKitWebView* view, GtkWindow* (*find_parent)(), std::string title);

} // namespace kelvanor
