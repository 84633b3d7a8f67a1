/*
 * Keeps the stop of each entered run in a list guarded by one mutex. Entries add and remove their
 * own, while stop_all requests every stop and waits for the list to empty.
 */
#include "run_road/running_runs.hpp"

namespace kelvanor {

RunningRuns::Entry::Entry(RunningRuns& runs, std::shared_ptr<RunStop> stop)
    : runs_(runs), stop_(stop), scope_(std::move(stop)) {}

RunningRuns::Entry::~Entry() {
    runs_.leave(stop_);
}

void RunningRuns::Entry::stop() {
    stop_->request();
}

std::unique_ptr<RunningRuns::Entry> RunningRuns::enter() {
    auto stop = std::make_shared<RunStop>();
    {
        // The check and the insertion share one lock, so a run either is in the list when stop_all
        // walks it or sees closing_ set.
        std::lock_guard lock(mutex_);
        // A run that comes after the close starts no process.
        if (closing_) {
            stop->request();
        }
        runs_.push_back(stop);
    }
    return std::unique_ptr<Entry>(new Entry(*this, std::move(stop)));
}

void RunningRuns::leave(const std::shared_ptr<RunStop>& stop) {
    std::lock_guard lock(mutex_);
    runs_.remove(stop);
    left_.notify_all();
}

bool RunningRuns::stop_all(std::chrono::milliseconds bound) {
    // Taken before the lock, so time spent waiting for the mutex counts towards the bound.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock lock(mutex_);
    closing_ = true;
    for (const auto& stop : runs_) {
        stop->request();
    }
    // The wait releases the mutex, which leave needs to remove a run.
    return left_.wait_until(lock, deadline, [&] { return runs_.empty(); });
}

std::size_t RunningRuns::running() const {
    std::lock_guard lock(mutex_);
    return runs_.size();
}

} // namespace kelvanor
