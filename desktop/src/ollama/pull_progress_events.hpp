#pragma once
// The events of one model pull on their way to the page. A tool that redraws
// its progress bar without pause can print thousands of lines a second; sent
// one by one they queue behind the main loop faster than the page takes them
// (memory grows, and the answer reaches the page long after the pull ended).
// So progress lines go out at most once per interval. Meanwhile they wait,
// and a redraw replaces the waiting line of its own step (the line the
// console would fold it into), so the console reads the same: every step's
// latest line, in order. The first progress line and every other event go
// out at once, each after the lines still waiting.
#include "ollama/install_records.hpp"
#include "platform/app_handle.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The step a progress line redraws ("pulling manifest", "pulling <layer>",
// ...), under which the page's console folds it; "" for a line it appends.
std::string progress_fold_key(std::string_view line);

class PullProgressEvents {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    // About ten rounds of progress lines a second.
    static constexpr std::chrono::milliseconds kInterval{100};
    // Lines waiting at most; past it the newest waiting line gives way, so a
    // flood of lines of no known step stays bounded too.
    static constexpr std::size_t kMaxWaiting = 8;

    PullProgressEvents(EventEmitter emit, std::string model, Now now = Clock::now,
                       std::chrono::milliseconds interval = kInterval);

    // A progress line of the tool: sent now when the interval has passed
    // since the last round, otherwise kept waiting.
    void progress(std::string line);
    // Sends the waiting lines once the interval has passed; the pull calls it
    // on each of its ticks, so a last line is not held while output pauses.
    void tick();
    // Any other event: sent at once, after the lines still waiting.
    void send(ProgressKind kind, std::string message, ProgressStage stage = ProgressStage::running);

  private:
    struct Waiting {
        std::string key;
        std::string line;
    };
    bool interval_passed(Clock::time_point now) const;
    void send_waiting(Clock::time_point now); // under the lock
    void deliver(ProgressKind kind, std::string message, ProgressStage stage);

    EventEmitter emit_;
    std::string model_;
    Now now_;
    std::chrono::milliseconds interval_;
    // Held while sending too: the two readers and the pull never interleave.
    std::mutex mutex_;
    std::vector<Waiting> waiting_;
    std::optional<Clock::time_point> last_round_;
};

} // namespace kelvanor
