#include "platform/runtime.hpp"

#include "core/program_log.hpp"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>

namespace kelvanor {
namespace {

constexpr std::size_t kBlockingThreadsMax = 512;
// An idle blocking thread waits this long for more work before it ends.
constexpr auto kBlockingIdleKeep = std::chrono::seconds(10);

// A job that throws must not end the process nor its pool thread; the caller
// that needs the outcome wraps its work (a packaged task keeps the exception).
void run_guarded(const std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        // The pool thread must outlive any one job: the fault is logged and
        // the thread takes the next job.
        log_fault("a pool job ended with an exception");
    }
}

// Both pools live for the whole process and are never destroyed: their
// threads may still be running when the process exits, and a joinable
// std::thread destroyed at exit would abort.
class WorkerPool {
  public:
    WorkerPool() {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            try {
                std::thread thread([this] { work(); });
                ::pthread_setname_np(thread.native_handle(), "kelvanor-task");
                thread.detach();
            } catch (const std::system_error&) {
                // Fewer workers than CPUs still run every task.
                if (i == 0) {
                    throw;
                }
                break;
            }
        }
    }

    void submit(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            run_guarded(task);
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

// Grows a thread per job while jobs wait and no thread is idle, up to 512;
// past that, jobs queue until a thread is free. Idle threads end after a while.
class BlockingPool {
  public:
    void submit(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        queue_.push_back(std::move(job));
        if (queue_.size() <= idle_) {
            lock.unlock();
            ready_.notify_one();
            return;
        }
        if (threads_ >= kBlockingThreadsMax) {
            return;
        }
        ++threads_;
        lock.unlock();
        try {
            std::thread thread([this] { work(); });
            ::pthread_setname_np(thread.native_handle(), "kelvanor-block");
            thread.detach();
        } catch (const std::system_error&) {
            // The job stays queued for a running thread or the next submit.
            std::lock_guard relock(mutex_);
            --threads_;
        }
    }

  private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool has_job =
                ready_.wait_for(lock, kBlockingIdleKeep, [&] { return !queue_.empty(); });
            --idle_;
            if (!has_job) {
                --threads_;
                return;
            }
            std::function<void()> job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            run_guarded(job);
            job = nullptr; // release what the job holds before waiting again
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
};

WorkerPool& worker_pool() {
    static WorkerPool* pool = new WorkerPool();
    return *pool;
}

BlockingPool& blocking_pool() {
    static BlockingPool* pool = new BlockingPool();
    return *pool;
}

} // namespace

void spawn_task(std::function<void()> task) {
    worker_pool().submit(std::move(task));
}

void spawn_blocking(std::function<void()> job) {
    blocking_pool().submit(std::move(job));
}

} // namespace kelvanor
