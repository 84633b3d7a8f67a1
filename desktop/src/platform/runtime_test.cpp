/*
 * Runs both pools of a Runtime on real threads and watches them through a counting gate: jobs
 * report arrival, and the test thread waits for the expected number. The cases cover blocking jobs
 * that wait on one another, tasks staying off the submitting thread, and both pools going on after
 * a job throws.
 */
#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// Counts arrivals; the test waits for all of them with a generous bound.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    int released = 0;

    void arrive() {
        std::lock_guard lock(mutex);
        ++arrived;
        // Notifying under the lock keeps a waiter from returning, and ending the gate's scope,
        // before notify_all is done.
        changed.notify_all();
    }
    bool wait_arrived(int count) {
        std::unique_lock lock(mutex);
        // False means 60 seconds passed with too few arrivals, so a stuck pool fails the test
        // rather than hanging it.
        return changed.wait_for(lock, 60s, [&] { return arrived >= count; });
    }
};

TEST(Runtime, BlockingJobsRunTogetherBeyondTheCpuCount) {
    Runtime runtime;
    // Every job waits until all have started: with fewer threads than jobs
    // this would never finish.
    const int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) * 2 + 8;
    Gate started;
    Gate finished;
    for (int i = 0; i < jobs; ++i) {
        runtime.blocking.submit([&] {
            started.arrive();
            started.wait_arrived(jobs);
            finished.arrive();
        });
    }
    EXPECT_TRUE(finished.wait_arrived(jobs));
}

TEST(Runtime, TasksRunOnWorkerThreadsAndSurviveAThrowingTask) {
    Runtime runtime;
    Gate done;
    std::mutex ids_mutex;
    std::set<std::thread::id> ids;
    // Queued first, so on a one-CPU machine the only worker must outlive this exception to run the
    // 200 tasks behind it.
    runtime.tasks.submit([] { throw std::runtime_error("lost"); });
    for (int i = 0; i < 200; ++i) {
        runtime.tasks.submit([&] {
            {
                std::lock_guard lock(ids_mutex);
                ids.insert(std::this_thread::get_id());
            }
            done.arrive();
        });
    }
    ASSERT_TRUE(done.wait_arrived(200));
    std::lock_guard lock(ids_mutex);
    EXPECT_FALSE(ids.contains(std::this_thread::get_id()));
}

TEST(Runtime, ABlockingJobThatThrowsLeavesThePoolWorking) {
    Runtime runtime;
    Gate done;
    runtime.blocking.submit([] { throw std::runtime_error("lost"); });
    runtime.blocking.submit([&] { done.arrive(); });
    EXPECT_TRUE(done.wait_arrived(1));
}

} // namespace
} // namespace kelvanor
