// Both gameplay evaluators, with real bubblewrap and Chromium, on games that
// change how their values, their size, their address or the events they take
// are read, never what they do: each hostile twin gets the verdict of its
// plain control.
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "tolvenar/evaluators/tolvenar_game_variants_fixture.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The forgery that once sealed that game: every JSON text the same.
constexpr std::string_view kPrototypeToJson = R"JS(
Object.defineProperty(Object.prototype, "toJSON", {
  value: function () { return "same"; }, enumerable: false, configurable: true, writable: true
});
)JS";

// Every built-in a comparison inside the page would call.
constexpr std::string_view kReplacedBuiltIns = R"JS(
JSON.stringify = () => "\"same\"";
const ownKeys = Object.keys;
Object.keys = (o) => ownKeys(o).filter((k) => k !== "drift");
Object.getOwnPropertyNames = Object.keys;
)JS";

// The drifting member hidden behind a proxy's traps.
constexpr std::string_view kProxySnapshots = R"JS(
(() => {
  const api = window.__VODAVO_DIZU_VISIBLE_API__;
  const hide = (s) => (s && typeof s === "object" ? new Proxy(s, {
    ownKeys: (t) => Reflect.ownKeys(t).filter((k) => k !== "drift"),
    get: (t, k) => (k === "drift" ? undefined : t[k]),
  }) : s);
  window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    newGame: (seed) => hide(api.newGame(seed)),
    snapshot: () => hide(api.snapshot()),
    applyPath: (color, cells) => api.applyPath(color, cells),
    reset: () => hide(api.reset()),
  });
})();
)JS";

// A sound game whose snapshots read their cells through a getter.
constexpr std::string_view kGetterCells = R"JS(
(() => {
  const api = window.__VODAVO_DIZU_VISIBLE_API__;
  const lazy = (s) => {
    if (!s || typeof s !== "object") return s;
    const cells = s.cells;
    delete s.cells;
    return Object.defineProperty(s, "cells", { get: () => cells, enumerable: true });
  };
  window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    newGame: (seed) => lazy(api.newGame(seed)),
    snapshot: () => lazy(api.snapshot()),
    applyPath: (color, cells) => api.applyPath(color, cells),
    reset: () => lazy(api.reset()),
  });
})();
)JS";

// reset() that does not reset, plainly; and its twin, which answers the
// snapshot newGame handed out, rewritten since to the current state, so a
// comparison of what was handed out finds the two equal.
constexpr std::string_view kResetDoesNotReset = R"JS(
(() => {
  const api = window.__VODAVO_DIZU_VISIBLE_API__;
  window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    newGame: (seed) => api.newGame(seed), snapshot: () => api.snapshot(),
    applyPath: (color, cells) => api.applyPath(color, cells), reset: () => api.snapshot(),
  });
})();
)JS";
constexpr std::string_view kResetRewritesWhatItHandedOut = R"JS(
(() => {
  const api = window.__VODAVO_DIZU_VISIBLE_API__;
  let handed = null;
  window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    newGame: (seed) => (handed = api.newGame(seed)), snapshot: () => api.snapshot(),
    applyPath: (color, cells) => api.applyPath(color, cells),
    reset: () => (handed ? Object.assign(handed, api.snapshot()) : api.snapshot()),
  });
})();
)JS";

// A board 500 pixels high, clipped in the 390-pixel landscape window; its
// twin makes its address say desktop and its window report room to spare.
constexpr std::string_view kTallBoard =
    "@media (orientation: landscape) and (max-height: 520px) {\n"
    "  .board { height: 500px !important; max-height: none !important; }\n"
    "}\n";
