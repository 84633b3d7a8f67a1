#include "platform/main_loop.hpp"

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include <glib.h>

namespace kelvanor {
namespace {

std::atomic<bool> main_thread_recorded{false};
std::thread::id main_thread_id;

// GLib's queue hands the function to the loop under a lock of its own that
// the thread sanitizer cannot see. The release/acquire pair states the
// hand-over in our code, so everything the poster wrote before posting is
// ordered before the run, and a real race past it is still reported.
struct Posted {
    std::function<void()> fn;
    std::atomic<bool> published{false};
};

gboolean run_posted(gpointer data) {
    auto* posted = static_cast<Posted*>(data);
    posted->published.load(std::memory_order_acquire); // pairs with post_to_main's release
    posted->fn();
    return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) {
    delete static_cast<Posted*>(data);
}

} // namespace

void mark_main_thread() {
    main_thread_id = std::this_thread::get_id();
    main_thread_recorded.store(true, std::memory_order_release);
}

bool on_main_thread() {
    if (main_thread_recorded.load(std::memory_order_acquire)) {
        return std::this_thread::get_id() == main_thread_id;
    }
    return g_main_context_is_owner(g_main_context_default()) != FALSE;
}

void post_to_main(std::function<void()> fn) {
    // An idle source is always dispatched by the loop, never on the calling
    // thread (g_main_context_invoke would run it inline when the caller can
    // take the context). Posts of equal priority keep their order.
    auto* posted = new Posted{std::move(fn)};
    posted->published.store(true, std::memory_order_release);
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, posted, drop_posted);
}

void run_on_main_and_wait(const std::function<void()>& fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    post_to_main([&fn, done] {
        try {
            fn();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // Rethrows what `fn` threw; a post dropped unrun breaks the promise
    // instead of leaving this thread waiting forever.
    finished.get();
}

} // namespace kelvanor
