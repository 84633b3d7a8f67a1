#pragma once
// The GLib main loop of the window. GTK and WebKit are only ever touched from
// it; every other thread posts work here.
#include <functional>

namespace kelvanor {

// Runs `fn` on the main loop's thread (later, never inline).
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main loop's thread and waits for it; inline when already
// on it. Never call from the main thread with work that itself waits on the
// main loop.
void run_on_main_and_wait(const std::function<void()>& fn);

// True on the thread that owns the default main context.
bool on_main_thread();

} // namespace kelvanor
