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

// What a pool shares with its threads: the queue, and whether the pool is
// gone, after which its threads end once the queue is empty.
struct PoolQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> queue;
    bool closed = false;

    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        ready.notify_all();
    }
};

} // namespace

// The threads are detached: they may still be running when the process
// exits, and a joinable std::thread destroyed at exit would abort. Each holds
// its pool's shared part, so a pool dropped before them (a test's) leaves
// them nothing freed to touch.
struct TaskPool::Shared : PoolQueue {
    bool started = false;

    static void work(const std::shared_ptr<Shared>& self) {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(self->mutex);
                self->ready.wait(lock, [&] { return !self->queue.empty() || self->closed; });
                if (self->queue.empty())
                    return;
                task = std::move(self->queue.front());
                self->queue.pop_front();
            }
            run_guarded(task);
        }
    }
};

TaskPool::TaskPool() : shared_(std::make_shared<Shared>()) {}

TaskPool::~TaskPool() {
    shared_->close();
}

void TaskPool::submit(std::function<void()> task) {
    bool start = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(std::move(task));
        start = !std::exchange(shared_->started, true);
    }
    if (start)
        start_workers();
    shared_->ready.notify_one();
}

void TaskPool::start_workers() {
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
        try {
            std::thread thread([shared = shared_] { Shared::work(shared); });
            ::pthread_setname_np(thread.native_handle(), "kelvanor-task");
            thread.detach();
        } catch (const std::system_error&) {
            // Fewer workers than CPUs still run every task; with none, the
            // next task tries again and the queued ones wait for it.
            if (i == 0) {
                std::lock_guard lock(shared_->mutex);
                shared_->started = false;
                throw;
            }
            break;
        }
    }
}

struct BlockingPool::Shared : PoolQueue {
    std::size_t threads = 0;
    std::size_t idle = 0;

    static void work(const std::shared_ptr<Shared>& self) {
        std::unique_lock lock(self->mutex);
        for (;;) {
            ++self->idle;
            const bool has_job = self->ready.wait_for(
                lock, kBlockingIdleKeep, [&] { return !self->queue.empty() || self->closed; });
            --self->idle;
            if (!has_job || self->queue.empty()) {
                --self->threads;
                return;
            }
            std::function<void()> job = std::move(self->queue.front());
            self->queue.pop_front();
            lock.unlock();
            run_guarded(job);
            job = nullptr; // release what the job holds before waiting again
            lock.lock();
        }
    }
};

BlockingPool::BlockingPool() : shared_(std::make_shared<Shared>()) {}

BlockingPool::~BlockingPool() {
    shared_->close();
}

void BlockingPool::submit(std::function<void()> job) {
    std::unique_lock lock(shared_->mutex);
    shared_->queue.push_back(std::move(job));
    if (shared_->queue.size() <= shared_->idle) {
        lock.unlock();
        shared_->ready.notify_one();
        return;
    }
    if (shared_->threads >= kBlockingThreadsMax)
        return;
    ++shared_->threads;
    lock.unlock();
    try {
        std::thread thread([shared = shared_] { Shared::work(shared); });
        ::pthread_setname_np(thread.native_handle(), "kelvanor-block");
        thread.detach();
    } catch (const std::system_error&) {
        // The job stays queued for a running thread or the next submit.
        std::lock_guard relock(shared_->mutex);
        --shared_->threads;
    }
}

} // namespace kelvanor
