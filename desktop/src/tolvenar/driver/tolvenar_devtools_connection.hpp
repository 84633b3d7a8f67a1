#pragma once
// The DevtoolsConnection: the browser's protocol over the two pipes it
// inherits, split into its messages, with numbered calls and the events that
// arrive between their answers.
#include "core/json_reader.hpp"
#include "platform/unique_fd.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// A protocol message may carry a screenshot or a whole DOM: more than this
// ends the run instead of growing a buffer without end.
inline constexpr std::size_t kDevtoolsMessageCap = 16 * 1024 * 1024;
// The events a page's session may have waiting before the page has produced
// more than any game needs (a page cannot flood the driver's memory).
inline constexpr std::size_t kDevtoolsQueuedEventCap = 65536;
inline constexpr std::size_t kDevtoolsQueuedBytesCap = 64 * 1024 * 1024;

// Splits the browser's stream into its NUL-terminated messages.
class DevtoolsFrameSplitter {
  public:
    explicit DevtoolsFrameSplitter(std::size_t cap) : cap_(cap) {}
    void push(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole message, if one arrived.
    std::optional<std::string> take();
    // True once a message, whole or still arriving, passed the cap.
    bool over_cap() const;

  private:
    std::size_t cap_;
    std::string buffer_;
};

// One call of a batch: the method and its parameters.
struct DevtoolsCall {
    std::string_view method;
    json params;
};

// One protocol connection over the two pipes: numbered calls and the events
// that arrive between their answers, kept in order for each page's session.
// Several threads may call at once (one page each): whichever waits reads
// the stream and hands the others what is theirs. Failures say who failed:
// a message past the cap and a flood of events are the page's output, a
// stream that ends, stalls or cannot be read is unproven. Once the stream is
// broken, every call fails as the call that broke it did.
class DevtoolsConnection {
  public:
    using Clock = std::chrono::steady_clock;
    DevtoolsConnection(UniqueFd to_browser, UniqueFd from_browser, std::size_t cap);

    // The call's result, or a failure code.
    Judged<json> call(std::string_view method, json params, std::string_view session,
                      Clock::time_point deadline);
    // Several calls sent at once, their results in the same order: the
    // browser runs a session's calls in the order they came and answers
    // each without waiting for us, so a call may rely on the ones before it.
    Judged<std::vector<json>> call_all(const std::vector<DevtoolsCall>& calls,
                                       std::string_view session, Clock::time_point deadline);
    // The session's next event (a message without id), or a failure code.
    Judged<json> next_event(std::string_view session, Clock::time_point deadline);
    // An event of the session that already arrived, without reading.
    std::optional<json> queued_event(std::string_view session);
    // The session's events are no longer kept (its page closed).
    void forget_session(std::string_view session);
    // Our end of the browser's input closes: a browser that still runs sees
    // the end of its protocol stream.
    void close_input();

  private:
    // Reads one message as the reader, or waits for the thread reading to
    // hand one out; `lock` holds mutex_.
    Judged<void> pump(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);
    Judged<json> read_message(Clock::time_point deadline);
    Judged<long long> send(std::string_view method, json params, std::string_view session,
                           Clock::time_point deadline);
    Judged<json> answer_of(long long id, std::string_view session, Clock::time_point deadline);

    // Only the thread reading touches the stream and the splitter.
    UniqueFd from_browser_;
    DevtoolsFrameSplitter splitter_;
    std::mutex write_mutex_;
    UniqueFd to_browser_;
    long long next_id_ = 0;
    std::mutex mutex_;
    std::condition_variable delivered_;
    bool reading_ = false;
    struct QueuedEvent {
        json message;
        std::size_t bytes = 0;
    };
    std::optional<json> take_event(std::string_view session);
    std::map<std::string, std::deque<QueuedEvent>, std::less<>> events_;
    // The bytes of the events waiting, and of the message read last.
    std::size_t queued_bytes_ = 0;
    std::size_t last_message_bytes_ = 0;
    std::map<long long, json> answers_;
    // Marks the stream broken by `failure` (the first one stays) and answers it.
    std::unexpected<JudgeFailure> break_with(std::unexpected<JudgeFailure> failure);
    std::unexpected<JudgeFailure> broken_failure();

    std::atomic<bool> broken_ = false;
    std::mutex broken_mutex_;
    std::optional<JudgeFailure> broken_by_;
    // Sessions whose page crashed: their calls are never answered.
    std::set<std::string, std::less<>> crashed_;
};

} // namespace kelvanor
