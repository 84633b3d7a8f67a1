#include "core/random_id.hpp"
#include "platform/message_pipe.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/driver/tolvenar_devtools_identity.hpp"
#include "tolvenar/driver/tolvenar_devtools_page_state.hpp"
#include "tolvenar/driver/tolvenar_devtools_value.hpp"
#include "tolvenar/driver/tolvenar_value_copier.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace kelvanor {

namespace {

constexpr std::size_t kStreamKeep = 1024 * 1024;
// The browser's own close takes a moment; a browser that does not close in
// this time is killed with its group.
constexpr std::chrono::seconds kCloseGrace{5};
// A player's window is taller than the page it shows by the browser's tab
// strip and address bar (the browser makes no window narrower than 500
// pixels). On a computer it sits on a screen larger than every viewport's
// window; a phone's screen is the phone's own, just the size of the window
// its browser fills.
constexpr int kWindowFrameHeight = 85;
constexpr int kNarrowestWindow = 500;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

struct ScreenSize {
    int width;
    int height;
};

ScreenSize screen_of(const BrowserViewport& viewport) {
    const int window_height = viewport.height + kWindowFrameHeight;
    if (is_touch_viewport(viewport)) {
        return {std::max(kNarrowestWindow, viewport.width), window_height};
    }
    return {std::max(kScreenWidth, viewport.width), std::max(kScreenHeight, window_height)};
}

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

void keep_chunk(std::string& out, std::string_view chunk) {
    if (out.size() < kStreamKeep) {
        out.append(chunk.substr(0, kStreamKeep - out.size()));
    }
}

// A page's own browser context and window, attached to.
struct OpenedTarget {
    json user_agent;
    std::string browser_context;
    std::string target;
    std::string session;
};

Judged<OpenedTarget> open_target(DevtoolsConnection& c, const BrowserViewport& viewport,
                                 DevtoolsBrowser::Clock::time_point deadline) {
    // Each page in a browser context of its own, so that nothing one
    // viewport stored is there for the next, and in a window of its own as
    // large as a player's around the viewport (pages driven side by side as
    // tabs of one window leave all but the front one without a screenshot).
    const std::vector<json> browser = TRY(c.call_all(
        {{"Browser.getVersion", json::object()}, {"Target.createBrowserContext", json::object()}},
        "", deadline));
    OpenedTarget out;
    out.user_agent = TRY(player_user_agent(browser[0]));
    out.browser_context = text_member(browser[1], "browserContextId");
    const json created = TRY(c.call("Target.createTarget",
                                    {{"url", "about:blank"},
                                     {"newWindow", true},
                                     {"browserContextId", out.browser_context},
                                     {"width", viewport.width},
                                     {"height", viewport.height + kWindowFrameHeight}},
                                    "", deadline));
    out.target = text_member(created, "targetId");
    const json attached = TRY(c.call("Target.attachToTarget",
                                     {{"targetId", out.target}, {"flatten", true}}, "", deadline));
    out.session = text_member(attached, "sessionId");
    return out;
}

} // namespace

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
    // rather than asked to close. Set by whichever page's thread met it.
    std::atomic<bool> faulted = false;
};

DevtoolsBrowser::DevtoolsBrowser(std::unique_ptr<State> state) : state_(std::move(state)) {}
DevtoolsBrowser::DevtoolsBrowser(DevtoolsBrowser&&) noexcept = default;
DevtoolsBrowser& DevtoolsBrowser::operator=(DevtoolsBrowser&&) noexcept = default;
DevtoolsBrowser::~DevtoolsBrowser() = default;

