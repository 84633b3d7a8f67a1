/*
 * Exercises posting and waiting against a real GLib loop that runs on a background thread, while
 * the test's own thread plays the part of any other thread. Each test first calls
 * `MainLoopThread::get()`, so the loop thread is recorded before work is posted. Results land in
 * locals captured by reference, and a promise or a blocking call tells the test when it may read
 * them.
 */
#include "platform/main_loop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// Runs the default main loop on a thread of its own, recorded as the main
// thread, for the whole test program.
class MainLoopThread {
  public:
    static MainLoopThread& get() {
        // Leaked on purpose of lifetime: the detached loop thread runs until the process ends, so
        // no destructor has to stop it.
        static MainLoopThread* instance = new MainLoopThread();
        return *instance;
    }
    std::thread::id id() const { return id_; }

  private:
    MainLoopThread() {
        std::promise<std::thread::id> ready;
        auto started = ready.get_future();
        std::thread([&ready] {
            // Recorded before `ready` is set, so once the constructor returns `on_main_thread()`
            // already answers by thread id. Work posted before the loop starts simply waits in the
            // default context.
            mark_main_thread();
            GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
            ready.set_value(std::this_thread::get_id());
            g_main_loop_run(loop);
        }).detach();
        id_ = started.get();
    }
    std::thread::id id_;
};

TEST(MainLoop, PostedWorkRunsOnTheLoopThreadInOrder) {
    const auto loop = MainLoopThread::get().id();
    std::vector<int> order;
    std::vector<bool> on_loop;
    std::promise<void> done;
    for (int i = 0; i < 100; ++i) {
        post_to_main([&, i] {
            order.push_back(i);
            on_loop.push_back(std::this_thread::get_id() == loop && on_main_thread());
            if (i == 99) {
                done.set_value();
            }
        });
    }
    // The vectors are touched only on the loop thread until post 99 fulfils the promise, which
    // makes reading them here free of races without a lock. The 30s bound turns a stuck loop into
    // a failure instead of a hang.
    ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_TRUE(on_loop[i]);
    }
    EXPECT_FALSE(on_main_thread());
}

TEST(MainLoop, PostFromTheLoopThreadRunsLaterNeverInline) {
    MainLoopThread::get();
    std::vector<std::string> steps;
    std::promise<void> done;
    post_to_main([&] {
        // The inner post only queues, so the outer function finishes first; an inline run would
        // record "posted work" before "after the post".
        post_to_main([&] {
            steps.push_back("posted work");
            done.set_value();
        });
        steps.push_back("after the post");
    });
    ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(steps, (std::vector<std::string>{"after the post", "posted work"}));
}

TEST(MainLoop, RunOnMainAndWaitFromAnotherThread) {
    const auto loop = MainLoopThread::get().id();
    std::thread::id ran_on;
    run_on_main_and_wait([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, loop);

    EXPECT_THROW(run_on_main_and_wait([] { throw std::runtime_error("dialog failed"); }),
                 std::runtime_error);
}

TEST(MainLoop, RunOnMainAndWaitOnTheLoopThreadRunsInline) {
    MainLoopThread::get();
    std::promise<bool> inline_run;
    post_to_main([&] {
        bool ran = false;
        // Queuing and waiting here would block the very loop that has to run the work, and the
        // test would fail at its 30s wait.
        run_on_main_and_wait([&] { ran = true; });
        inline_run.set_value(ran);
    });
    auto answer = inline_run.get_future();
    ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

} // namespace
} // namespace kelvanor
