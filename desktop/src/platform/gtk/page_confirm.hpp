#pragma once
// The page's confirm() questions in a GTK dialog of the program, titled with
// its name and with French buttons, instead of the web view's own dialog.
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace kelvanor {

// From now on every confirm() of `view` opens a modal dialog titled `title`
// over the window `find_parent` gives, with "OK" and "Annuler"; the page gets
// true for "OK" only. Other script dialogs keep the web view's handling.
void answer_page_confirms(WebKitWebView* view, GtkWindow* (*find_parent)(), std::string title);

} // namespace kelvanor
