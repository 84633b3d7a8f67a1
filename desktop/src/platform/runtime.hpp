#pragma once
// The runtime that commands run on: a worker pool (one thread per CPU) for
// tasks and a blocking pool that grows up to 512 threads for work that waits on
// a process, the network or a dialog. The program's composition makes the one
// runtime that lives as long as the program and hands it to whoever starts
// work; a test makes its own.
#include <functional>
#include <memory>

namespace kelvanor {

// Starts its threads with the first task, so a runtime never used costs none.
class TaskPool {
  public:
    TaskPool();
    // Tasks already queued still run; the threads end once none is left.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void submit(std::function<void()> task);

    struct Shared;

  private:
    void start_workers();

    std::shared_ptr<Shared> shared_; // held by every thread, so it outlives the pool
};

// Grows a thread per job while jobs wait and no thread is idle, up to 512;
// past that, jobs queue until a thread is free. Idle threads end after a while.
class BlockingPool {
  public:
    BlockingPool();
    // Jobs already queued still run; the threads end once none is left.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    void submit(std::function<void()> job);

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_; // held by every thread, so it outlives the pool
};

struct Runtime {
    TaskPool tasks;
    BlockingPool blocking;
};

} // namespace kelvanor