Judged<DevtoolsBrowser> DevtoolsBrowser::start(ProcessCommand command, std::string_view label,
                                               Clock::time_point deadline,
                                               std::size_t message_cap) {
    auto to_browser = make_pipe_ends(KeptEnd::write);
    auto from_browser = make_pipe_ends(KeptEnd::read);
    if (!to_browser || !from_browser) {
        const auto ec = !to_browser ? to_browser.error() : from_browser.error();
        return judge_failure(JudgeCode::browser_start_failed,
                             "Impossible de lancer " + std::string(label) + ": " + ec.message());
    }
    command.inherited.push_back({to_browser->read.get(), 3});
    command.inherited.push_back({from_browser->write.get(), 4});

    // The readers of the child outlive no browser object, but they start
    // before it exists: the streams are shared with them.
    auto streams = std::make_shared<BrowserStreams>();
    auto child = TRY(evaluator_step(ChildProcess::start(
        std::move(command), label, [streams](ChildProcess::Stream stream, std::string_view chunk) {
            std::lock_guard lock(streams->mutex);
            keep_chunk(stream == ChildProcess::Stream::out ? streams->output.stdout_bytes
                                                           : streams->output.stderr_bytes,
                       chunk);
        })));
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

bool is_touch_viewport(const BrowserViewport& viewport) {
    return viewport.label.starts_with("android");
}

Judged<DevtoolsPage> DevtoolsBrowser::open_page(const PageOpenRequest& request) {
    auto outcome = [&]() -> Judged<DevtoolsPage> {
        DevtoolsConnection& c = state_->connection;
        const auto deadline = state_->deadline;
        const OpenedTarget opened = TRY(open_target(c, request.viewport, deadline));
        const std::string& session = opened.session;
        const json& user_agent = opened.user_agent;
        // The copier is defined before any script of the page runs, under a
        // private name of this page's own.
        const std::string copier_name = random_id("c", 12);
        // The page's setup goes as one batch: the browser applies it in
        // order, and the navigation below waits for every answer, so the
        // page loads exactly as if each had been awaited in turn.
        // No domain whose work the page would notice is enabled: with the
        // runtime's, the browser formats the stack of every error the page
        // logs (calling its Error.prepareStackTrace) and reads what it logs.
        std::vector<DevtoolsCall> setup = {
            {"Page.enable", json::object()},
            // Tells the driver at once when the page's process dies.
            {"Inspector.enable", json::object()},
            // Pages driven side by side are each told they have the focus,
            // as a page alone would be: none behaves as a background tab.
            {"Emulation.setFocusEmulationEnabled", {{"enabled", true}}},
            {"Emulation.setDeviceMetricsOverride",
             {{"width", request.viewport.width},
              {"height", request.viewport.height},
              {"deviceScaleFactor", 1},
              {"mobile", false},
              {"screenWidth", screen_of(request.viewport).width},
              {"screenHeight", screen_of(request.viewport).height}}},
            {"Emulation.setUserAgentOverride", user_agent},
            // A player's browser is on a network: navigator.connection
            // tells a round trip and a speed, not the zeros of a sandbox
            // without one.
            {"Network.emulateNetworkConditions",
             {{"offline", false},
              {"latency", 50},
              {"downloadThroughput", 1'250'000},
              {"uploadThroughput", 625'000},
              {"connectionType", "wifi"}}},
            {"Storage.overrideQuotaForOrigin",
             {{"origin", origin_of(request.url)},
              {"quotaSize", static_cast<double>(kDevtoolsPageStorageQuota)}}},
            {"Page.addScriptToEvaluateOnNewDocument",
             {{"source", value_copier_script(copier_name)}}}};
        // A phone's page has a touch screen: the judge's taps come as
        // touches there, and the page sees what a phone shows (a finger,
        // no hover). A computer's page is left alone: turning the touch
        // screen off would also take away the mouse the browser was given.
        if (is_touch_viewport(request.viewport)) {
            setup.push_back(
                {"Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}}});
        }
        TRY(c.call_all(setup, session, deadline));
        const auto navigated_at = Clock::now();
        const json navigation =
            TRY(c.call("Page.navigate", {{"url", request.url}}, session, deadline));
        if (!text_member(navigation, "errorText").empty()) {
            return judge_failure(JudgeCode::page_navigation_failed);
        }
        auto state = std::unique_ptr<DevtoolsPage::State>(
            new DevtoolsPage::State{.connection = &c,
                                    .browser_faulted = &state_->faulted,
                                    .deadline = deadline,
                                    .target = opened.target,
                                    .browser_context = opened.browser_context,
                                    .session = session,
                                    .frame = text_member(navigation, "frameId"),
                                    .loader = text_member(navigation, "loaderId"),
                                    .copier_name = copier_name,
                                    .copier_token = random_id("", 16)});
        DevtoolsPage page(std::move(state));
        TRY(page.settle_loaded(std::min(deadline, navigated_at + request.load_budget)));
        return page;
    }();
    if (!outcome && stream_fault(outcome.error())) {
        state_->faulted = true;
    }
    return outcome;
}

Judged<BrowserRunOutput> DevtoolsBrowser::finish() {
    State& s = *state_;
    if (!s.faulted) {
        const auto grace = std::min(s.deadline, Clock::now() + kCloseGrace);
        auto closed = s.connection.call("Browser.close", json::object(), "", grace);
        if (!closed && closed.error().code != JudgeCode::browser_closed) {
            s.faulted = true;
        }
    }
    s.connection.close_input();
    if (s.faulted) {
        s.child.kill_group();
    }
    const auto ending = TRY(evaluator_step(s.child.wait_until(s.deadline)));
    std::lock_guard lock(s.streams->mutex);
    BrowserRunOutput out = s.streams->output;
    out.exit_code = ending.exit_code;
    out.timed_out = ending.end == ChildProcess::End::deadline;
    return out;
}

} // namespace kelvanor