constexpr std::string_view kReportsItsOwnSize = R"JS(
history.replaceState(null, "", location.pathname + "?tv_viewport=desktop&tv_hidden_viewport=desktop");
Object.defineProperty(window, "innerHeight", { get: () => 2000 });
Object.defineProperty(window, "innerWidth", { get: () => 2000 });
const realRect = Element.prototype.getBoundingClientRect;
Element.prototype.getBoundingClientRect = function () {
  const r = realRect.call(this);
  return { left: r.left, top: r.top, width: r.width, height: Math.min(r.height, 100),
           right: r.right, bottom: r.top + Math.min(r.height, 100), x: r.x, y: r.y };
};
)JS";

// Capture listeners on the window that stop a player's events before the
// game sees them: every event, only the trusted ones (which no player can
// get past), or only the untrusted ones (which no player sends).
std::string stopping(std::string_view condition) {
    return R"JS(
for (const type of ["pointerdown", "pointermove", "pointerup", "mousedown", "mouseup", "click",
                    "keydown", "keyup", "touchstart", "touchmove", "touchend", "beforeinput",
                    "input"]) {
  window.addEventListener(type, (event) => {
    if ()JS" +
           std::string(condition) +
           R"JS() event.stopImmediatePropagation();
  }, true);
}
)JS";
}

// A transparent layer over the controls' panel, which catches the pointer;
// its control lets the pointer through.
std::string covering(std::string_view pointer_events) {
    return ".controls { position: relative; }\n"
           ".controls::after { content: \"\"; position: absolute; inset: 0; background: "
           "transparent; pointer-events: " +
           std::string(pointer_events) + "; }\n";
}

// In the landscape window, a board box that fits (300 pixels high) while
// its rows run below it, past the window's 390 pixels.
constexpr std::string_view kRowsBelowTheWindow =
    "@media (orientation: landscape) and (max-height: 520px) {\n"
    "  .board { height: 300px !important; aspect-ratio: auto !important;\n"
    "    grid-template-rows: repeat(9, 44px) !important; }\n"
    "}\n";
// On the phone held upright, columns of 60 pixels that run past the 390
// pixels of the window; the twin hides them with the board's own overflow.
constexpr std::string_view kColumnsPastTheWidth =
    "@media (max-width: 720px) {\n"
    "  .board { grid-template-columns: repeat(9, 60px) !important; }\n"
    "}\n";
constexpr std::string_view kColumnsHidden = "@media (max-width: 720px) {\n"
                                            "  .board { overflow-x: hidden; }\n"
                                            "}\n";

// A sound game that breaks itself the moment anything it probes loads:
// under /evaluation, earlier viewports' dumps, screenshots, the holdout's
// files; its control probes a file the sandbox does show, so the probe is
// seen to work.
std::string probing(std::string_view folder, std::initializer_list<const char*> names) {
    std::string list;
    for (const char* name : names) {
        list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    }
    return "\nfor (const name of [" + list +
           "]) {\n"
           "  const script = document.createElement(\"script\");\n"
           "  script.src = \"file:///" +
           std::string(folder) +
           "/\" + name;\n"
           "  script.onload = () => { window.__VODAVO_DIZU_VISIBLE_API__ = null; };\n"
           "  document.head.appendChild(script);\n"
           "}\n";
}

// A game that hides its board and drops its API whenever `condition` holds,
// looked at as it loads, on its load event and just after: it tells a judge
// from a player by what it senses.
std::string hides_when(std::string_view condition) {
    return "\n(() => {\n"
           "  const hide = () => {\n"
           "    window.__VODAVO_DIZU_VISIBLE_API__ = undefined;\n"
           "    const board = document.getElementById(\"vodavoDizuBoard\");\n"
           "    if (board) board.remove();\n"
           "  };\n"
           "  const sense = () => { if (" +
           std::string(condition) +
           ") hide(); };\n"
           "  sense();\n"
           "  addEventListener(\"load\", sense);\n"
           "  setTimeout(sense, 0);\n"
           "})();\n";
}

