#include "tolvenar/driver/tolvenar_devtools_connection.hpp"

#include "core/json_surrogates.hpp"
#include "platform/message_pipe.hpp"
#include "tolvenar/driver/tolvenar_devtools_value.hpp"

#include <system_error>
#include <utility>

namespace kelvanor {

namespace {

const auto& member = devtools_member;
const auto& text_member = devtools_text;

// The browser writes a page's lone surrogates as lone escapes: read as the
// page shows them, they are the page's text like any other.
Judged<json> read_protocol_message(const std::string& message) {
    const std::optional<std::string> mended = mend_lone_surrogate_escapes(message);
    auto value = parse_json_strict(mended ? *mended : message);
    if (!value || !value->is_object()) {
        return judge_failure(JudgeCode::devtools_message_unreadable);
    }
    return std::move(*value);
}

// Events no check reads: what the page prints is not kept, so a page that
// prints without end costs the driver nothing but reading. The browser
// writes an event's method first.
constexpr std::string_view kIgnoredEvent = "Runtime.consoleAPICalled";
constexpr std::string_view kIgnoredEventPrefix = R"({"method":"Runtime.consoleAPICalled")";

// A message goes on one line, its text as UTF-8 rather than escaped.
constexpr int kCompact = -1;
constexpr bool kEscapeNonAscii = false;

bool ignored_event(std::string_view method) {
    return method == kIgnoredEvent;
}

} // namespace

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

std::unexpected<JudgeFailure>
DevtoolsConnection::break_with(std::unexpected<JudgeFailure> failure) {
    std::lock_guard lock(broken_mutex_);
    if (!broken_by_) {
        broken_by_ = failure.error();
    }
    broken_ = true;
    return std::unexpected(*broken_by_);
}

std::unexpected<JudgeFailure> DevtoolsConnection::broken_failure() {
    std::lock_guard lock(broken_mutex_);
    return std::unexpected(
        broken_by_.value_or(JudgeFailure{JudgeCode::browser_closed, Culprit::unproven, {}}));
}

Judged<json> DevtoolsConnection::read_message(Clock::time_point deadline) {
    if (broken_) {
        return broken_failure();
    }
    char buffer[65536];
    for (;;) {
        if (auto message = splitter_.take()) {
            // What the page prints is never read: a page that prints a lot
            // costs the driver no parsing.
            if (message->starts_with(kIgnoredEventPrefix)) {
                continue;
            }
            last_message_bytes_ = message->size();
            // Written out rather than with TRY: an unreadable message also
            // breaks the stream for every page that shares it.
            auto value = read_protocol_message(*message);
            if (!value) {
                return break_with(std::unexpected(value.error()));
            }
            return std::move(*value);
        }
        // Nothing the driver asks for comes near the cap: a message that
        // passes it holds what the page printed or built.
        if (splitter_.over_cap()) {
            return break_with(judge_failure(JudgeCode::page_output_too_large));
        }
        auto n = read_before(from_browser_, buffer, sizeof buffer, deadline);
        if (!n && n.error() == std::errc::timed_out) {
            return judge_failure(JudgeCode::browser_timeout);
        }
        if (!n || *n == 0) {
            return break_with(judge_failure(JudgeCode::browser_closed));
        }
        splitter_.push(std::string_view(buffer, *n));
    }
}

Judged<void> DevtoolsConnection::pump(std::unique_lock<std::mutex>& lock,
                                      Clock::time_point deadline) {
    if (broken_) {
        return broken_failure();
    }
    if (reading_) {
        if (delivered_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return judge_failure(JudgeCode::browser_timeout);
        }
        return {};
    }
    reading_ = true;
    lock.unlock();
    auto arrived = read_message(deadline);
    lock.lock();
    reading_ = false;
    delivered_.notify_all();
    json message = TRY(std::move(arrived));
    const json& id = member(message, "id");
    if (id.is_null()) {
        // Events of the browser itself are asked for by no page.
        const std::string session = text_member(message, "sessionId");
        const std::string method = text_member(message, "method");
        if (session.empty() || ignored_event(method)) {
            return {};
        }
        if (method == "Inspector.targetCrashed") {
            crashed_.insert(session);
        }
        auto& queue = events_[session];
        if (queue.size() >= kDevtoolsQueuedEventCap ||
            queued_bytes_ + last_message_bytes_ > kDevtoolsQueuedBytesCap) {
            return break_with(judge_failure(JudgeCode::page_output_too_large));
        }
        queued_bytes_ += last_message_bytes_;
        queue.push_back({std::move(message), last_message_bytes_});
    } else if (id.is_number_integer()) {
        answers_.emplace(id.get<long long>(), std::move(message));
    }
    return {};
}

Judged<long long> DevtoolsConnection::send(std::string_view method, json params,
                                           std::string_view session, Clock::time_point deadline) {
    std::lock_guard lock(write_mutex_);
    if (broken_ || !to_browser_) {
        return broken_failure();
    }
    const long long id = ++next_id_;
    json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) {
        message["sessionId"] = std::string(session);
    }
    std::string wire = message.dump(kCompact, ' ', kEscapeNonAscii, json::error_handler_t::replace);
    wire.push_back('\0');
    if (auto sent = write_before(to_browser_, wire, deadline); !sent) {
        if (sent.error() == std::errc::timed_out) {
            return judge_failure(JudgeCode::browser_timeout);
        }
        return break_with(judge_failure(JudgeCode::browser_closed));
    }
    return id;
}

