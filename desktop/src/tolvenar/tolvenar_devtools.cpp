#include "tolvenar/tolvenar_devtools.hpp"

#include "core/base64.hpp"
#include "platform/message_pipe.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>

namespace kelvanor {

namespace {

constexpr std::size_t kStreamKeep = 1024 * 1024;
// The browser's own close takes a moment; a browser that does not close in
// this time is killed with its group.
constexpr std::chrono::seconds kCloseGrace{5};

std::string text_member(const json& object, const char* key) {
    if (object.is_object()) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return {};
}

const json& member(const json& object, const char* key) {
    static const json none;
    if (!object.is_object()) {
        return none;
    }
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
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
    : to_browser_(std::move(to_browser)), from_browser_(std::move(from_browser)), splitter_(cap) {}

Result<json> DevtoolsConnection::read_message(Clock::time_point deadline) {
    if (broken_) {
        return fail("browser_closed");
    }
    char buffer[65536];
    for (;;) {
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

Result<json> DevtoolsConnection::call(std::string_view method, json params,
                                      std::string_view session, Clock::time_point deadline) {
    if (broken_ || !to_browser_) {
        return fail("browser_closed");
    }
    const long long id = ++next_id_;
    json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) {
        message["sessionId"] = std::string(session);
    }
    std::string wire = message.dump(-1, ' ', false, json::error_handler_t::replace);
    wire.push_back('\0');
    if (auto sent = write_before(to_browser_, wire, deadline); !sent) {
        if (sent.error() == std::errc::timed_out) {
            return fail("browser_timeout");
        }
        broken_ = true;
        return fail("browser_closed");
    }
    for (;;) {
        json reply = TRY(read_message(deadline));
        const json& reply_id = member(reply, "id");
        if (reply_id.is_null()) {
            events_.push_back(std::move(reply));
            continue;
        }
        if (!reply_id.is_number_integer() || reply_id.get<long long>() != id) {
            continue;
        }
        if (!member(reply, "error").is_null()) {
            return fail("devtools_command_failed");
        }
        const json& result = member(reply, "result");
        return result.is_object() ? result : json::object();
    }
}

Result<json> DevtoolsConnection::next_event(Clock::time_point deadline) {
    for (;;) {
        if (!events_.empty()) {
            json event = std::move(events_.front());
            events_.pop_front();
            return event;
        }
        json message = TRY(read_message(deadline));
        if (member(message, "id").is_null()) {
            return message;
        }
    }
}

struct BrowserStreams {
    std::mutex mutex;
    BrowserRunOutput output;
};

struct DevtoolsBrowser::State {
    ChildProcess child;
    DevtoolsConnection connection;
    Clock::time_point deadline;
    std::shared_ptr<BrowserStreams> streams;
    // A protocol fault leaves the stream unreadable: the browser is killed
    // rather than asked to close.
    bool faulted = false;
};

namespace {

void keep_chunk(std::string& out, std::string_view chunk) {
    if (out.size() < kStreamKeep) {
        out.append(chunk.substr(0, kStreamKeep - out.size()));
    }
}

// The execution contexts of the visited page, and which of them is the top
// frame's main world.
class PageContexts {
  public:
    explicit PageContexts(std::string top_frame) : top_frame_(std::move(top_frame)) {}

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

std::string exception_text(const json& details) {
    std::string text = text_member(member(details, "exception"), "description");
    if (text.empty()) {
        text = text_member(details, "text");
    }
    return text.empty() ? "page_error" : text;
}

} // namespace

DevtoolsBrowser::DevtoolsBrowser(std::unique_ptr<State> state) : state_(std::move(state)) {}
DevtoolsBrowser::DevtoolsBrowser(DevtoolsBrowser&&) noexcept = default;
DevtoolsBrowser& DevtoolsBrowser::operator=(DevtoolsBrowser&&) noexcept = default;
DevtoolsBrowser::~DevtoolsBrowser() = default;

Result<DevtoolsBrowser> DevtoolsBrowser::start(ProcessCommand command, std::string_view label,
                                               Clock::time_point deadline,
                                               std::size_t message_cap) {
    auto to_browser = make_pipe_ends(KeptEnd::write);
    auto from_browser = make_pipe_ends(KeptEnd::read);
    if (!to_browser || !from_browser) {
        const auto ec = !to_browser ? to_browser.error() : from_browser.error();
        return fail("Impossible de lancer " + std::string(label) + ": " + ec.message());
    }
    command.inherited.push_back({to_browser->read.get(), 3});
    command.inherited.push_back({from_browser->write.get(), 4});

    // The readers of the child outlive no browser object, but they start
    // before it exists: the streams are shared with them.
    auto streams = std::make_shared<BrowserStreams>();
    auto child = ChildProcess::start(
        std::move(command), label, [streams](ChildProcess::Stream stream, std::string_view chunk) {
            std::lock_guard lock(streams->mutex);
            keep_chunk(stream == ChildProcess::Stream::out ? streams->output.stdout_bytes
                                                           : streams->output.stderr_bytes,
                       chunk);
        });
    if (!child) {
        return fail(child.error());
    }
    // The child holds its own copies now; ours would keep the streams from
    // ever ending.
    to_browser->read.reset();
    from_browser->write.reset();
    return DevtoolsBrowser(std::unique_ptr<State>(
        new State{std::move(*child),
                  DevtoolsConnection(std::move(to_browser->write), std::move(from_browser->read),
                                     message_cap),
                  deadline, std::move(streams), false}));
}

Result<PageVisit> DevtoolsBrowser::visit(const PageVisitRequest& request) {
    auto outcome = [&]() -> Result<PageVisit> {
        DevtoolsConnection& c = state_->connection;
        const auto deadline = state_->deadline;
        const json created =
            TRY(c.call("Target.createTarget", {{"url", "about:blank"}}, "", deadline));
        const std::string target = text_member(created, "targetId");
        const json attached = TRY(c.call("Target.attachToTarget",
                                         {{"targetId", target}, {"flatten", true}}, "", deadline));
        const std::string session = text_member(attached, "sessionId");
        TRY(c.call("Page.enable", json::object(), session, deadline));
        TRY(c.call("Runtime.enable", json::object(), session, deadline));
        TRY(c.call("Runtime.addBinding", {{"name", request.binding_name}}, session, deadline));
        TRY(c.call("Page.addScriptToEvaluateOnNewDocument", {{"source", request.init_script}},
                   session, deadline));
        TRY(c.call("Emulation.setDeviceMetricsOverride",
                   {{"width", request.viewport.width},
                    {"height", request.viewport.height},
                    {"deviceScaleFactor", 1},
                    {"mobile", request.viewport.mobile}},
                   session, deadline));
        const auto navigated_at = Clock::now();
        const json navigation =
            TRY(c.call("Page.navigate", {{"url", request.url}}, session, deadline));
        if (!text_member(navigation, "errorText").empty()) {
            return fail("page_navigation_failed");
        }
        const std::string frame = text_member(navigation, "frameId");
        const std::string loader = text_member(navigation, "loaderId");
        const auto report_deadline = std::min(deadline, navigated_at + request.budget);

        PageVisit visit;
        PageContexts contexts(frame);
        for (bool reported = false; !reported;) {
            auto event = c.next_event(report_deadline);
            if (!event) {
                const bool budget_spent =
                    event.error() == "browser_timeout" && report_deadline < deadline;
                return fail(budget_spent ? "report_missing" : event.error());
            }
            if (text_member(*event, "sessionId") != session) {
                continue;
            }
            const std::string method = text_member(*event, "method");
            const json& params = member(*event, "params");
            if (method == "Runtime.executionContextCreated") {
                contexts.created(member(params, "context"));
            } else if (method == "Runtime.executionContextDestroyed") {
                contexts.destroyed(member(params, "executionContextId"));
            } else if (method == "Runtime.executionContextsCleared") {
                contexts.cleared();
            } else if (method == "Runtime.exceptionThrown") {
                const json& details = member(params, "exceptionDetails");
                if (contexts.is_top(member(details, "executionContextId"))) {
                    visit.page_errors.push_back(exception_text(details));
                }
            } else if (method == "Page.frameNavigated") {
                // A page that navigates its top frame itself replaces the
                // document the visit was about.
                const json& f = member(params, "frame");
                if (member(f, "parentId").is_null() && text_member(f, "id") == frame &&
                    text_member(f, "loaderId") != loader) {
                    return fail("page_navigated");
                }
            } else if (method == "Runtime.bindingCalled" &&
                       text_member(params, "name") == request.binding_name &&
                       contexts.is_top(member(params, "executionContextId"))) {
                visit.report = text_member(params, "payload");
                reported = true;
            }
        }

        const json document = TRY(c.call("DOM.getDocument", {{"depth", 0}}, session, deadline));
        const json& root_id = member(member(document, "root"), "nodeId");
        const json outer =
            TRY(c.call("DOM.getOuterHTML", {{"nodeId", root_id}}, session, deadline));
        std::string dom = text_member(outer, "outerHTML");
        if (dom.size() <= kDevtoolsDomCap) {
            visit.dom = std::move(dom);
        }
        if (request.screenshot) {
            const json shot =
                TRY(c.call("Page.captureScreenshot", {{"format", "png"}}, session, deadline));
            auto png = base64_decode(text_member(shot, "data"));
            if (!png) {
                return fail("screenshot_unreadable");
            }
            visit.screenshot_png = std::move(*png);
        }
        TRY(c.call("Target.closeTarget", {{"targetId", target}}, "", deadline));
        return visit;
    }();
    // Past a fault of the stream itself nothing the browser says can be read
    // any more; a page that misbehaved leaves a browser that can still close.
    if (!outcome && (outcome.error() == "devtools_message_too_large" ||
                     outcome.error() == "devtools_message_unreadable" ||
                     outcome.error() == "browser_timeout")) {
        state_->faulted = true;
    }
    return outcome;
}

Result<BrowserRunOutput> DevtoolsBrowser::finish() {
    State& s = *state_;
    if (!s.faulted) {
        const auto grace = std::min(s.deadline, Clock::now() + kCloseGrace);
        auto closed = s.connection.call("Browser.close", json::object(), "", grace);
        if (!closed && closed.error() != "browser_closed") {
            s.faulted = true;
        }
    }
    s.connection.close_input();
    if (s.faulted) {
        s.child.kill_group();
    }
    const auto ending = TRY(s.child.wait_until(s.deadline));
    std::lock_guard lock(s.streams->mutex);
    BrowserRunOutput out = s.streams->output;
    out.exit_code = ending.exit_code;
    out.timed_out = ending.end == ChildProcess::End::deadline;
    return out;
}

} // namespace kelvanor
