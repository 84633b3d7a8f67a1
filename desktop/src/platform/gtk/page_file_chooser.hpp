#pragma once
// The page's file inputs open the program's own GTK file chooser, in French
// and over the window "main", instead of the web view's built-in one.
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace kelvanor {

// From now on a file input of `view` opens "Choisir un fichier" (or "Choisir
// des fichiers" for an input that takes several) with "Annuler" and
// "Ouvrir", showing the files its accept list names, modal over the window
// `find_parent` gives. "Ouvrir" hands the chosen files to the input;
// "Annuler", Escape, the close box or no window to hold the dialog cancel the
// request, so the input keeps what it had.
void answer_page_file_choosers(WebKitWebView* view, GtkWindow* (*find_parent)());

} // namespace kelvanor
