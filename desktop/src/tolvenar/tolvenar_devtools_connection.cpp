/*
 * Frames, numbers and routes the protocol traffic between the driver and the browser. A call is
 * written under one mutex, then its thread waits for the answer with that number; a thread wanting
 * an event waits the same way on its session's queue. Both waits check the shared maps under a
 * second mutex and, finding nothing, pump the stream for one message or sleep until the reading
 * thread has filed one. Once the stream breaks, a shared flag makes later sends and reads fail at
 * once.
 */
#include "tolvenar/tolvenar_devtools_connection.hpp"

#include "platform/message_pipe.hpp"
#include "tolvenar/tolvenar_devtools_value.hpp"

#include <system_error>
#include <utility>

namespace kelvanor {

namespace {

const auto& member = devtools_member;
const auto& text_member = devtools_text;

} // namespace

// A message over the cap stays in the buffer, so over_cap() still sees it after this returns
// nothing. With a cap of 4, "abcd" and its NUL come out whole, while "abcde" gives end = 5 and is
// held back.
std::optional<std::string> DevtoolsFrameSplitter::take() {
    const auto end = buffer_.find('\0');
    if (end == std::string::npos || end > cap_) {
        return std::nullopt;
    }
    std::string message = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return message;
}

bool DevtoolsFrameSplitter::over_cap() const {
    const auto end = buffer_.find('\0');
    return (end == std::string::npos ? buffer_.size() : end) > cap_;
}

DevtoolsConnection::DevtoolsConnection(UniqueFd to_browser, UniqueFd from_browser, std::size_t cap)
    : from_browser_(std::move(from_browser)), splitter_(cap), to_browser_(std::move(to_browser)) {}

// Runs without mutex_ held; reading_ keeps it to one thread at a time. A timeout leaves the
// connection usable: the bytes of a half-arrived message stay in the splitter and the next reader
// goes on from there.
Result<json> DevtoolsConnection::read_message(Clock::time_point deadline) {
    if (broken_) {
        return fail("browser_closed");
    }
    char buffer[65536];
    for (;;) {
        // One read can bring several messages, so the buffer is drained before the pipe is waited
        // on again.
        if (auto message = splitter_.take()) {
            auto value = parse_json_strict(*message);
            if (!value || !value->is_object()) {
                broken_ = true;
                return fail("devtools_message_unreadable");
            }
            return std::move(*value);
        }
        if (splitter_.over_cap()) {
            broken_ = true;
            return fail("devtools_message_too_large");
        }
        auto n = read_before(from_browser_, buffer, sizeof buffer, deadline);
        if (!n) {
            if (n.error() == std::errc::timed_out) {
                return fail("browser_timeout");
            }
            broken_ = true;
            return fail("browser_closed");
        }
        if (*n == 0) {
            broken_ = true;
            return fail("browser_closed");
        }
        splitter_.push(std::string_view(buffer, *n));
    }
}

// Success means only that something may have changed, not that the caller's message is there.
// Callers therefore loop and look again, which also makes a spurious wakeup harmless. The lock is
// held again on every return.
Result<void> DevtoolsConnection::pump(std::unique_lock<std::mutex>& lock,
                                      Clock::time_point deadline) {
    if (broken_) {
        return fail("browser_closed");
    }
    if (reading_) {
        if (delivered_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return fail("browser_timeout");
        }
        return {};
    }
    reading_ = true;
    // The read can block until the deadline; meanwhile other threads must be able to take what is
    // already filed.
    lock.unlock();
    auto arrived = read_message(deadline);
    lock.lock();
    // Giving up the reader's role and waking the others comes before a failed read returns.
    // Otherwise they would sleep on to their own deadlines with nobody reading.
    reading_ = false;
    delivered_.notify_all();
    json message = TRY(std::move(arrived));
    const json& id = member(message, "id");
    if (id.is_null()) {
        // Events of the browser itself are asked for by no page.
        const std::string session = text_member(message, "sessionId");
        if (!session.empty()) {
            events_[session].push_back(std::move(message));
        }
    } else if (id.is_number_integer()) {
        answers_.emplace(id.get<long long>(), std::move(message));
    }
    return {};
}

Result<long long> DevtoolsConnection::send(std::string_view method, json params,
                                           std::string_view session, Clock::time_point deadline) {
    // Held over numbering and writing, so numbers rise in wire order and two threads' messages
    // never interleave.
    std::lock_guard lock(write_mutex_);
    if (broken_ || !to_browser_) {
        return fail("browser_closed");
    }
    const long long id = ++next_id_;
    json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) {
        message["sessionId"] = std::string(session);
    }
    // Invalid UTF-8 is replaced instead of throwing. JSON escapes a NUL inside a string, so the
    // byte added next is the only one in the message.
    std::string wire = message.dump(-1, ' ', false, json::error_handler_t::replace);
    wire.push_back('\0');
    if (auto sent = write_before(to_browser_, wire, deadline); !sent) {
        if (sent.error() == std::errc::timed_out) {
            return fail("browser_timeout");
        }
        broken_ = true;
        return fail("browser_closed");
    }
    return id;
}

