#pragma once
// The DevtoolsConnection: the browser's protocol over the two pipes it
// inherits, split into its messages, with numbered calls and the events that
// arrive between their answers.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// A protocol message may carry a screenshot or a whole DOM: more than this
// ends the run instead of growing a buffer without end.
inline constexpr std::size_t kDevtoolsMessageCap = 16 * 1024 * 1024;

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
// the stream and hands the others what is theirs.
class DevtoolsConnection {
  public:
    using Clock = std::chrono::steady_clock;
    DevtoolsConnection(UniqueFd to_browser, UniqueFd from_browser, std::size_t cap);

    // The call's result, or a failure code.
    Result<json> call(std::string_view method, json params, std::string_view session,
                      Clock::time_point deadline);
    // Several calls sent at once, their results in the same order: the
    // browser runs a session's calls in the order they came and answers
    // each without waiting for us, so a call may rely on the ones before it.
    Result<std::vector<json>> call_all(const std::vector<DevtoolsCall>& calls,
                                       std::string_view session, Clock::time_point deadline);
    // The session's next event (a message without id), or a failure code.
    Result<json> next_event(std::string_view session, Clock::time_point deadline);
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
    Result<void> pump(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);
    Result<json> read_message(Clock::time_point deadline);
    Result<long long> send(std::string_view method, json params, std::string_view session,
                           Clock::time_point deadline);
    Result<json> answer_of(long long id, Clock::time_point deadline);

    // Only the thread reading touches the stream and the splitter.
    UniqueFd from_browser_;
    DevtoolsFrameSplitter splitter_;
    std::mutex write_mutex_;
    UniqueFd to_browser_;
    long long next_id_ = 0;
    std::mutex mutex_;
    std::condition_variable delivered_;
    bool reading_ = false;
    std::map<std::string, std::deque<json>, std::less<>> events_;
    std::map<long long, json> answers_;
    std::atomic<bool> broken_ = false;
};

} // namespace kelvanor
