#pragma once
// The runs that are running now, so that the window that closes can stop
// them all and wait for them. A run enters on the thread that serves it and
// leaves when its entry goes; meanwhile every process started on that
// thread belongs to the run, and a stop kills them all (each with every
// descendant it started, where it runs under a keeper) and refuses new
// ones, so the run ends quickly on its own ways out: its answer, its
// folder's removal, its slot's release.
#include "platform/process.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

namespace kelvanor {

class RunningRuns {
  public:
    class Entry {
      public:
        Entry(Entry&&) = delete;
        Entry& operator=(Entry&&) = delete;
        ~Entry();
        // Stops this run alone.
        void stop();
        // For a thread the run starts: a RunStopScope on it makes its
        // processes the run's too.
        const std::shared_ptr<RunStop>& run_stop() const { return stop_; }

      private:
        friend class RunningRuns;
        Entry(RunningRuns& runs, std::shared_ptr<RunStop> stop);
        RunningRuns& runs_;
        std::shared_ptr<RunStop> stop_;
        RunStopScope scope_;
    };

    // The calling thread serves a new run until the entry goes. Must be
    // left on that thread.
    [[nodiscard]] std::unique_ptr<Entry> enter();

    // Stops every running run, and every run that enters later, then waits
    // until all have left or `bound` has passed; true when none is left.
    bool stop_all(std::chrono::milliseconds bound);

    std::size_t running() const;

  private:
    void leave(const std::shared_ptr<RunStop>& stop);

    mutable std::mutex mutex_;
    std::condition_variable left_;
    std::list<std::shared_ptr<RunStop>> runs_;
    bool closing_ = false;
};

} // namespace kelvanor
