/*
 * Runs a browser as a child process, drives its pages with DevTools protocol messages over two
 * pipes, and copies values out of those pages. Commands are numbered and written by the
 * connection; whichever thread needs a message reads the pipe and files what arrives, answers by
 * number and events by session, for other threads to pick up. A page sends its commands in
 * batches, then applies its queued events to its own state, which is how it notices a navigation
 * or a script error. Faults that leave the stream unusable set a flag on the browser, and
 * finishing then kills the process instead of asking it to close. Pages borrow the browser's
 * connection and must not outlive it.
 */
#include "tolvenar/tolvenar_devtools.hpp"

#include "core/base64.hpp"
#include "core/random_id.hpp"
#include "platform/message_pipe.hpp"
#include "tolvenar/tolvenar_devtools_identity.hpp"
#include "tolvenar/tolvenar_devtools_value.hpp"
#include "tolvenar/tolvenar_value_copier.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>
#include <variant>

namespace kelvanor {

namespace {

// Applies to each of the two output streams separately; the first bytes are kept and later ones
// dropped.
constexpr std::size_t kStreamKeep = 1024 * 1024;
// The browser's own close takes a moment; a browser that does not close in
// this time is killed with its group.
constexpr std::chrono::seconds kCloseGrace{5};
// A player's window is taller than the page it shows by the browser's tab
// strip and address bar, and sits on a screen larger than every viewport's
// window (the browser makes no window narrower than 500 pixels).
constexpr int kWindowFrameHeight = 85;
// These are minimums: a viewport larger than the screen raises the reported screen size with it.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// The origin whose quota is set: a file page's is "file://".
std::string origin_of(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    const auto path = url.find('/', scheme + 3);
    return std::string(url.substr(0, path));
}

const auto& member = devtools_member;
const auto& text_member = devtools_text;

} // namespace

// Takes the first complete message without its null terminator. A message over the cap stays in
// the buffer, so that over_cap can report it: with a cap of 4, "abcd" is handed out and "abcde" is
// not.
std::optional<std::string> DevtoolsFrameSplitter::take() {
    const auto end = buffer_.find('\0');
    if (end == std::string::npos || end > cap_) {
        return std::nullopt;
    }
    std::string message = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return message;
}

// Judges the first message only. Before its terminator has come, the whole buffer counts, so an
// endless message is refused as soon as it passes the cap rather than being collected to its end.
bool DevtoolsFrameSplitter::over_cap() const {
    const auto end = buffer_.find('\0');
    return (end == std::string::npos ? buffer_.size() : end) > cap_;
}

DevtoolsConnection::DevtoolsConnection(UniqueFd to_browser, UniqueFd from_browser, std::size_t cap)
    : from_browser_(std::move(from_browser)), splitter_(cap), to_browser_(std::move(to_browser)) {}

// Called by pump with reading_ set and the mutex released, so one thread at a time uses the
// splitter and the read end. A timeout leaves the connection usable: bytes of a half-read message
// stay in the splitter for the next call. The other failures set broken_, which is never cleared.
Result<json> DevtoolsConnection::read_message(Clock::time_point deadline) {
    if (broken_) {
        return fail("browser_closed");
    }
    char buffer[65536];
    for (;;) {
        // One read can bring several messages, so those already buffered are handed out before the
        // pipe is waited on again.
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
        // Zero bytes is the end of the stream: the browser's write end is closed, and a message
        // cut off there is lost.
        if (*n == 0) {
            broken_ = true;
            return fail("browser_closed");
        }
        splitter_.push(std::string_view(buffer, *n));
    }
}

// Makes one step of progress for a caller that holds the lock: either it reads one message and
// files it, or it waits while another thread does. Success does not mean the caller's own message
// came, so answer_of and next_event look again after each call.
Result<void> DevtoolsConnection::pump(std::unique_lock<std::mutex>& lock,
                                      Clock::time_point deadline) {
    if (broken_) {
        return fail("browser_closed");
    }
    if (reading_) {
        // A waiter keeps its own deadline, which may be earlier than that of the thread now
        // reading. An early or spurious wake-up does no harm, since the caller checks again.
        if (delivered_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return fail("browser_timeout");
        }
        return {};
    }
    // The flag is set before the lock is released, so no second thread starts reading. The lock is
    // free during the read, which lets other threads collect answers and events already filed.
    reading_ = true;
    lock.unlock();
    auto message = read_message(deadline);
    lock.lock();
    reading_ = false;
    // Waiters are woken on failure too, so that one of them can take over the reading or find the
    // connection broken. The lock is still held here, so they run only once the message below has
    // been filed.
    delivered_.notify_all();
    if (!message) {
        return fail(message.error());
    }
    // This refers into the message itself. The session text and the number are copied out below
    // before the message is moved away.
    const json& id = member(*message, "id");
    if (id.is_null()) {
        // Events of the browser itself are asked for by no page.
        const std::string session = text_member(*message, "sessionId");
        if (!session.empty()) {
            events_[session].push_back(std::move(*message));
        }
    } else if (id.is_number_integer()) {
        answers_.emplace(id.get<long long>(), std::move(*message));
    }
    return {};
}

// Writes one command and returns its number without waiting for the answer. It takes the write
// lock rather than the one guarding the queues, so a page can send while another thread reads.
// Numbers are given under that lock, so they are unique and rise in the order written.
Result<long long> DevtoolsConnection::send(std::string_view method, json params,
                                           std::string_view session, Clock::time_point deadline) {
    std::lock_guard lock(write_mutex_);
    if (broken_ || !to_browser_) {
        return fail("browser_closed");
    }
    const long long id = ++next_id_;
    json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) {
        message["sessionId"] = std::string(session);
    }
    // Invalid UTF-8 is replaced instead of making dump throw. JSON escapes a null character inside
    // a string, so the byte added below is the only null on the wire and marks the message's end.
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

// Waits for the answer to one number and removes it, so a number can be asked for once. An answer
// holding an error becomes a failure, and one without an object as result becomes an empty object.
Result<json> DevtoolsConnection::answer_of(long long id, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (auto found = answers_.find(id); found != answers_.end()) {
            // Moved out before the erase, because the erase destroys the stored message. The
            // result below refers into this local copy.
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

// Sends the whole batch before reading an answer, so several commands cost about one round trip.
// On success, entry i of the results belongs to entry i of the calls.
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
            // After a timeout or a broken stream the remaining answers are not waited for. A
            // refused command, by contrast, lets the loop go on.
            if (broken_ || result.error() == "browser_timeout") {
                return fail(result.error());
            }
            // The first failure is the one reported, whatever follows it. The empty entry holds
            // the place of the failed call.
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

// Hands out the oldest event already filed for the session. It neither reads the pipe nor waits
// for a message, so an empty result says nothing about events still on their way.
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

// Like queued_event, but keeps pumping until an event for this session arrives or the deadline
// passes. Messages for other sessions met on the way are filed for their own readers.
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

// Events are queued whether or not someone reads them, so a closed page's queue has to be dropped
// explicitly. An unknown session is ignored.
void DevtoolsConnection::forget_session(std::string_view session) {
    std::lock_guard lock(mutex_);
    if (const auto queue = events_.find(session); queue != events_.end()) {
        events_.erase(queue);
    }
}

// Closing under the write lock keeps the descriptor from being closed in the middle of a send.
// Later sends find no descriptor and fail with "browser_closed".
void DevtoolsConnection::close_input() {
    std::lock_guard lock(write_mutex_);
    to_browser_.reset();
}

// Shared by the output callback and finish; the mutex guards both byte strings.
struct BrowserStreams {
    std::mutex mutex;
    BrowserRunOutput output;
};

// start fills these members by position, so their order matters there. They are destroyed in
// reverse, which closes the pipe ends before the child is let go.
struct DevtoolsBrowser::State {
    ChildProcess child;
    DevtoolsConnection connection;
    Clock::time_point deadline;
    std::shared_ptr<BrowserStreams> streams;
    // A protocol fault leaves the stream unreadable: the browser is killed
    // rather than asked to close. Set by whichever page's thread met it.
    std::atomic<bool> faulted = false;
};

namespace {

void keep_chunk(std::string& out, std::string_view chunk) {
    // The test also keeps the subtraction from wrapping below zero. With 1,048,570 bytes held, a
    // chunk of 10 adds 6 and later chunks add nothing.
    if (out.size() < kStreamKeep) {
        out.append(chunk.substr(0, kStreamKeep - out.size()));
    }
}

// The execution contexts of the visited page, and which of them is the top
// frame's main world.
class PageContexts {
  public:
    explicit PageContexts(std::string top_frame) : top_frame_(std::move(top_frame)) {}

    // Contexts of inner frames and isolated worlds are recorded as false: the first have another
    // frame id, the second are not the frame's default context.
    void created(const json& context) {
        const json& id = member(context, "id");
        const json& aux = member(context, "auxData");
        if (id.is_number_integer()) {
            top_[id.get<long long>()] =
                text_member(aux, "frameId") == top_frame_ && member(aux, "isDefault") == json(true);
        }
    }
    void destroyed(const json& id) {
        if (id.is_number_integer()) {
            top_.erase(id.get<long long>());
        }
    }
    void cleared() { top_.clear(); }
    // An id that is unknown, destroyed or not an integer counts as not being the top frame's main
    // world.
    bool is_top(const json& id) const {
        if (!id.is_number_integer()) {
            return false;
        }
        const auto it = top_.find(id.get<long long>());
        return it != top_.end() && it->second;
    }

  private:
    std::string top_frame_;
    std::map<long long, bool> top_;
};

// Prefers the exception's own description, then the protocol's short text, then a fixed word, so
// that a recorded error is never an empty string.
std::string exception_text(const json& details) {
    std::string text = text_member(member(details, "exception"), "description");
    if (text.empty()) {
        text = text_member(details, "text");
    }
    return text.empty() ? "page_error" : text;
}

} // namespace

DevtoolsBrowser::DevtoolsBrowser(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defaulted here rather than in the header because unique_ptr
// needs the complete State to delete it.
DevtoolsBrowser::DevtoolsBrowser(DevtoolsBrowser&&) noexcept = default;
DevtoolsBrowser& DevtoolsBrowser::operator=(DevtoolsBrowser&&) noexcept = default;
DevtoolsBrowser::~DevtoolsBrowser() = default;

// Launches the browser with one pipe in each direction. The child reads commands on descriptor 3
// and writes its messages on descriptor 4. The deadline is stored and bounds the later work of the
// browser and its pages, not just the launch.
Result<DevtoolsBrowser> DevtoolsBrowser::start(ProcessCommand command, std::string_view label,
                                               Clock::time_point deadline,
                                               std::size_t message_cap) {
    auto to_browser = make_pipe_ends(KeptEnd::write);
    auto from_browser = make_pipe_ends(KeptEnd::read);
    if (!to_browser || !from_browser) {
        // When both pipes fail, the error of the first is the one reported.
        const auto ec = !to_browser ? to_browser.error() : from_browser.error();
        return fail("Impossible de lancer " + std::string(label) + ": " + ec.message());
    }
    command.inherited.push_back({to_browser->read.get(), 3});
    command.inherited.push_back({from_browser->write.get(), 4});

    // The readers of the child outlive no browser object, but they start
    // before it exists: the streams are shared with them.
    auto streams = std::make_shared<BrowserStreams>();
    auto child = TRY(ChildProcess::start(
        std::move(command), label, [streams](ChildProcess::Stream stream, std::string_view chunk) {
            // finish reads the same strings from another place, so each chunk is added under the
            // lock.
            std::lock_guard lock(streams->mutex);
            keep_chunk(stream == ChildProcess::Stream::out ? streams->output.stdout_bytes
                                                           : streams->output.stderr_bytes,
                       chunk);
        }));
    // The child holds its own copies now; ours would keep the streams from
    // ever ending.
    to_browser->read.reset();
    from_browser->write.reset();
    return DevtoolsBrowser(std::unique_ptr<State>(
        new State{std::move(child),
                  DevtoolsConnection(std::move(to_browser->write), std::move(from_browser->read),
                                     message_cap),
                  deadline, std::move(streams), false}));
}

namespace {

constexpr std::string_view kObjectGroup = "tolvenar-evaluator";
constexpr std::size_t kPageErrorsKept = 16;
// A value larger than this many objects is no snapshot of a 9 by 9 board.
constexpr std::size_t kValueObjectCap = 4096;
// These codes mean that the stream is out of step or silent, so a polite close could not be relied
// on. "browser_closed" is left out, as the browser has already gone, and so is
// "devtools_command_failed", which concerns one command and leaves the stream in order.
bool stream_fault(std::string_view code) {
    return code == "devtools_message_too_large" || code == "devtools_message_unreadable" ||
           code == "browser_timeout";
}

} // namespace

struct DevtoolsPage::State {
    // Both pointers lead into the browser's heap-held State. Moving the DevtoolsBrowser object
    // keeps them valid; destroying it, or assigning another browser over it, does not.
    DevtoolsConnection* connection;
    std::atomic<bool>* browser_faulted;
    Clock::time_point deadline;
    std::string target;
    // The page's own browser context: storage no other page shares.
    std::string browser_context;
    std::string session;
    std::string frame;
    std::string loader;
    PageContexts contexts;
    // Null until the top frame's main world is announced; open_page waits for it. Expressions
    // meant to see the page's own globals are evaluated in this context.
    json main_context;
    // The isolated world made by open_page after the load; 0 until then.
    long long evaluator_context = 0;
    std::vector<std::string> page_errors;
    bool loaded = false;
    bool navigated = false;
    // Set when the clock's last advance ran its whole span.
    bool clock_expired = false;
    // The global the page's copier was defined as before the page's
    // scripts ran, its remote object once asked for, and the token under
    // which it keeps this driver's levels (never shown to the page).
    std::string copier_name;
    std::string copier;
    std::string copier_token;

    // Applies one event to the page's state, and events of another session are ignored. The flags
    // set here are what the waiting loops of open_page and advance_clock test.
    void absorb(const json& event) {
        if (text_member(event, "sessionId") != session) {
            return;
        }
        const std::string method = text_member(event, "method");
        const json& params = member(event, "params");
        if (method == "Runtime.executionContextCreated") {
            const json& context = member(params, "context");
            contexts.created(context);
            // Asked after the context was recorded, since is_top knows only recorded ids. If the
            // top frame gets a new main world, the newest one is used.
            if (contexts.is_top(member(context, "id"))) {
                main_context = member(context, "id");
            }
        } else if (method == "Runtime.executionContextDestroyed") {
            contexts.destroyed(member(params, "executionContextId"));
        } else if (method == "Runtime.executionContextsCleared") {
            contexts.cleared();
        } else if (method == "Runtime.exceptionThrown") {
            const json& details = member(params, "exceptionDetails");
            // A few are kept: one is enough to fail, and a page that throws
            // in a loop must not grow the list without end.
            if (contexts.is_top(member(details, "executionContextId")) &&
                page_errors.size() < kPageErrorsKept) {
                page_errors.push_back(exception_text(details));
            }
        } else if (method == "Page.frameNavigated") {
            // A page that navigates its top frame itself replaces the
            // document the checks are about.
            const json& f = member(params, "frame");
            // The event for the driver's own navigation carries the loader id that Page.navigate
            // returned, so it is not counted. A later document in the same frame has another
            // loader id and sets the flag, which is never cleared.
            if (member(f, "parentId").is_null() && text_member(f, "id") == frame &&
                text_member(f, "loaderId") != loader) {
                navigated = true;
            }
        } else if (method == "Page.loadEventFired") {
            loaded = true;
        } else if (method == "Emulation.virtualTimeBudgetExpired") {
            clock_expired = true;
        }
    }
    // Applies what is already filed, in order of arrival, without waiting for more.
    void absorb_queued() {
        while (auto event = connection->queued_event(session)) {
            absorb(*event);
        }
    }
};

DevtoolsPage::DevtoolsPage(std::unique_ptr<State> state) : state_(std::move(state)) {}
DevtoolsPage::DevtoolsPage(DevtoolsPage&&) noexcept = default;
DevtoolsPage& DevtoolsPage::operator=(DevtoolsPage&&) noexcept = default;
DevtoolsPage::~DevtoolsPage() = default;

// A batch of one. On success call_all returns one entry per call, so the first entry exists.
Result<json> DevtoolsPage::page_call(std::string_view method, json params) {
    std::vector<json> answers = TRY(page_calls({{method, std::move(params)}}));
    return std::move(answers[0]);
}

// Looks the copier up by its name in the main world on first use and keeps its object id, so later
// copies need no further lookup. An answer that is not a function with an object id is a failure
// and is not kept.
Result<std::string> DevtoolsPage::copier() {
    State& s = *state_;
    if (s.copier.empty()) {
        const json found = TRY(page_call("Runtime.evaluate", {{"expression", s.copier_name},
                                                              {"contextId", s.main_context},
                                                              {"objectGroup", kObjectGroup},
                                                              {"silent", true}}));
        const json& remote = member(found, "result");
        if (!member(found, "exceptionDetails").is_null() ||
            text_member(remote, "type") != "function" || text_member(remote, "objectId").empty()) {
            return fail("evaluator_script_failed");
        }
        s.copier = text_member(remote, "objectId");
    }
    return s.copier;
}

// The page's commands after setup pass through here, except the one that closes it. Events are
// absorbed after the answers are read, so a navigation the browser reported before answering is
// already seen.
Result<std::vector<json>> DevtoolsPage::page_calls(const std::vector<DevtoolsCall>& calls) {
    State& s = *state_;
    auto answers = s.connection->call_all(calls, s.session, s.deadline);
    s.absorb_queued();
    if (!answers && stream_fault(answers.error())) {
        *s.browser_faulted = true;
    }
    // Commands may succeed against a document that has replaced the checked one, so their answers
    // are withheld. A failed batch keeps its own error instead.
    if (answers && s.navigated) {
        return fail("page_navigated");
    }
    return answers;
}

// Turns the array of object members handed over by the copier into a list of their descriptions,
// in order. An undefined result means that the level had none.
Result<std::vector<json>> DevtoolsPage::level_members(const json& handed) {
    std::vector<json> kids;
    if (text_member(handed, "type") == "undefined") {
        return kids;
    }
    // The preview lists each member's type and subtype, enough to tell a
    // plain object from a proxy; a level with more members than a preview
    // holds is listed in full.
    const json& preview = member(handed, "preview");
    if (preview.is_object() && member(preview, "overflow") == json(false)) {
        for (const json& entry : member(preview, "properties")) {
            // Names must run "0", "1", "2" without a gap, because copy_remote matches entries to
            // copied members by position alone.
            if (text_member(entry, "name") != std::to_string(kids.size())) {
                return fail("devtools_message_unreadable");
            }
            kids.push_back(entry);
        }
        return kids;
    }
    const json listed =
        TRY(page_call("Runtime.getProperties",
                      {{"objectId", text_member(handed, "objectId")}, {"ownProperties", true}}));
    for (const json& property : member(listed, "result")) {
        const std::string name = text_member(property, "name");
        // An array lists its length among its own properties, and that is not an element.
        if (name == "length") {
            continue;
        }
        if (name != std::to_string(kids.size())) {
            return fail("devtools_message_unreadable");
        }
        kids.push_back(member(property, "value"));
    }
    return kids;
}

// Copies a page value into the driver, level by level from the root. A scalar is answered straight
// from its description, without calling the copier. The result keeps member order, as ordered_json
// stores members in the order they are added.
Result<ordered_json> DevtoolsPage::copy_remote(const json& remote) {
    State& s = *state_;
    const RemoteSlot root = TRY(remote_slot(remote));
    if (const auto* scalar = std::get_if<ordered_json>(&root)) {
        return *scalar;
    }
    const std::string copier_id = TRY(copier());

    // Level by level: the page's copier reads the level's objects, then the
    // driver classifies their object members over the protocol (a proxy is
    // named here, before anything reads it) and hands the plain ones to the
    // next level. Each level is one round trip: its text and its object
    // members are asked for together.
    const auto call_copier = [&](json arguments, bool preview) {
        json call = {{"objectId", copier_id},
                     {"functionDeclaration", std::string(kCallValueCopier)},
                     {"arguments", std::move(arguments)},
                     {"objectGroup", kObjectGroup},
                     {"silent", true}};
        // Only the call for the object members needs a preview, which level_members reads to avoid
        // another round trip.
        if (preview) {
            call["generatePreview"] = true;
        }
        return call;
    };
    std::vector<CopiedObject> nodes;
    bool foreign_prototype = false;
    // Tells the copier what to read next: null for the root, then the positions of the members it
    // handed over, such as [0,1,2] for three object members.
    json step = nullptr;
    std::size_t level_size = 1;
    while (level_size > 0) {
        // Checked before the level is read, so the total never passes the cap: with 4000 objects
        // held, a level of 96 is read and one of 97 is refused. This also bounds the number of
        // rounds.
        if (nodes.size() + level_size > kValueObjectCap) {
            return fail(std::string(kValueTooLarge));
        }
        json read = json::array({{{"value", s.copier_token}}, {{"value", step}}});
        if (step.is_null()) {
            read.push_back({{"objectId", std::get<RemoteRef>(root).id}});
        }
        // The order of the two calls matters: the second asks for the object members of the level
        // that the first has just read.
        const std::vector<json> answers = TRY(page_calls(
            {{"Runtime.callFunctionOn", call_copier(std::move(read), false)},
             {"Runtime.callFunctionOn",
              call_copier(json::array({{{"value", s.copier_token}}, {{"value", "members"}}}),
                          true)}}));
        const json& text = member(answers[0], "result");
        if (!member(answers[0], "exceptionDetails").is_null() ||
            !member(answers[1], "exceptionDetails").is_null() ||
            text_member(text, "type") != "string") {
            return fail("evaluator_script_failed");
        }
        const CopiedLevel level = TRY(read_copied_level(text_member(text, "value")));
        const std::vector<json> kids = TRY(level_members(member(answers[1], "result")));
        // The members before the copier's stop are judged first, in order.
        step = json::array();
        for (const CopiedObject& object : level.objects) {
            // Only remembered here and reported after the walk, so a proxy, an oversized value or
            // a copier failure found at a deeper level is named first.
            foreign_prototype = foreign_prototype || !object.own_prototype;
            for (const CopiedMember& m : object.members) {
                if (m.scalar) {
                    continue;
                }
                if (step.size() >= kids.size()) {
                    return fail("devtools_message_unreadable");
                }
                // Called for the failure it can return; whether the member is an array is not
                // needed here, since the next level's text tells.
                TRY(described_object_is_array(kids[step.size()]));
                step.push_back(step.size());
            }
            nodes.push_back(object);
        }
        if (!level.failure.empty()) {
            return fail(level.failure);
        }
        // Every member handed over must be accounted for, and every object asked for must have
        // been read. The test follows the failure check because a copier that stopped early may
        // return fewer objects.
        if (step.size() != kids.size() || level.objects.size() != level_size) {
            return fail("devtools_message_unreadable");
        }
        level_size = step.size();
    }
    if (s.navigated) {
        return fail("page_navigated");
    }
    if (foreign_prototype) {
        return fail(std::string(kValuePrototype));
    }

    // Built from the last object back: a node's children come after it.
    std::vector<std::size_t> first_child(nodes.size());
    for (std::size_t i = 0, next = 1; i < nodes.size(); ++i) {
        first_child[i] = next;
        for (const CopiedMember& m : nodes[i].members) {
            next += m.scalar ? 0 : 1;
        }
    }
    std::vector<ordered_json> built(nodes.size());
    // The decrement happens in the test, so the body starts at the last index and ends at 0
    // without the unsigned counter wrapping. Children have higher indexes than their parent and
    // are therefore ready to be moved in.
    for (std::size_t i = nodes.size(); i-- > 0;) {
        CopiedObject& node = nodes[i];
        ordered_json value = node.array ? ordered_json::array() : ordered_json::object();
        std::size_t child = first_child[i];
        for (CopiedMember& m : node.members) {
            // Object members take the next child in turn, and scalars take none, which matches the
            // count made above. Each built value is moved out once, as each node fills one member.
            ordered_json item = m.scalar ? std::move(*m.scalar) : std::move(built[child++]);
            if (node.array) {
                value.push_back(std::move(item));
            } else {
                value[m.name] = std::move(item);
            }
        }
        built[i] = std::move(value);
    }
    return std::move(built[0]);
}

// A script that throws is an outcome, not a failure: the call succeeds with threw set and no
// value. A failure means that the driver could not evaluate or copy. The handle keeps the live
// object reachable for define_member and copy_again.
Result<PageCall> DevtoolsPage::call_main(std::string_view expression) {
    const json answer = TRY(page_call("Runtime.evaluate", {{"expression", std::string(expression)},
                                                           {"contextId", state_->main_context},
                                                           {"objectGroup", kObjectGroup},
                                                           {"silent", true}}));
    PageCall call;
    if (!member(answer, "exceptionDetails").is_null()) {
        call.threw = true;
        return call;
    }
    const json& remote = member(answer, "result");
    call.returned.handle = text_member(remote, "objectId");
    call.returned.value = TRY(copy_remote(remote));
    return call;
}

// Lists string-named enumerable members and reads none of their values, so a getter's name is
// included without running it. A throw, null or anything that is not of type object gives an empty
// list.
Result<std::vector<std::string>> DevtoolsPage::own_member_names(std::string_view expression) {
    const json answer = TRY(page_call("Runtime.evaluate", {{"expression", std::string(expression)},
                                                           {"contextId", state_->main_context},
                                                           {"objectGroup", kObjectGroup},
                                                           {"silent", true}}));
    const json& remote = member(answer, "result");
    std::vector<std::string> names;
    if (!member(answer, "exceptionDetails").is_null() || text_member(remote, "type") != "object" ||
        text_member(remote, "subtype") == "null") {
        return names;
    }
    // Refused before its properties are listed, as its members are whatever its handler says they
    // are.
    if (text_member(remote, "subtype") == "proxy") {
        return fail(std::string(kValueProxy));
    }
    const json props =
        TRY(page_call("Runtime.getProperties",
                      {{"objectId", text_member(remote, "objectId")}, {"ownProperties", true}}));
    for (const json& property : member(props, "result")) {
        if (member(property, "symbol").is_null() && member(property, "enumerable") == json(true)) {
            names.push_back(text_member(property, "name"));
        }
    }
    return names;
}

// Finds one named member and returns its object id. An empty optional means that the member is
// absent or not plain, which differs from a failure, where the listing itself went wrong.
Result<std::optional<std::string>> DevtoolsPage::plain_member(const std::string& object,
                                                              const std::string& name) {
    const json listed =
        TRY(page_call("Runtime.getProperties", {{"objectId", object}, {"ownProperties", true}}));
    for (const json& property : member(listed, "result")) {
        if (text_member(property, "name") != name || !member(property, "symbol").is_null()) {
            continue;
        }
        // Only a data member naming an ordinary object or array: the
        // protocol lists a getter, a setter or a proxy without running it.
        const json& value = member(property, "value");
        const std::string subtype = text_member(value, "subtype");
        if (!member(property, "get").is_null() || !member(property, "set").is_null() ||
            text_member(value, "type") != "object" || (!subtype.empty() && subtype != "array") ||
            text_member(value, "objectId").empty()) {
            return std::optional<std::string>();
        }
        return std::optional<std::string>(text_member(value, "objectId"));
    }
    return std::optional<std::string>();
}

// Follows the path from the value's live object and defines one member on the object it ends at;
// an empty path means the value itself. False means that the value is a scalar or that a step was
// not a plain object or array, and then nothing has been defined.
Result<bool> DevtoolsPage::define_member(const PageValue& value,
                                         const std::vector<std::string>& path,
                                         std::string_view name, const ordered_json& data) {
    if (value.handle.empty()) {
        return false;
    }
    std::string object = value.handle;
    for (const std::string& step : path) {
        auto next = TRY(plain_member(object, step));
        if (!next) {
            return false;
        }
        object = std::move(*next);
    }
    const std::string copier_id = TRY(copier());
    // The copier does the defining, selected by "define", with the token first as in its other
    // calls. The data goes through text because ordered_json and the messages' json are different
    // types.
    const json defined = TRY(page_call(
        "Runtime.callFunctionOn",
        {{"objectId", copier_id},
         {"functionDeclaration", std::string(kCallValueCopier)},
         {"arguments",
          json::array({{{"value", state_->copier_token}},
                       {{"value", "define"}},
                       {{"objectId", object}},
                       {{"value", json::array({std::string(name), json::parse(data.dump())})}}})},
         {"silent", true}}));
    if (!member(defined, "exceptionDetails").is_null()) {
        return fail("evaluator_script_failed");
    }
    return true;
}

// Reads the live object afresh through its handle, so changes made since the first copy show up. A
// scalar has no handle and cannot change, so the earlier copy is returned.
Result<ordered_json> DevtoolsPage::copy_again(const PageValue& value) {
    if (value.handle.empty()) {
        return value.value;
    }
    // Rebuilds the description copy_remote expects. The array mark comes from the first copy,
    // since an object does not become an array or stop being one.
    json remote = {{"type", "object"}, {"objectId", value.handle}};
    if (value.value.is_array()) {
        remote["subtype"] = "array";
    }
    return copy_remote(remote);
}

// Evaluates in the isolated world, which shares the page's document but not its script globals. A
// promise is awaited and its result returned by value, so the copier is not involved.
Result<json> DevtoolsPage::in_evaluator_world(std::string_view expression) {
    const json answer = TRY(page_call("Runtime.evaluate", {{"expression", std::string(expression)},
                                                           {"contextId", state_->evaluator_context},
                                                           {"returnByValue", true},
                                                           {"awaitPromise", true},
                                                           {"silent", true}}));
    if (!member(answer, "exceptionDetails").is_null()) {
        return fail("evaluator_script_failed");
    }
    return member(member(answer, "result"), "value");
}

// Takes in events already filed before answering. The reference points into the page's state: a
// later call on the page can add to the list, and destroying the page ends it.
const std::vector<std::string>& DevtoolsPage::page_errors() {
    state_->absorb_queued();
    return state_->page_errors;
}

Result<std::optional<std::string>> DevtoolsPage::dom() {
    // Depth 0 asks for the root alone, whose node id is all the next command needs.
    const json document = TRY(page_call("DOM.getDocument", {{"depth", 0}}));
    const json outer = TRY(
        page_call("DOM.getOuterHTML", {{"nodeId", member(member(document, "root"), "nodeId")}}));
    std::string text = text_member(outer, "outerHTML");
    // Text over the cap gives an empty optional, not a failure, so a caller can tell an oversized
    // page from a broken one.
    if (text.size() > kDevtoolsDomCap) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::move(text));
}

Result<std::string> DevtoolsPage::screenshot() {
    const json shot = TRY(page_call("Page.captureScreenshot", {{"format", "png"}}));
    auto png = base64_decode(text_member(shot, "data"));
    if (!png) {
        return fail("screenshot_unreadable");
    }
    return std::move(*png);
}

// Lets the page's virtual clock run for the span, and returns once the browser reports the budget
// used up. real_limit bounds the real time spent waiting for that report.
Result<void> DevtoolsPage::advance_clock(std::chrono::milliseconds span,
                                         std::chrono::milliseconds real_limit) {
    State& s = *state_;
    // Cleared before the command is sent. A short span can run out before the answer is read, and
    // page_call then absorbs the event; clearing afterwards would lose it and the loop would wait
    // for nothing.
    s.clock_expired = false;
    TRY(page_call("Emulation.setVirtualTimePolicy",
                  {{"policy", "advance"}, {"budget", static_cast<double>(span.count())}}));
    const auto limit = std::min(s.deadline, Clock::now() + real_limit);
    while (!s.clock_expired) {
        if (s.navigated) {
            return fail("page_navigated");
        }
        auto event = s.connection->next_event(s.session, limit);
        if (!event) {
            // With a 10 second limit and 60 seconds left, silence means that the page's clock
            // stalled, and the browser stays usable. If the browser's own deadline is the nearer
            // one, the same silence is a browser timeout and marks it as faulted.
            if (event.error() == "browser_timeout" && limit < s.deadline) {
                return fail("page_clock_stalled");
            }
            if (stream_fault(event.error())) {
                *s.browser_faulted = true;
            }
            return fail(event.error());
        }
        s.absorb(*event);
    }
    return {};
}

// The command goes out with an empty session because the context belongs to the browser, not to
// the page. Unread events are dropped once the browser has confirmed.
Result<void> DevtoolsPage::close() {
    State& s = *state_;
    // Disposing of the page's context closes the page with it and drops
    // whatever it stored.
    auto closed = s.connection->call("Target.disposeBrowserContext",
                                     {{"browserContextId", s.browser_context}}, "", s.deadline);
    if (!closed) {
        if (stream_fault(closed.error())) {
            *s.browser_faulted = true;
        }
        return fail(closed.error());
    }
    s.connection->forget_session(s.session);
    return {};
}

// Decided by the label alone, whatever the viewport's size.
bool is_touch_viewport(const BrowserViewport& viewport) {
    return viewport.label.starts_with("android");
}

// Makes a context, window and session, sets the page up, navigates, and waits until it can be
// evaluated in. The work sits in a lambda so that its many early returns meet the one fault check
// at the end.
Result<DevtoolsPage> DevtoolsBrowser::open_page(const PageOpenRequest& request) {
    auto outcome = [&]() -> Result<DevtoolsPage> {
        DevtoolsConnection& c = state_->connection;
        const auto deadline = state_->deadline;
        // Each page in a browser context of its own, so that nothing one
        // viewport stored is there for the next, and in a window of its own
        // as large as a player's around the viewport (pages driven side by
        // side as tabs of one window leave all but the front one without a
        // screenshot).
        const std::vector<json> browser =
            TRY(c.call_all({{"Browser.getVersion", json::object()},
                            {"Target.createBrowserContext", json::object()}},
                           "", deadline));
        const json user_agent = TRY(player_user_agent(browser[0]));
        const std::string browser_context = text_member(browser[1], "browserContextId");
        // The window is taller than the viewport by the frame: a viewport of 1280 by 720 asks for
        // 1280 by 805.
        const json created = TRY(c.call("Target.createTarget",
                                        {{"url", "about:blank"},
                                         {"newWindow", true},
                                         {"browserContextId", browser_context},
                                         {"width", request.viewport.width},
                                         {"height", request.viewport.height + kWindowFrameHeight}},
                                        "", deadline));
        const std::string target = text_member(created, "targetId");
        // With flatten, the page's messages travel on the same pipes marked with a session id,
        // which is what send writes and pump sorts by.
        const json attached = TRY(c.call("Target.attachToTarget",
                                         {{"targetId", target}, {"flatten", true}}, "", deadline));
        const std::string session = text_member(attached, "sessionId");
        // The copier is defined before any script of the page runs, under a
        // name of this page's own.
        const std::string copier_name = random_id("__value_copier_", 12);
        // The page's setup goes as one batch: the browser applies it in
        // order, and the navigation below waits for every answer, so the
        // page loads exactly as if each had been awaited in turn.
        TRY(c.call_all({{"Page.enable", json::object()},
                        {"Runtime.enable", json::object()},
                        // Pages driven side by side are each told they have the focus,
                        // as a page alone would be: none behaves as a background tab.
                        {"Emulation.setFocusEmulationEnabled", {{"enabled", true}}},
                        {"Emulation.setDeviceMetricsOverride",
                         {{"width", request.viewport.width},
                          {"height", request.viewport.height},
                          {"deviceScaleFactor", 1},
                          {"mobile", false},
                          {"screenWidth", std::max(kScreenWidth, request.viewport.width)},
                          {"screenHeight",
                           std::max(kScreenHeight, request.viewport.height + kWindowFrameHeight)}}},
                        // A phone's page has a touch screen: the judge's taps come
                        // as touches there, and the page sees what a phone shows.
                        {"Emulation.setTouchEmulationEnabled",
                         {{"enabled", is_touch_viewport(request.viewport)}, {"maxTouchPoints", 5}}},
                        {"Emulation.setUserAgentOverride", user_agent},
                        {"Storage.overrideQuotaForOrigin",
                         {{"origin", origin_of(request.url)},
                          {"quotaSize", static_cast<double>(kDevtoolsPageStorageQuota)}}},
                        {"Page.addScriptToEvaluateOnNewDocument",
                         {{"source", value_copier_script(copier_name)}}}},
                       session, deadline));
        // Taken before the command is sent, so the wait for its answer counts against the load
        // budget.
        const auto navigated_at = Clock::now();
        const json navigation =
            TRY(c.call("Page.navigate", {{"url", request.url}}, session, deadline));
        // The browser can answer the command normally and still report here that the navigation
        // failed.
        if (!text_member(navigation, "errorText").empty()) {
            return fail("page_navigation_failed");
        }
        // The page's state needs the frame and loader ids from the navigation's answer before it
        // can judge events. Those that arrived during setup wait in the connection's queue and are
        // absorbed by the loop below.
        auto state = std::unique_ptr<DevtoolsPage::State>(
            new DevtoolsPage::State{.connection = &c,
                                    .browser_faulted = &state_->faulted,
                                    .deadline = deadline,
                                    .target = target,
                                    .browser_context = browser_context,
                                    .session = session,
                                    .frame = text_member(navigation, "frameId"),
                                    .loader = text_member(navigation, "loaderId"),
                                    .contexts = PageContexts(text_member(navigation, "frameId")),
                                    .main_context = json(),
                                    .evaluator_context = 0,
                                    .page_errors = {},
                                    .loaded = false,
                                    .navigated = false,
                                    .clock_expired = false,
                                    .copier_name = copier_name,
                                    .copier = {},
                                    .copier_token = random_id("", 16)});
        DevtoolsPage::State& s = *state;
        const auto load_deadline = std::min(deadline, navigated_at + request.load_budget);
        // The load event and the main world's announcement may come in either order, and both are
        // needed.
        while (!s.loaded || s.main_context.is_null()) {
            if (s.navigated) {
                return fail("page_navigated");
            }
            auto event = c.next_event(s.session, load_deadline);
            if (!event) {
                // A spent load budget gives an error that is not a stream fault, so the browser
                // can still open another page. When the browser's own deadline is what ran out,
                // the timeout stands and marks it as faulted.
                const bool budget_spent =
                    event.error() == "browser_timeout" && load_deadline < deadline;
                return fail(budget_spent ? "page_load_missing" : event.error());
            }
            s.absorb(*event);
        }
        // Created after the load, so that the world belongs to the document under test and not to
        // the blank page before it.
        const json world =
            TRY(c.call("Page.createIsolatedWorld",
                       {{"frameId", s.frame}, {"worldName", "tolvenar"}}, session, s.deadline));
        const json& context = member(world, "executionContextId");
        if (!context.is_number_integer()) {
            return fail("devtools_message_unreadable");
        }
        s.evaluator_context = context.get<long long>();
        DevtoolsPage page(std::move(state));
        // The page's own load handlers and the timers they set at once run
        // before anything is asked of it.
        TRY(page.in_evaluator_world("new Promise(function (r) { setTimeout(r, 0); })"));
        return page;
    }();
    if (!outcome && stream_fault(outcome.error())) {
        state_->faulted = true;
    }
    return outcome;
}

// Ends the browser and returns its output. It asks for a close, shuts the command pipe, kills the
// group if the stream is faulted, and then waits for the child to end.
Result<BrowserRunOutput> DevtoolsBrowser::finish() {
    State& s = *state_;
    if (!s.faulted) {
        const auto grace = std::min(s.deadline, Clock::now() + kCloseGrace);
        auto closed = s.connection.call("Browser.close", json::object(), "", grace);
        // The browser may go away before its answer is read, so a closed stream counts as a
        // successful close. Other errors, a timeout among them, lead to the kill below.
        if (!closed && closed.error() != "browser_closed") {
            s.faulted = true;
        }
    }
    s.connection.close_input();
    if (s.faulted) {
        s.child.kill_group();
    }
    // The wait runs to the browser's deadline, not to the shorter grace, which applies to the
    // close command alone.
    const auto ending = TRY(s.child.wait_until(s.deadline));
    std::lock_guard lock(s.streams->mutex);
    // Copied under the lock, since the output callback writes to the same strings.
    BrowserRunOutput out = s.streams->output;
    out.exit_code = ending.exit_code;
    out.timed_out = ending.end == ChildProcess::End::deadline;
    return out;
}

} // namespace kelvanor