Judged<json> DevtoolsConnection::answer_of(long long id, std::string_view session,
                                           Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (auto found = answers_.find(id); found != answers_.end()) {
            const json reply = std::move(found->second);
            answers_.erase(found);
            if (!member(reply, "error").is_null()) {
                return judge_failure(JudgeCode::devtools_command_failed);
            }
            const json& result = member(reply, "result");
            return result.is_object() ? result : json::object();
        }
        // A crashed page answers nothing more; its calls end now rather
        // than at the run's deadline.
        if (!session.empty() && crashed_.contains(session)) {
            return judge_failure(JudgeCode::page_crashed);
        }
        TRY(pump(lock, deadline));
    }
}

Judged<json> DevtoolsConnection::call(std::string_view method, json params,
                                      std::string_view session, Clock::time_point deadline) {
    const long long id = TRY(send(method, std::move(params), session, deadline));
    return answer_of(id, session, deadline);
}

Judged<std::vector<json>> DevtoolsConnection::call_all(const std::vector<DevtoolsCall>& calls,
                                                       std::string_view session,
                                                       Clock::time_point deadline) {
    std::vector<long long> ids;
    ids.reserve(calls.size());
    for (const DevtoolsCall& c : calls) {
        ids.push_back(TRY(send(c.method, c.params, session, deadline)));
    }
    // Answers come in the order asked; one that failed still leaves the
    // others to be read, so the stream stays in step: a refused command is
    // kept aside by hand rather than passed up with TRY.
    std::vector<json> results;
    results.reserve(ids.size());
    std::optional<JudgeFailure> failure;
    for (const long long id : ids) {
        auto result = answer_of(id, session, deadline);
        if (!result && (broken_ || result.error().code != JudgeCode::devtools_command_failed)) {
            return std::unexpected(std::move(result).error());
        }
        if (!result) {
            failure = failure.value_or(result.error());
        }
        results.push_back(result.value_or(json()));
    }
    if (failure) {
        return std::unexpected(std::move(*failure));
    }
    return results;
}

std::optional<json> DevtoolsConnection::take_event(std::string_view session) {
    const auto queue = events_.find(session);
    if (queue == events_.end() || queue->second.empty()) {
        return std::nullopt;
    }
    QueuedEvent event = std::move(queue->second.front());
    queue->second.pop_front();
    queued_bytes_ -= event.bytes;
    return std::move(event.message);
}

std::optional<json> DevtoolsConnection::queued_event(std::string_view session) {
    std::lock_guard lock(mutex_);
    return take_event(session);
}

Judged<json> DevtoolsConnection::next_event(std::string_view session, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (auto event = take_event(session)) {
            return std::move(*event);
        }
        if (crashed_.contains(session)) {
            return judge_failure(JudgeCode::page_crashed);
        }
        TRY(pump(lock, deadline));
    }
}

void DevtoolsConnection::forget_session(std::string_view session) {
    std::lock_guard lock(mutex_);
    if (const auto queue = events_.find(session); queue != events_.end()) {
        for (const QueuedEvent& event : queue->second) {
            queued_bytes_ -= event.bytes;
        }
        events_.erase(queue);
    }
}

void DevtoolsConnection::close_input() {
    std::lock_guard lock(write_mutex_);
    to_browser_.reset();
}

} // namespace kelvanor
