#pragma once
// The window "main": a GTK window holding one WebKit web view that shows the
// embedded page from the app's own origin; it implements the page host
// (`run_shell_window`, `emit_page_event`). Everything here runs on the main
// thread; other threads reach it through post_to_main.
#include "core/result.hpp"
#include "platform/page_host.hpp"

typedef struct _GtkWindow GtkWindow;

namespace kelvanor {

// Opens the display; the error is GTK's own description.
Result<void> init_gtk(int& argc, char**& argv);

// The window "main", or nullptr when it does not exist. Main thread only.
GtkWindow* main_window();

} // namespace kelvanor