// Taking the answer removes it, so a number can be waited for only once. A result that is no
// object becomes an empty one.
Result<json> DevtoolsConnection::answer_of(long long id, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (auto found = answers_.find(id); found != answers_.end()) {
            const json reply = std::move(found->second);
            answers_.erase(found);
            if (!member(reply, "error").is_null()) {
                return fail("devtools_command_failed");
            }
            const json& result = member(reply, "result");
            return result.is_object() ? result : json::object();
        }
        TRY(pump(lock, deadline));
    }
}

Result<json> DevtoolsConnection::call(std::string_view method, json params,
                                      std::string_view session, Clock::time_point deadline) {
    const long long id = TRY(send(method, std::move(params), session, deadline));
    return answer_of(id, deadline);
}

Result<std::vector<json>> DevtoolsConnection::call_all(const std::vector<DevtoolsCall>& calls,
                                                       std::string_view session,
                                                       Clock::time_point deadline) {
    std::vector<long long> ids;
    ids.reserve(calls.size());
    for (const DevtoolsCall& c : calls) {
        ids.push_back(TRY(send(c.method, c.params, session, deadline)));
    }
    // Answers come in the order asked; one that failed still leaves the
    // others to be read, so the stream stays in step.
    std::vector<json> results;
    results.reserve(ids.size());
    std::optional<std::string> failure;
    for (const long long id : ids) {
        auto result = answer_of(id, deadline);
        if (!result) {
            if (broken_ || result.error() == "browser_timeout") {
                return fail(result.error());
            }
            // The first failure wins: if calls 2 and 3 of three fail, all three answers are
            // collected and call 2's code is returned, without any results.
            failure = failure.value_or(result.error());
            results.emplace_back();
            continue;
        }
        results.push_back(std::move(*result));
    }
    if (failure) {
        return fail(*failure);
    }
    return results;
}

std::optional<json> DevtoolsConnection::queued_event(std::string_view session) {
    std::lock_guard lock(mutex_);
    const auto queue = events_.find(session);
    if (queue == events_.end() || queue->second.empty()) {
        return std::nullopt;
    }
    json event = std::move(queue->second.front());
    queue->second.pop_front();
    return event;
}

// Events filed while another call was waiting are returned without reading. The queue is looked up
// anew each round, since pump() releases the lock and forget_session() may erase it meanwhile.
Result<json> DevtoolsConnection::next_event(std::string_view session, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (const auto queue = events_.find(session);
            queue != events_.end() && !queue->second.empty()) {
            json event = std::move(queue->second.front());
            queue->second.pop_front();
            return event;
        }
        TRY(pump(lock, deadline));
    }
}

void DevtoolsConnection::forget_session(std::string_view session) {
    std::lock_guard lock(mutex_);
    if (const auto queue = events_.find(session); queue != events_.end()) {
        events_.erase(queue);
    }
}

void DevtoolsConnection::close_input() {
    // Waits for a message being written to end; later sends then fail with "browser_closed", while
    // reading can go on.
    std::lock_guard lock(write_mutex_);
    to_browser_.reset();
}

} // namespace kelvanor