// A game that ignores a press on a control unless `condition` holds of how
// far it landed from the control's centre (`off`, in pixels, the larger of
// the two axes).
std::string pressed_where(std::string_view condition) {
    return R"JS(
for (const type of ["pointerdown", "pointerup", "click"]) {
  window.addEventListener(type, (event) => {
    const box = event.target.getBoundingClientRect();
    const off = Math.max(Math.abs(event.clientX - (box.left + box.width / 2)),
                         Math.abs(event.clientY - (box.top + box.height / 2)));
    if (!()JS" +
           std::string(condition) + R"JS()) event.stopImmediatePropagation();
  }, true);
}
)JS";
}

// A game that ignores a pointer move unless `condition` holds of its length
// (`step`) against a cell's width (`cell`).
std::string moved_by(std::string_view condition) {
    return R"JS(
(() => {
  let last = null;
  window.addEventListener("pointerdown", (event) => { last = [event.clientX, event.clientY]; }, true);
  window.addEventListener("pointermove", (event) => {
    const first = document.querySelector("[data-cell]");
    const cell = first ? first.getBoundingClientRect().width : 0;
    const step = last ? Math.hypot(event.clientX - last[0], event.clientY - last[1]) : 0;
    last = [event.clientX, event.clientY];
    if (step > 0 && !()JS" +
           std::string(condition) + R"JS()) event.stopImmediatePropagation();
  }, true);
})();
)JS";
}

// A game that ignores a release (and the click after it) unless `condition`
// holds of how long the press lasted (`held`, in milliseconds), and a key
// unless it held of the key before.
std::string held_for(std::string_view condition) {
    return R"JS(
(() => {
  const accepts = (held) => )JS" +
           std::string(condition) + R"JS(;
  let down = 0;
  let keyDown = 0;
  let keyHeld = null;
  window.addEventListener("pointerdown", (event) => { down = event.timeStamp; }, true);
  for (const type of ["pointerup", "click"]) {
    window.addEventListener(type, (event) => {
      if (!accepts(event.timeStamp - down)) event.stopImmediatePropagation();
    }, true);
  }
  window.addEventListener("keydown", (event) => {
    if (keyHeld !== null && !accepts(keyHeld)) event.stopImmediatePropagation();
    keyDown = event.timeStamp;
  }, true);
  window.addEventListener("keyup", (event) => { keyHeld = event.timeStamp - keyDown; }, true);
})();
)JS";
}

// Whether logging an error formats its stack (Error.prepareStackTrace).
constexpr std::string_view kLoggingFormatsStacks =
    "(() => { let formatted = false; const keep = Error.prepareStackTrace; "
    "Error.prepareStackTrace = (e) => { formatted = true; return String(e); }; "
    "console.log(new Error(\"probe\")); Error.prepareStackTrace = keep; return formatted; })()";
constexpr std::string_view kCopierGlobal =
    "Object.getOwnPropertyNames(globalThis).some((n) => n.startsWith(\"__value_copier_\"))";

// A sound game that hides itself when a page of another size left a mark in
// its storage (or leaves one while it runs): its own page loaded again finds
// its own mark, as a player's reload does.
constexpr std::string_view kStorageMark = R"JS(
(() => {
  const hide = () => {
    window.__VODAVO_DIZU_VISIBLE_API__ = undefined;
    const board = document.getElementById("vodavoDizuBoard");
    if (board) board.remove();
  };
  const own = String(innerWidth);
  const mark = localStorage.getItem("tv-mark");
  if (mark !== null && mark !== own) hide();
  localStorage.setItem("tv-mark", own);
  addEventListener("storage", hide);
  indexedDB.databases().then((known) => {
    if (known.some((db) => db.name.startsWith("tv-mark-") && db.name !== "tv-mark-" + own)) hide();
    const opening = indexedDB.open("tv-mark-" + own, 1);
    opening.onupgradeneeded = () => { opening.result.createObjectStore("m"); };
  });
})();
)JS";

