#pragma once
// The browser driver of the Tolvenar evaluators. Anything the page's scripts
// can reach (the global object, the built-ins, what its values answer when
// read) they can also forge, so no verdict is formed there: the browser
// speaks the DevTools protocol on the two pipes it inherits at 3 and 4 (no
// port anyone else could reach), nothing of the evaluator is installed in the
// page's world, and the driver reads what the game answers by value, sends
// a player's input through the browser, and measures layout itself.
//
// Failures are short codes ("browser_closed", "page_load_missing", ...) with
// who failed, which the callers put behind their own marker, never the
// browser's log: the log can echo the game's console, and the game sees the
// private seeds.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"
#include "tolvenar/driver/tolvenar_devtools_connection.hpp"
#include "tolvenar/driver/tolvenar_devtools_layout.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The DOM kept for the reader of a run folder.
inline constexpr std::size_t kDevtoolsDomCap = 4 * 1024 * 1024;
// A page's own browser context keeps its storage in the browser's memory,
// out of the sandbox's sized /tmp: its quota bounds what a page may store
// there (a game needs none).
inline constexpr std::size_t kDevtoolsPageStorageQuota = 64 * 1024 * 1024;

struct BrowserViewport {
    std::string label;
    int width = 0;
    int height = 0;
};

// The phones' viewports, where the page has a touch screen.
bool is_touch_viewport(const BrowserViewport& viewport);

struct PageOpenRequest {
    std::string url;
    BrowserViewport viewport;
    // Real time from the navigation to the page's load (headless Chromium's
    // virtual time does not run animation frames when driven over the pipe).
    // What is asked of a loaded page runs to the browser's own deadline: the
    // viewports are driven side by side, and a slow machine must not turn a
    // sound game into a refusal.
    std::chrono::milliseconds load_budget{12'000};
};

// A value the page handed out, copied as plain data: `value` holds it, and
// `handle` names the remote object it came from (empty for a primitive), for
// the checks that change what they were given.
struct PageValue {
    ordered_json value;
    std::string handle;
};

// The answer of a call into the page's main world: what it returned, or that
// it threw.
struct PageCall {
    bool threw = false;
    PageValue returned;
};

class DevtoolsBrowser;

// One opened page. Everything it answers was read over the protocol: values
// by value from the remote objects' own members (no getter, proxy trap,
// toJSON or other page code runs while they are read), the evaluator's own
// scripts in a world of the browser that the page's scripts do not share, a
// player's input made by the browser, and layout from the driver's snapshot.
// The keys a player presses on the board.
enum class PlayerKey { tab, enter, arrow_left, arrow_up, arrow_right, arrow_down };

class DevtoolsPage {
  public:
    using Clock = std::chrono::steady_clock;
    DevtoolsPage(DevtoolsPage&&) noexcept;
    DevtoolsPage& operator=(DevtoolsPage&&) noexcept;
    ~DevtoolsPage();

    // Evaluates `expression` in the page's main world and copies its value.
    // A throw is an answer, not a failure. Failures are short codes: the
    // driver's, or one of kPageValueCodes for a value that is not plain data.
    Judged<PageCall> call_main(std::string_view expression);
    // The names of an object's own enumerable members, in the object's order,
    // read without running its code; "value_proxy" and the like as above.
    Judged<std::vector<std::string>> own_member_names(std::string_view expression);
    // Defines member `name` (an array's next index when empty) as `data` on
    // the object reached from a value the page handed out through `path`,
    // one own data member per step. Each step is read over the protocol and
    // the member is defined by the copier's own built-ins, so no getter,
    // setter, proxy trap or replaced global of the page takes part; a
    // frozen object simply keeps its member. False when the path does not
    // lead to an ordinary object or array.
    Judged<bool> define_member(const PageValue& value, const std::vector<std::string>& path,
                               std::string_view name, const ordered_json& data);
    // A value handed out earlier, read by value once more.
    Judged<ordered_json> copy_again(const PageValue& value);
    // Evaluates `expression` in the evaluator's own world of the page (its
    // built-ins are the browser's, the DOM is the page's) and answers its
    // value; a returned promise is awaited. A throw fails with
    // "evaluator_script_failed".
    Judged<json> in_evaluator_world(std::string_view expression);
    // The top document laid out, in one call (read by read_page_layout).
    Judged<PageLayout> layout();
    // How far the viewport is scrolled, in CSS pixels.
    Judged<PagePoint> scroll_offset();
    // The node (backend id) a player's pointer reaches at each point of the
    // viewport scrolled by `scroll`, by the browser's own hit test; 0 where
    // there is none.
    Judged<std::vector<long long>> nodes_at(const std::vector<PagePoint>& points,
                                            const PagePoint& scroll);
    // A player's input through the protocol's Input domain, so the page gets
    // trusted events: a press at the first point, moves through the others
    // and the release at the last (one point: a click); the same with one
    // finger; keys to the focused element; the focused field's text
    // selected and replaced by typing `text`; the wheel turned by
    // `delta_y` CSS pixels with the pointer at `at`.
    Judged<void> mouse_drag(const std::vector<PagePoint>& points);
    Judged<void> touch_drag(const std::vector<PagePoint>& points);
    Judged<void> press_keys(const std::vector<PlayerKey>& keys);
    Judged<void> replace_text(std::string_view text);
    Judged<void> wheel(const PagePoint& at, double delta_y);
    // Runs the page's clock `span` ahead on virtual time: its timers run as
    // that time passes, then the clock stops (animation frames still come
    // at the real pace). "page_clock_stalled" when `real_limit` ends first:
    // the page's own timers keep the time from passing.
    Judged<void> advance_clock(std::chrono::milliseconds span,
                               std::chrono::milliseconds real_limit);
    // Loads the page again in its own browser context, its storage kept, as
    // a player's reload does, and answers once it has loaded and its own
    // zero-delay timers have run; the evaluator's world is made anew (what
    // was defined there is gone with the old document). Failures as
    // open_page's.
    Judged<void> reload(std::chrono::milliseconds load_budget);
    // The top frame's uncaught exceptions and unhandled rejections so far
    // that the page's own handlers did not cancel (the first 16).
    Judged<std::vector<std::string>> page_errors();
    // The document as HTML (none above kDevtoolsDomCap), and a PNG.
    Judged<std::optional<std::string>> dom();
    Judged<std::string> screenshot();
    // A PNG of the part of the viewport within `clip` (document
    // coordinates), as it reached the screen after the page's next frame.
    Judged<std::string> screenshot(const PageBox& clip);
    Judged<void> close();

