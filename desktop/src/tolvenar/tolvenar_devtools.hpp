#pragma once
// The browser driver of the Tolvenar evaluators. The game under test runs in
// the same page as the trusted controller, so anything the page can see (the
// DOM, the global object) it can also forge. The verdict therefore travels
// outside the page: the browser speaks the DevTools protocol on the two pipes
// it inherits at 3 and 4 (no port anyone else could reach), the controller is
// installed before any page code, and it reports once through a binding whose
// name is drawn for each run. Only the first report of a visit that comes
// from the top frame's main world counts.
//
// Failures are short codes ("browser_closed", "report_missing", ...) that
// the callers put behind their own marker, never the browser's log: the log
// can echo the game's console, and the game sees the private seeds.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// A protocol message may carry a screenshot or a whole DOM: more than this
// ends the run instead of growing a buffer without end.
inline constexpr std::size_t kDevtoolsMessageCap = 16 * 1024 * 1024;
// The DOM kept for the reader of a run folder.
inline constexpr std::size_t kDevtoolsDomCap = 4 * 1024 * 1024;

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

// One protocol connection over the two pipes: numbered calls and the events
// that arrive between their answers, kept in order.
class DevtoolsConnection {
  public:
    using Clock = std::chrono::steady_clock;
    DevtoolsConnection(UniqueFd to_browser, UniqueFd from_browser, std::size_t cap);

    // The call's result, or a failure code.
    Result<json> call(std::string_view method, json params, std::string_view session,
                      Clock::time_point deadline);
    // The next event (a message without id), or a failure code.
    Result<json> next_event(Clock::time_point deadline);
    // Our end of the browser's input closes: a browser that still runs sees
    // the end of its protocol stream.
    void close_input() { to_browser_.reset(); }

  private:
    Result<json> read_message(Clock::time_point deadline);

    UniqueFd to_browser_;
    UniqueFd from_browser_;
    DevtoolsFrameSplitter splitter_;
    std::deque<json> events_;
    long long next_id_ = 0;
    bool broken_ = false;
};

struct BrowserViewport {
    std::string label;
    int width = 0;
    int height = 0;
    // Mobile emulation lays a page without a viewport tag out 980 pixels
    // wide; a window of the viewport's size (false) keeps innerWidth equal
    // to the width.
    bool mobile = false;
};

struct PageVisitRequest {
    std::string url;
    BrowserViewport viewport;
    // Evaluated in every new document before its own scripts.
    std::string init_script;
    std::string binding_name;
    // Real time from the navigation to the report; see DevtoolsBrowser::visit.
    std::chrono::milliseconds budget{12'000};
    bool screenshot = false;
};

struct PageVisit {
    std::string report;                   // the first top-frame report
    std::vector<std::string> page_errors; // the top frame's uncaught exceptions and rejections
    std::optional<std::string> dom;       // none when above kDevtoolsDomCap
    std::string screenshot_png;           // when asked for
};

struct BrowserRunOutput {
    std::string stdout_bytes;
    std::string stderr_bytes;
    int exit_code = 0;
    bool timed_out = false;
};

class DevtoolsBrowser {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts `command` with the protocol pipes at 3 and 4 (a script that ends
    // by starting the browser with --remote-debugging-pipe; descriptors pass
    // through the shell and bubblewrap). `deadline` bounds the whole run.
    static Result<DevtoolsBrowser> start(ProcessCommand command, std::string_view label,
                                         Clock::time_point deadline,
                                         std::size_t message_cap = kDevtoolsMessageCap);

    DevtoolsBrowser(DevtoolsBrowser&&) noexcept;
    DevtoolsBrowser& operator=(DevtoolsBrowser&&) noexcept;
    ~DevtoolsBrowser();

    // Opens a fresh page at the viewport (scale 1), installs the binding and
    // the init script, navigates, and waits for the first report from the
    // top frame's main world. Headless Chromium's virtual time does not run
    // animation frames when driven over the pipe, so the budget is real time
    // from the navigation. Then the DOM and, when asked, a screenshot. Codes:
    // "browser_closed", "browser_timeout", "report_missing",
    // "page_navigated", "devtools_message_too_large",
    // "devtools_message_unreadable", "devtools_command_failed",
    // "screenshot_unreadable".
    Result<PageVisit> visit(const PageVisitRequest& request);

    // Asks the browser to close (or kills the group after a protocol fault)
    // and waits for the command's end, no later than the deadline.
    Result<BrowserRunOutput> finish();

  private:
    struct State;
    explicit DevtoolsBrowser(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace kelvanor