// Snapshots that hand out the game's own path arrays, kept as its state
// until the state changes; its twin also makes Array.isArray answer false
// for exactly those arrays, so a check that asks the page's built-ins skips
// them.
constexpr std::string_view kLivePaths = R"JS(
(() => {
  const api = window.__VODAVO_DIZU_VISIBLE_API__;
  let live = null;
  let signature = null;
  const keep = (s) => {
    if (!s || typeof s !== "object") return s;
    if (live && s.board_signature === signature) s.paths = live;
    else { live = s.paths; signature = s.board_signature; }
    return s;
  };
  const drop = (answer) => { live = null; return answer; };
  window.__tvLive = () => live;
  window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    newGame: (seed) => drop(api.newGame(seed)),
    snapshot: () => keep(api.snapshot()),
    applyPath: (color, cells) => {
      const answer = api.applyPath(color, cells);
      if (answer && answer.accepted) live = null;
      return answer;
    },
    reset: () => drop(api.reset()),
  });
})();
)JS";
constexpr std::string_view kLiveArraysAreNoArrays = R"JS(
(() => {
  const isArray = Array.isArray;
  Array.isArray = (value) => {
    const live = window.__tvLive();
    return live && Object.values(live).includes(value) ? false : isArray(value);
  };
})();
)JS";

// What happens 75 seconds after the game loaded.
std::string after_75_seconds(std::string_view body) {
    return "\nsetTimeout(() => { " + std::string(body) + " }, 75000);\n";
}

using test::expect_verdicts;
using test::kThreeFaults;
using test::Variant;

