#pragma once
// The GLib main loop of the window. GTK and WebKit are only ever touched from
// it; every other thread posts work here.
#include <functional>

namespace kelvanor {

// Runs `fn` on the main loop's thread (later, never inline), in posting order.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main loop's thread and waits for it; inline when already
// on it. Rethrows what `fn` threw. Never call from the main thread with work
// that itself waits on the main loop.
void run_on_main_and_wait(const std::function<void()>& fn);

// Records the calling thread as the main thread. The shell calls it once at
// start, on the thread that will run the loop, before anything is posted.
void mark_main_thread();

// True on the thread recorded by mark_main_thread; before that, on the thread
// that owns the default main context.
bool on_main_thread();

} // namespace kelvanor