  private:
    friend class DevtoolsBrowser;
    struct State;
    explicit DevtoolsPage(std::unique_ptr<State> state);
    Judged<json> page_call(std::string_view method, json params);
    Judged<std::vector<json>> page_calls(const std::vector<DevtoolsCall>& calls);
    Judged<std::string> copier();
    // Evaluates `expression` in the main world of the page the driver opened.
    Judged<json> on_main_document(std::string_view expression);
    // The remote object of an own data member `name` of `object` when it is
    // an ordinary object or array.
    Judged<std::optional<std::string>> plain_member(const std::string& object,
                                                    const std::string& name);
    Judged<std::vector<json>> level_members(const json& handed);
    Judged<ordered_json> copy_remote(const json& remote);
    Judged<std::string> capture(const json& params);
    // Once the top frame's document has loaded (by `load_limit`): holds
    // it, makes the evaluator's world beside it, and lets the page's load
    // handlers and the zero-delay timers they set run.
    Judged<void> settle_loaded(Clock::time_point load_limit);
    // Holds the main world's document of the top frame, where the copier
    // is found.
    Judged<void> hold_main_document();
    // Takes in the page's events until `done` holds; `on_limit` when
    // `limit` comes first, before the run's deadline.
    Judged<void> absorb_until(const std::function<bool()>& done, Clock::time_point limit,
                              JudgeFailure on_limit);
    std::unique_ptr<State> state_;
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
    static Judged<DevtoolsBrowser> start(ProcessCommand command, std::string_view label,
                                         Clock::time_point deadline,
                                         std::size_t message_cap = kDevtoolsMessageCap);

    DevtoolsBrowser(DevtoolsBrowser&&) noexcept;
    DevtoolsBrowser& operator=(DevtoolsBrowser&&) noexcept;
    ~DevtoolsBrowser();

    // Opens a fresh page at the viewport (scale 1, the same address and the
    // same switches for every viewport and evaluator, so the page can tell
    // none apart) in a browser context of its own (no storage shared with
    // another page), in a window and on a screen that hold the viewport (a
    // computer's screen, or on a phone the phone's own with its touch
    // screen), with the browser's user agent as a player's browser gives
    // it, navigates, and answers once the page has loaded and its own
    // zero-delay timers have run. No global of the driver's is defined, and
    // no domain the page would notice is enabled before page_errors. The page's own
    // doing fails as the game's ("page_navigated", "page_output_too_large");
    // a browser that ends, stalls, crashes or cannot be read, and a load that
    // does not finish in its budget, are unproven ("browser_closed",
    // "browser_timeout", "page_crashed", "page_load_missing",
    // "page_navigation_failed", "devtools_message_unreadable",
    // "devtools_command_failed").
    // The page's calls keep failing with "page_navigated" once the page
    // navigated its top frame itself. Several pages may be open at once,
    // each driven from its own thread.
    Judged<DevtoolsPage> open_page(const PageOpenRequest& request);

    // Asks the browser to close (or kills the group after a protocol fault)
    // and waits for the command's end, no later than the deadline.
    Judged<BrowserRunOutput> finish();

  private:
    struct State;
    explicit DevtoolsBrowser(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace kelvanor