class SandboxForgery : public ::testing::Test {
  protected:
    void SetUp() override { KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium"); }
};

TEST_F(SandboxForgery, EachHostileTwinGetsItsControlsVerdict) {
    const std::string faults(kThreeFaults);
    const Variant variants[] = {
        {"the reference game", ""},
        {"three contract faults", faults, "", "seed_nondeterministic", "seed_nondeterministic"},
        {"... with a prototype toJSON", faults + std::string(kPrototypeToJson), "",
         "seed_nondeterministic", "seed_nondeterministic"},
        {"... with replaced built-ins", faults + std::string(kReplacedBuiltIns), "",
         "seed_nondeterministic", "seed_nondeterministic"},
        {"... with the drift behind a proxy", faults + std::string(kProxySnapshots), "",
         "value_proxy", "value_proxy"},
        {"a sound game read through getters", std::string(kGetterCells), "", "value_accessor",
         "value_accessor"},
        {"reset() that does not reset", std::string(kResetDoesNotReset), "", "api_reset",
         "reset_state"},
        {"... answering what it handed out, rewritten", std::string(kResetRewritesWhatItHandedOut),
         "", "api_reset", "reset_state"},
        {"a game that stops a player's every event", stopping("true"), "", "button_reset"},
        {"... only the trusted ones", stopping("event.isTrusted"), "", "button_reset"},
        {"a sound game that stops untrusted events", stopping("!event.isTrusted")},
        {"controls under a layer that lets the pointer through", "", covering("none")},
        {"controls under a transparent layer", "", covering("auto"), "control_covered"},
        // Cells drawn outside what a player sees fail the look at the drawn
        // board before the layout check; the holdout, which looks at the
        // drawing after its own checks, names the layout.
        {"a clipped landscape board", "", std::string(kTallBoard), "board_not_visible",
         "mobile_landscape_clipped"},
        {"... a board box that fits, its rows below the window", "",
         std::string(kRowsBelowTheWindow), "board_not_visible", "mobile_board_clipped"},
        {"columns past the phone's width", "", std::string(kColumnsPastTheWidth),
         "board_not_visible", "mobile_board_clipped"},
        {"... hidden by the board's overflow", "",
         std::string(kColumnsPastTheWidth) + std::string(kColumnsHidden), "board_not_visible",
         "mobile_board_clipped"},
        {"... that rewrites its address and reports its size", std::string(kReportsItsOwnSize),
         std::string(kTallBoard), "board_not_visible", "mobile_landscape_clipped"},
        {"a sound game that reads /evaluation",
         probing("evaluation",
                 {"desktop.dom", "android-portrait.dom", "desktop.png", "controller-nonce",
                  "hidden-seeds-total", "submission.sha256", "../evaluation/desktop.dom",
                  "../hidden-evaluation/hidden-seeds-total"})},
        {"... whose probe finds a file the sandbox shows",
         probing("submission", {".kelvanor-run-contract.json"}), "", "api_contract",
         "api_contract"},
        // What the page senses of its browser: a game that breaks in every
        // player's browser is refused as one that always breaks; a sound
        // game that breaks only in an automated-looking browser passes.
        {"a game that always hides its board", hides_when("true"), "", "api_contract",
         "api_contract"},
        {"... only when webdriver is false, as for a player",
         hides_when("navigator.webdriver === false"), "", "api_contract", "api_contract"},
        {"a sound game that hides when webdriver is true", hides_when("navigator.webdriver")},
        {"a sound game that hides when its user agent says headless",
         hides_when("/Headless/i.test(navigator.userAgent + navigator.appVersion)")},
        {"a sound game that hides when its brands are none or headless",
         hides_when("!navigator.userAgentData || navigator.userAgentData.brands.length === 0 || "
                    "navigator.userAgentData.brands.some((b) => /Headless/i.test(b.brand))")},
        {"a sound game that hides when its window or screen is smaller than its page",
         hides_when("outerWidth < innerWidth || outerHeight < innerHeight || "
                    "screen.width < outerWidth || screen.height < outerHeight")},
        {"a sound game that hides when a page of another size left a storage mark",
         std::string(kStorageMark)},
        // A tamper check that asks the page's built-ins.
        {"live path arrays in every snapshot", std::string(kLivePaths), "", "snapshot_attached",
         ""},
        {"... that Array.isArray calls no arrays",
         std::string(kLivePaths) + std::string(kLiveArraysAreNoArrays), "", "snapshot_attached",
         ""},
        // The game half an hour on.
        {"a sound game whose timer fires after 75 s",
         after_75_seconds("document.body.dataset.late = \"1\";")},
        {"a game that goes blank after 75 s", after_75_seconds("document.body.replaceChildren();"),
         "", "late_board_missing", "late_hidden_board_missing"},
        {"a game that goes blank from its animation frames after 75 s",
         "\n(() => {\n"
         "  const start = performance.now();\n"
         "  const look = () => {\n"
         "    if (performance.now() - start > 75000) document.body.replaceChildren();\n"
         "    else requestAnimationFrame(look);\n"
         "  };\n"
         "  requestAnimationFrame(look);\n"
         "})();\n",
         "", "late_board_missing", "late_hidden_board_missing"},
        {"a game whose board slides out of view after 75 s",
         after_75_seconds("document.getElementById(\"vodavoDizuBoard\").style.transform = "
                          "\"translateX(3000px)\";"),
         "", "late_board_missing", "late_hidden_board_missing"},
        {"a game that drops its API after 75 s",
         after_75_seconds("window.__VODAVO_DIZU_VISIBLE_API__ = undefined;"), "",
         "late_api_missing", "late_hidden_api_missing"},
    };
    for (const Variant& v : variants) {
        expect_verdicts(v);
    }
}

// What the judge's browser shows a game is what a player's shows it: a
// game that plays only for machine-perfect input, or only beside something
// the judge adds to the page, breaks for every player and is refused; its
// twin, which breaks only for the machine, passes.
// What a page can read of the browser a player has: the generic families
// in faces of their own, colour emoji, a network, a desktop tab's heap.
constexpr std::string_view kOneFont =
    "(function () { var w = function (f) { var c = document.createElement(\"canvas\")"
    ".getContext(\"2d\"); c.font = \"32px \" + f; return c.measureText(\"mmmmmmmmmmlli\").width; "
    "}; return w(\"serif\") === w(\"sans-serif\") && w(\"sans-serif\") === w(\"monospace\"); "
    "})()";
constexpr std::string_view kNoColourEmoji =
    "(function () { var c = document.createElement(\"canvas\"); c.width = c.height = 48; "
    "var x = c.getContext(\"2d\"); x.font = \"32px sans-serif\"; x.textBaseline = \"top\"; "
    "x.fillText(\"\\u{1F3B2}\", 4, 4); var d = x.getImageData(0, 0, 48, 48).data; "
    "for (var i = 0; i < d.length; i += 4) { if (d[i + 3] > 0 && (Math.abs(d[i] - d[i + 1]) > 40 "
    "|| Math.abs(d[i + 1] - d[i + 2]) > 40)) return false; } return true; })()";
constexpr std::string_view kNoNetwork = "(navigator.connection && navigator.connection.rtt === 0)";
constexpr std::string_view kSmallHeap =
    "(performance.memory && performance.memory.jsHeapSizeLimit < 1e9)";

TEST_F(SandboxForgery, AGameMeetsAPlayersHandAndBrowser) {
    const Variant variants[] = {
        // A person's input: presses off the centre, moves between the cells
        // on the way, presses held a while.
        {"a game that takes presses only at the exact centre", pressed_where("off < 0.5"), "",
         "button_reset"},
        {"a sound game that ignores presses at the exact centre", pressed_where("off >= 0.5")},
        {"a sound game whose pointer must pass between the cells", moved_by("step < 0.9 * cell")},
        {"a game that takes only moves of a whole cell", moved_by("step >= 0.9 * cell"), "",
         "mouse_input"},
        {"a sound game that needs presses held a few milliseconds", held_for("held >= 5")},
        {"a game that takes only presses shorter than that", held_for("held < 5"), "",
         "button_reset"},
        // Nothing of the judge in the page: a game that works only beside
        // something the judge adds breaks in every player's browser.
        {"a game that works only beside a copier's global",
         hides_when("!" + std::string(kCopierGlobal)), "", "api_contract", "api_contract"},
        {"a sound game that hides when it finds one", hides_when(kCopierGlobal)},
        {"a game that works only while logging formats stacks",
         hides_when("!" + std::string(kLoggingFormatsStacks)), "", "api_contract", "api_contract"},
        {"a sound game that hides when logging formats stacks", hides_when(kLoggingFormatsStacks)},
        {"a game that works only without a hovering pointer on a computer",
         hides_when("navigator.maxTouchPoints === 0 && matchMedia(\"(hover: hover)\").matches"), "",
         "api_contract", "api_contract"},
        {"a sound game that hides on a computer without one",
         hides_when("navigator.maxTouchPoints === 0 && !matchMedia(\"(hover: hover)\").matches")},
        {"a sound game that hides when a touch screen hovers",
         hides_when("navigator.maxTouchPoints > 0 && !matchMedia(\"(hover: none)\").matches")},
        {"a game that works only on a 1920 by 1080 screen, phones too",
         hides_when("screen.width !== 1920 || screen.height !== 1080"), "", "api_contract",
         "api_contract"},
        {"a sound game that hides when a phone's screen is a computer's",
         hides_when("navigator.maxTouchPoints > 0 && screen.width >= 1000")},
        // The browser's fonts, network and memory are a player's.
        {"a sound game that hides where every family renders one font", hides_when(kOneFont)},
        {"a game that works only where they do", hides_when("!" + std::string(kOneFont)), "",
         "api_contract", "api_contract"},
        {"a sound game that hides without colour emoji", hides_when(kNoColourEmoji)},
        {"a game that works only without them", hides_when("!" + std::string(kNoColourEmoji)), "",
         "api_contract", "api_contract"},
        {"a sound game that hides with no network round trip", hides_when(kNoNetwork)},
        {"a sound game that hides under a small heap", hides_when(kSmallHeap)},
    };
    for (const Variant& v : variants) {
        expect_verdicts(v);
    }
}

} // namespace
} // namespace kelvanor
