#pragma once
// The events of one model pull on their way to the page. A tool that redraws
// its progress bar without pause can print thousands of lines a second; sent
// one by one they queue behind the main loop faster than the page takes them
// (memory grows, and the answer reaches the page long after the pull ended).
// So progress lines pass at most once per interval, the latest waiting line
// winning. The first progress line and every other event pass at once, each
// after the line still waiting, so the console reads in the same order.
#include "ollama/install_records.hpp"
#include "platform/app_handle.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kelvanor {

class PullProgressEvents {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    // About ten progress lines a second.
    static constexpr std::chrono::milliseconds kInterval{100};

    PullProgressEvents(EventEmitter emit, std::string model, Now now = Clock::now,
                       std::chrono::milliseconds interval = kInterval);

    // A progress line of the tool: sent now, or kept until the interval has
    // passed (a newer line replaces it meanwhile).
    void progress(std::string line);
    // Sends the waiting line once the interval has passed; the pull calls it
    // on each of its ticks, so a last line is not held while output pauses.
    void tick();
    // Any other event: sent at once, after the line still waiting.
    void send(ProgressKind kind, std::string message, ProgressStage stage = ProgressStage::running);

  private:
    void send_waiting_line(); // under the lock
    void deliver(ProgressKind kind, std::string message, ProgressStage stage);

    EventEmitter emit_;
    std::string model_;
    Now now_;
    std::chrono::milliseconds interval_;
    // Held while sending too: the two readers and the pull never interleave.
    std::mutex mutex_;
    std::optional<std::string> waiting_;
    std::optional<Clock::time_point> last_progress_;
};

} // namespace kelvanor
