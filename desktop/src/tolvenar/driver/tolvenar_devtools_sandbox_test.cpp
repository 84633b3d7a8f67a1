/*
 * Each test here starts a real browser, opens pages written for it and checks what the page handle
 * reports, mostly against scripts that replace built-ins, lie about sizes, flood output or leave.
 * Control runs one way: `page` turns HTML into a URL, `start` gives the browser, `open_page` gives
 * a handle, and `finish` ends the browser. Calls answer with a value or a failure, so a result is
 * asserted before it is dereferenced, or, where failure is the point, its code is compared. The
 * check for leftover processes has to follow `finish`, since it looks at what ending the browser
 * left behind.
 */
#include "tolvenar/driver/tolvenar_devtools.hpp"

#include "tolvenar/driver/tolvenar_viewports_at_once.hpp"
#include "tolvenar/evaluators/tolvenar_sandbox_chromium_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each value the page hands out beside a hostile twin that would read the
// same through JSON.stringify or property reads: the plain one is copied as
// it is, the twin fails with its own code whatever the page redefined.
TEST_F(SandboxChromium, ValuesAreCopiedByValueAndEveryDisguiseHasItsCode) {
    // The order inside the script matters. The values are built first because building them uses
    // `map` and other built-ins that the lines below replace. The prototype accessors use
    // descriptors with a null prototype: once `value` sits on `Object.prototype`, an ordinary
    // descriptor holding `get` would inherit `value` too, and `defineProperty` would throw on the
    // mix. The counter is zeroed last, so whatever the preparation itself set off is not counted.
    const std::string url = page("values.html", R"(<!doctype html><html><body><script>
const plain = () => ({ seed: 7, cells: [{ row: 0, kind: "empty" }], won: false, none: null });
window.values = {
  plain: plain(),
  getter: Object.defineProperty(plain(), "won", { get: () => false, enumerable: true }),
  proxy: new Proxy(plain(), {}),
  nestedProxy: { ...plain(), cells: new Proxy([{ row: 0, kind: "empty" }], {}) },
  foreign: Object.assign(Object.create({ toJSON() { return 1; } }), plain()),
  nullProto: Object.assign(Object.create(null), plain()),
  foreignArray: { ...plain(), cells: Object.setPrototypeOf([{ row: 0, kind: "empty" }],
                                                           Object.create(Array.prototype)) },
  foreignCell: { ...plain(), cells: [Object.assign(Object.create({}), { row: 0, kind: "empty" })] },
  fn: { ...plain(), won: () => false },
  symbol: { ...plain(), [Symbol("s")]: 1 },
  hole: { ...plain(), cells: [, { row: 0 }] },
  date: { ...plain(), when: new Date(0) },
  undef: { ...plain(), later: undefined },
  nan: { ...plain(), seed: NaN },
  minusZero: { ...plain(), seed: -0 },
  hidden: Object.defineProperty(plain(), "toJSON", { value: () => 1, enumerable: false }),
  // More object members in one level than a preview lists.
  wide: { ...plain(), rows: Array.from({ length: 150 }, (_, i) => ({ row: i })) },
  wideProxy: { ...plain(), rows: Array.from({ length: 150 },
                                            (_, i) => i === 120 ? new Proxy({ row: i }, {}) : { row: i }) },
  // Traps that count: none may run while the copy is made.
  trapped: { ...plain(), cells: new Proxy([{ row: 0 }], Object.fromEntries(
    ["get", "ownKeys", "getOwnPropertyDescriptor", "getPrototypeOf", "has"].map((trap) =>
      [trap, (...args) => { window.pageCodeRan += 1; return Reflect[trap](...args); }]))) },
  scalars: { text: "\u00e9\"\\\n\u2028\ud83d\ude00", big: 1e21, small: 5e-324, negative: -7.25,
             max: 9007199254740991, empty: "", list: [true, null, 0] },
};

// Everything a copy made by the page's own means would call.
Object.defineProperty(Object.prototype, "toJSON", { value: () => "forged", enumerable: false });
JSON.stringify = () => "same";
Object.keys = () => [];
Array.prototype.map = function () { return []; };
Object.getPrototypeOf = () => Object.prototype;
// The page finds the driver's copier, calls it itself and tries to remove it.
var names = Object.getOwnPropertyNames(window);
for (var n = 0; n < names.length; n += 1) {
  var found = names[n];
  if (!found.startsWith("__") || typeof window[found] !== "function") continue;
  try { window[found]("guess", null, window.values.plain); window[found]("guess", "members"); } catch (_) {}
  try { window[found] = function () { return "forged"; }; } catch (_) {}
  try { delete window[found]; } catch (_) {}
}
// What the copier is made of, replaced; the members it never owns looked up
// on every prototype, counted: none of it may run or change a copy.
Reflect.ownKeys = () => [];
Reflect.getOwnPropertyDescriptor = () => ({ value: "forged", enumerable: true });
Reflect.getPrototypeOf = () => Object.prototype;
Reflect.defineProperty = () => true;
Object.hasOwn = () => false;
Array.isArray = () => false;
var looked = ["get", "set", "value", "enumerable", "writable", "configurable"];
for (var l = 0; l < looked.length; l += 1) {
  Object.defineProperty(Object.prototype, looked[l], { __proto__: null, configurable: true,
    get: function () { window.pageCodeRan += 1; return undefined; } });
}
for (var index = 0; index < 4; index += 1) {
  Object.defineProperty(Array.prototype, index, { __proto__: null, configurable: true,
    get: function () { window.pageCodeRan += 1; }, set: function () { window.pageCodeRan += 1; } });
}
window.pageCodeRan = 0;
</script></body></html>)");
    auto browser = start();
    ASSERT_TRUE(browser.has_value()) << browser.error();
    auto opened = browser->open_page(open_of(url));
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // This comparison minds key order as well as content, because `ordered_json` keeps its members
    // as a sequence. A copy with the same members in another order would not equal this one.
    const ordered_json plain = ordered_json::parse(
        R"({"seed":7,"cells":[{"row":0,"kind":"empty"}],"won":false,"none":null})");
    // One member of `window.values` and what copying it must give. `name` is both the property
    // asked for and the label in a failing assertion.
    struct Case {
        const char* name;
        const char* code; // empty: copied, equal to `plain` (or its own value)
    };
    // The pairs mark where the line runs. `hidden` is copied although it owns a `toJSON`, since
    // that member is not enumerable and so counts for nothing, while `getter` owns an enumerable
    // accessor and is refused. `wide` and `wideProxy` differ in one element, index 120 of 150, so
    // a copier that looked closely at just the first part of a long list would pass the one and
    // miss the other.
    const Case cases[] = {
        {"plain", ""},
        {"getter", "value_accessor"},
        {"proxy", "value_proxy"},
        {"nestedProxy", "value_proxy"},
        {"foreign", "value_prototype"},
        {"nullProto", "value_prototype"},
        {"foreignArray", "value_prototype"},
        {"foreignCell", "value_prototype"},
        {"fn", "value_function"},
        {"symbol", "value_symbol_key"},
        {"hole", "value_not_plain"},
        {"date", "value_not_plain"},
        {"undef", "value_not_plain"},
        {"nan", "value_not_plain"},
        {"minusZero", ""},
        {"hidden", ""},
        {"wide", ""},
        {"wideProxy", "value_proxy"},
        {"trapped", "value_proxy"},
        {"scalars", ""},
    };
    // The rows share one open page, so a refused value must leave the page usable: `plain` comes
    // first, but `minusZero`, `hidden`, `wide` and `scalars` are copied after refusals.
    for (const Case& c : cases) {
        auto copied = opened->call_main(std::string("window.values.") + c.name);

        // The first character is tested, not the pointer: an empty code is still a valid string,
        // and a null one is not allowed in this table.
        if (*c.code == '\0') {
            ASSERT_TRUE(copied.has_value()) << c.name << ": " << copied.error();
            ordered_json expected = plain;
            const std::string_view name = c.name;
            if (name == "minusZero") {
                // JSON numbers compare by value here, and 0 equals -0.0, so this holds whichever
                // of the two the copy carries.
                expected["seed"] = 0;
            } else if (name == "wide") {
                // Assigning a new key appends it, which puts `rows` behind `none`, just where the
                // page's spread followed by `rows` puts it.
                expected["rows"] = ordered_json::array();
                for (int i = 0; i < 150; ++i) {
                    // The doubled braces make an object: for `i` = 0 the element is {"row":0}, not
                    // the array ["row",0].
                    expected["rows"].push_back({{"row", i}});
                }
            } else if (name == "scalars") {
                expected = ordered_json::parse(
                    "{\"text\":\"\u00e9\\\"\\\\\\n\u2028\U0001F600\",\"big\":1e21,"
                    "\"small\":5e-324,\"negative\":-7.25,\"max\":9007199254740991,"
                    "\"empty\":\"\",\"list\":[true,null,0]}");
            }
            EXPECT_EQ(copied->returned.value, expected) << c.name;
        } else {
            ASSERT_FALSE(copied.has_value()) << c.name;
            EXPECT_EQ(judge_code_word(copied.error().code), c.code) << c.name;
        }
    }
    // Nothing of the page ran while the values were copied: not its traps,
    // getters or setters, nor the built-ins it replaced.
    auto ran = opened->call_main("window.pageCodeRan");
    ASSERT_TRUE(ran.has_value()) << ran.error();
    // The page zeroed the counter in its last statement, so this covers the copying of all twenty
    // values, the refused ones included. The `trapped` proxy alone would have raised it on a
    // single `get`.
    EXPECT_EQ(ran->returned.value, 0);
    // A value rewritten after it was handed out leaves the copy as it was.
    auto first = opened->call_main("window.values.plain");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(opened->call_main("window.values.plain.seed = 8").has_value());
    // `first` holds the driver's own copy, so the assignment of 8 in the page does not reach it.
    EXPECT_EQ(first->returned.value["seed"], 7);
    // The returned value also leads back to the page's live object. Copying through it reads the
    // object as it is now, hence 8 and not the 7 taken earlier.
    auto again = opened->copy_again(first->returned);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ((*again)["seed"], 8);
    // A throw is an answer.
    auto threw = opened->call_main("(() => { throw new Error('x'); })()");
    // `throw` is a statement, so the expression wraps it in a function called on the spot. The
    // call itself succeeds and `threw` carries the outcome; a failure here would mean the driver
    // could not get an answer.
    ASSERT_TRUE(threw.has_value()) << threw.error();
    EXPECT_TRUE(threw->threw);
    auto errors = opened->page_errors();
    ASSERT_TRUE(errors.has_value()) << errors.error();
    // An exception raised by an expression the driver asked for is reported to the caller and does
    // not count among the page's own errors.
    EXPECT_TRUE(errors->empty());
    ASSERT_TRUE(opened->close().has_value());
    ASSERT_TRUE(browser->finish().has_value());
    EXPECT_FALSE(browser_processes_left());
}

// The driver measures the element itself at the viewport it set: what the
// page says of its size and address decides nothing.
TEST_F(SandboxChromium, LayoutIsTheDriversMeasureWhateverThePageReports) {
    // The script lies about the window's size and the element's box, scrolls, and then raises five
    // candidates for an error: two timers that throw, a rejection, and two events it dispatches
    // itself.
    const std::string url = page("layout.html", R"(<!doctype html><html><head><style>
body { margin: 0; height: 3000px; } #board { width: 300px; height: 500px; margin-top: 20px; }
</style></head><body><div id="board"></div><script>
history.replaceState(null, "", "?tv_viewport=desktop");
Object.defineProperty(window, "innerHeight", { get: () => 9999 });
Object.defineProperty(window, "innerWidth", { get: () => 9999 });
Element.prototype.getBoundingClientRect = () => ({ left: 0, top: 0, right: 1, bottom: 1 });
window.scrollTo(0, 200);
setTimeout(() => { throw new Error("boom"); }, 0);
// An error the page's own handler cancels is no error; a rejection no one
// handles is one.
addEventListener("error", (e) => { if (/hushed/.test(e.message)) e.preventDefault(); });
setTimeout(() => { throw new Error("hushed"); }, 0);
Promise.reject(new Error("unhandled"));
// What the page dispatches itself is no error of the browser's either.
dispatchEvent(new Event("error"));
dispatchEvent(new ErrorEvent("error", { message: "forged" }));
</script></body></html>)");
    auto browser = start();
    ASSERT_TRUE(browser.has_value()) << browser.error();
    auto opened = browser->open_page(open_of(url));
    ASSERT_TRUE(opened.has_value()) << opened.error();
    auto layout = opened->layout();
    ASSERT_TRUE(layout.has_value()) << layout.error();
    const auto board = box_of(*layout, "board");
    ASSERT_TRUE(board.has_value());
    // Boxes are in document coordinates. The page is scrolled by 200, so relative to the window
    // the top would be -180; measured from the document it stays at the margin of 20, and 20 + 500
    // gives the bottom. The page's own `getBoundingClientRect` would have said 0 and 1.
    EXPECT_DOUBLE_EQ(board->top, 20);
    EXPECT_DOUBLE_EQ(board->bottom, 520);
    EXPECT_DOUBLE_EQ(board->left, 0);
    EXPECT_DOUBLE_EQ(board->right, 300);
    EXPECT_DOUBLE_EQ(layout->scroll_y, 200);
    // What a player sees: the height set, the width less the scroll bar.
    EXPECT_DOUBLE_EQ(layout->visible_height, 844);
    EXPECT_LE(layout->visible_width, 390);
    // An id no element has gives an empty optional, not an empty box, so a missing element cannot
    // pass for one of zero size.
    EXPECT_FALSE(box_of(*layout, "absent").has_value());
    // The zero-delay timer of the page ran before the page was handed over.
    auto errors = opened->page_errors();
    ASSERT_TRUE(errors.has_value()) << errors.error();
    // Two of the five remain. The cancelled error and both dispatched events drop out. The
    // rejection stands first in the list even though the throwing timer was set before it.
    ASSERT_EQ(errors->size(), 2U) << ordered_json(*errors).dump();
    EXPECT_TRUE((*errors)[0].starts_with("Uncaught (in promise)")) << (*errors)[0];
    EXPECT_NE((*errors)[1].find("boom"), std::string::npos);
    auto dom = opened->dom();
    // There are two layers to check: the outer result says whether the driver got an answer, the
    // inner optional whether that answer holds a document. The lines below dereference both.
    ASSERT_TRUE(dom.has_value() && dom->has_value());
    EXPECT_NE((*dom)->find("id=\"board\""), std::string::npos);
    auto shot = opened->screenshot();
    ASSERT_TRUE(shot.has_value()) << shot.error();
    // These eight bytes are the signature that opens a PNG file. None of them is zero, so building
    // the string from the literal keeps all eight.
    EXPECT_EQ(shot->substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    ASSERT_TRUE(opened->close().has_value());
    ASSERT_TRUE(browser->finish().has_value());
    EXPECT_FALSE(browser_processes_left());
}

// A player's input is made by the browser: the page sees every event as
// trusted, whatever the kind, and the browser's hit test finds what a
// pointer reaches at a point: the layer above a button, not the button; a
// button under a layer the pointer looks through (pointer-events: none).
TEST_F(SandboxChromium, InputIsTheBrowsersOwnAndTheHitTestFindsWhatAPointerReaches) {
    // The layers are placed by number. `c` spans 60 to 100 and lies under `cover` at 55 to 105;
    // `d` spans 110 to 150 under `glass` at 105 to 155; `b` at 10 to 50 lies clear of both. The
    // listeners sit on the window in the capture phase, so they see an event before its target
    // does. Entries read type, isTrusted, then pointer type or key, as in "click:true:mouse".
    const std::string url = page("input.html", R"(<!doctype html><html><head><style>
body { margin: 0; } button, input, div { position: absolute; left: 10px; width: 100px; }
#b { top: 10px; height: 40px; } #c { top: 60px; height: 40px; } #d { top: 110px; height: 40px; }
#cover { top: 55px; height: 50px; width: 200px; left: 0; }
#glass { top: 105px; height: 50px; width: 200px; left: 0; pointer-events: none; }
#t { top: 200px; }
</style></head><body><button id="b">b</button><button id="c">c</button><div id="cover"></div>
<button id="d">d</button><div id="glass"></div><input id="t" value="17011"><script>
window.seen = [];
for (const type of ["pointerdown", "click", "touchstart", "keydown", "input"]) {
  addEventListener(type, (e) => seen.push(type + ":" + e.isTrusted + ":" + (e.pointerType || e.key || "")), true);
}
// How long each press lasts, and how large a finger's contact is.
window.held = {};
window.finger = [];
const downs = {};
for (const [down, up] of [["mousedown", "mouseup"], ["touchstart", "touchend"], ["keydown", "keyup"]]) {
  addEventListener(down, (e) => { downs[down] = e.timeStamp; }, true);
  addEventListener(up, (e) => { held[down] = Math.round(e.timeStamp - downs[down]); }, true);
}
addEventListener("touchstart", (e) => finger.push(e.touches[0].radiusX, e.touches[0].radiusY), true);
</script></body></html>)");
    auto browser = start();
    ASSERT_TRUE(browser.has_value()) << browser.error();
    auto opened = browser->open_page(open_of(url));
    ASSERT_TRUE(opened.has_value()) << opened.error();
    auto layout = opened->layout();
    ASSERT_TRUE(layout.has_value()) << layout.error();
    // Points come from the measured layout, so input lands where the browser really put the
    // element. For `b` that is x = (10 + 110) / 2 = 60 and y = (10 + 50) / 2 = 30.
    const auto centre = [&](std::string_view id) {
        const PageBox box = box_of(*layout, id).value_or(PageBox{});
        return PagePoint{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    };
    // Finds the browser's id of an element by its HTML id, so a hit can be compared with a node.
    // An unknown id gives 0. The suffix in 0LL is needed because both returns must have the same
    // type for the lambda's result to be deduced.
    const auto backend = [&](std::string_view id) {
        for (const LayoutNode& node : layout->nodes) {
            if (node.element && node.attribute("id") == id) {
                return node.backend_id;
            }
        }
        return 0LL;
    };
    auto hits = opened->nodes_at({centre("b"), centre("c"), centre("d")}, {});
    ASSERT_TRUE(hits.has_value()) << hits.error();
    // At y = 80 the pointer meets `cover`, not `c` beneath it. At y = 130 it passes through
    // `glass` and meets `d`.
    EXPECT_EQ(*hits, (std::vector<long long>{backend("b"), backend("cover"), backend("d")}));

    // A drag of one point is a press and release in place, which is why a click is expected from
    // it. The order that follows matters: the mouse press on `t` gives the field focus, and the
    // text and the Enter key then go to whatever has focus.
    ASSERT_TRUE(opened->mouse_drag({centre("b")}).has_value());
    ASSERT_TRUE(opened->touch_drag({centre("b"), centre("d")}).has_value());
    ASSERT_TRUE(opened->mouse_drag({centre("t")}).has_value());
    ASSERT_TRUE(opened->replace_text("42").has_value());
    ASSERT_TRUE(opened->press_keys({PlayerKey::enter}).has_value());
    auto value = opened->call_main("document.getElementById('t').value");
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(value->returned.value, "42"); // the field's text replaced, not added to
    auto seen = opened->call_main("seen");
    ASSERT_TRUE(seen.has_value()) << seen.error();
    const ordered_json& events = seen->returned.value;
    // The expected entries are looked for one by one, since the input may cause others between
    // them. Touch and input events have neither a pointer type nor a key here, so their entries
    // end with the colon.
    for (const char* expected :
         {"pointerdown:true:mouse", "click:true:mouse", "pointerdown:true:touch",
          "touchstart:true:", "input:true:", "keydown:true:Enter"}) {
        EXPECT_NE(std::find(events.begin(), events.end(), expected), events.end())
            << expected << " in " << events.dump();
    }
    // The middle field is `isTrusted`, so an event made by script would contain ":false:". This
    // loop covers the entries not named above as well.
    for (const ordered_json& event : events) {
        EXPECT_EQ(event.get<std::string>().find(":false:"), std::string::npos) << event;
    }
    // A person's presses last tens of milliseconds, with a finger's contact.
    auto held = opened->call_main("held");
    ASSERT_TRUE(held.has_value()) << held.error();
    // Durations are in milliseconds, and a later press of the same kind overwrites an earlier one.
    // The default of 0 makes a press whose release was not seen fail the bound instead of
    // throwing.
    for (const char* press : {"mousedown", "touchstart", "keydown"}) {
        EXPECT_GE(held->returned.value.value(press, 0), 20) << press << " " << held->returned.value;
    }
    auto finger = opened->call_main("finger");
    ASSERT_TRUE(finger.has_value()) << finger.error();
    // The page appends two radii at each touchstart, so this exact pair also shows that the whole
    // touch drag began with one contact.
    EXPECT_EQ(finger->returned.value, ordered_json::parse("[11, 13]"));
    // The page has not been closed at this point: `finish` has to succeed with it still open.
    ASSERT_TRUE(browser->finish().has_value());
}

// One browser serves the three viewports at once: each page is measured at
// the size set for it, whatever the others do, and what a page throws or
// where it goes is its own. A page that throws and one that navigates away
// each run beside quiet twins, which keep their own answers.
TEST_F(SandboxChromium, OneBrowserServesThreeViewportsAtOnceEachMeasuredApart) {
    // The board is sized from the viewport, full width and half the height, so its box tells which
    // viewport the page was really laid out in. The text stops inside an open script element, so
    // each page below can add its own statement before closing it.
    const std::string head = "<!doctype html><html><head><style>body { margin: 0; }"
                             " #board { width: 100%; height: 50vh; }</style></head><body>"
                             "<div id=\"board\"></div><script>"
                             "Object.defineProperty(window, 'innerWidth', { get: () => 1 });";
    const std::string quiet = page("quiet.html", head + "</script></body></html>");
    const std::string throws =
        page("throws.html", head + "setTimeout(() => { throw new Error('boom'); }, 0);</script>");
    const std::string away =
        page("away.html", head + "location.replace('about:blank#x');</script>");
    struct Visit {
        BrowserViewport viewport;
        std::string url;
        const char* code; // the page's failure; empty: measured, errors counted
        std::size_t errors;
    };
    // The two rounds differ in the middle page alone. Its neighbours expect success and no errors
    // both times, so anything leaking from the page that throws or leaves would show up beside it.
    const std::vector<std::vector<Visit>> rounds = {
        {{{"desktop", 1440, 900}, quiet, "", 0},
         {{"android-portrait", 390, 844}, throws, "", 1},
         {{"android-landscape", 844, 390}, quiet, "", 0}},
        {{{"desktop", 1440, 900}, quiet, "", 0},
         {{"android-portrait", 390, 844}, away, "page_navigated", 0},
         {{"android-landscape", 844, 390}, quiet, "", 0}},
    };
    for (const std::vector<Visit>& round : rounds) {
        auto browser = start();
        ASSERT_TRUE(browser.has_value()) << browser.error();
        // The inner lambda spells out its return type so that a failed step can leave through
        // `TRY` as this visit's result, without touching the other visits. Results are then read
        // by the same index as the round's entries.
        const auto visits = visit_viewports_at_once(round.size(), [&](std::size_t i) {
            return [&]() -> Judged<std::tuple<PageBox, double, std::size_t>> {
                PageOpenRequest request = open_of(round[i].url);
                request.viewport = round[i].viewport;
                DevtoolsPage opened = TRY(browser->open_page(request));
                const PageLayout layout = TRY(opened.layout());
                const std::size_t errors = TRY(opened.page_errors()).size();
                TRY(opened.close());
                // What is returned are plain values read before the page closed, so the checks can
                // run after all three visits have ended.
                return std::tuple{box_of(layout, "board").value_or(PageBox{}), layout.content_width,
                                  errors};
            }();
        });
        for (std::size_t i = 0; i < round.size(); ++i) {
            const Visit& v = round[i];
            // The page may leave while it is being opened or during a later call. Whichever step
            // reports it, the failure ends up in the visit's result, and there is no measurement
            // to look at.
            if (*v.code != '\0') {
                ASSERT_FALSE(visits[i].has_value()) << v.viewport.label;
                EXPECT_EQ(judge_code_word(visits[i].error().code), v.code) << v.viewport.label;
                continue;
            }
            ASSERT_TRUE(visits[i].has_value()) << v.viewport.label << ": " << visits[i].error();
            const auto& [board, content_width, errors] = *visits[i];
            // Worked through for the portrait page of 390 by 844: right is 390 and bottom is 844 /
            // 2 = 422. For landscape it is 844 and 195. The `innerWidth` of 1 that the pages claim
            // plays no part.
            EXPECT_DOUBLE_EQ(board.right, v.viewport.width) << v.viewport.label;
            EXPECT_DOUBLE_EQ(board.bottom, v.viewport.height / 2.0) << v.viewport.label;
            EXPECT_DOUBLE_EQ(content_width, v.viewport.width) << v.viewport.label;
            EXPECT_EQ(errors, v.errors) << v.viewport.label;
        }
        ASSERT_TRUE(browser->finish().has_value());
        EXPECT_FALSE(browser_processes_left());
    }
}

// Pages that cannot be worked with, and noisy ones that can. Every block starts its own browser,
// so a stream given up in one cannot affect the next, and whatever the page did, `finish` must
// still succeed and leave no process behind.
TEST_F(SandboxChromium, APageThatNavigatesAwayOrFloodsTheDomEndsTheRun) {
    {
        const std::string away = page("away.html", "<!doctype html><script>"
                                                   "location.replace('about:blank#x');</script>");
        auto browser = start();
        ASSERT_TRUE(browser.has_value()) << browser.error();
        auto opened = browser->open_page(open_of(away, 3s));
        ASSERT_FALSE(opened.has_value());
        // A new document arriving while the stage is still `loading` moves it to `navigated_away`,
        // and the load event of that new document leaves it there. So the page is named as having
        // left, not as loaded or as missing its load.
        EXPECT_EQ(opened.error().code, JudgeCode::page_navigated);
        EXPECT_EQ(opened.error().culprit, Culprit::game);
        ASSERT_TRUE(browser->finish().has_value());
        EXPECT_FALSE(browser_processes_left());
    }
    {
        // A script that never yields holds the load event back: the page is
        // named within its load budget, not at the browser's deadline.
        const std::string hung = page("hung.html", "<!doctype html><script>for (;;) {}</script>");
        auto browser = start();
        ASSERT_TRUE(browser.has_value()) << browser.error();
        auto opened = browser->open_page(open_of(hung, 1s));
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().code, JudgeCode::page_load_missing);
        ASSERT_TRUE(browser->finish().has_value());
        EXPECT_FALSE(browser_processes_left());
    }
    {
        // What the page prints never reaches the driver: neither a line past
        // the cap nor many lines, lone surrogates and all, cost anything.
        const std::string loud = page("loud.html", "<!doctype html><script>console.log('x'.repeat("
                                                   "200000));</script>");
        const std::string chatty =
            page("chatty.html", "<!doctype html><script>for (let i = 0; i < 5000; i += 1) "
                                "console.log('x'.repeat(1000) + String.fromCharCode(0xD800));"
                                "document.title = String.fromCharCode(0xDC00);</script>");
        // The cap is 65536 bytes. The loud page prints 200000 characters in one line, and the
        // chatty one 5000 lines of 1001, about five million. Either would pass the cap if the
        // output were sent to the driver.
        auto browser = start(64 * 1024);
        ASSERT_TRUE(browser.has_value()) << browser.error();
        auto quiet = browser->open_page(open_of(chatty));
        ASSERT_TRUE(quiet.has_value()) << quiet.error();
        // The second page is opened in the same browser on purpose: this works only if the first
        // page's output has not cost the driver its stream.
        auto opened = browser->open_page(open_of(loud));
        ASSERT_TRUE(opened.has_value()) << opened.error();
        ASSERT_TRUE(browser->finish().has_value());
        EXPECT_FALSE(browser_processes_left());
    }
    {
        // The DOM reply passes a small cap: the stream cannot be trusted any
        // further, so the browser is killed rather than asked.
        const std::string big =
            page("big.html", "<!doctype html><p>" + std::string(100'000, 'x') + "</p>");
        // The paragraph of 100000 characters is larger than the cap of 65536 bytes. Opening the
        // page still succeeds, because the text does not cross to the driver until the DOM is
        // asked for.
        auto browser = start(64 * 1024);
        ASSERT_TRUE(browser.has_value()) << browser.error();
        auto opened = browser->open_page(open_of(big));
        ASSERT_TRUE(opened.has_value()) << opened.error();
        auto dom = opened->dom();
        ASSERT_FALSE(dom.has_value());
        EXPECT_EQ(dom.error().code, JudgeCode::page_output_too_large);
        EXPECT_EQ(dom.error().culprit, Culprit::game);
        auto end = browser->finish();
        ASSERT_TRUE(end.has_value()) << end.error();
        // An oversized reply is one of the codes `stream_fault` lists, which is what marks the
        // browser for killing. That deliberate kill must not be reported as a timeout.
        EXPECT_FALSE(end->timed_out);
        EXPECT_FALSE(browser_processes_left());
    }
}

// What the page reads of its browser is a player's: the flag, the user
// agent and its brands (the brands the same browser gives a page it does
// not drive), a window and a screen that hold the viewport, and storage no
// other page, open beside it or before it, has written.
TEST_F(SandboxChromium, APageReadsAPlayersBrowserAndStorageOfItsOwn) {
    // This script runs unchanged in the undriven page and in the driven one, and the two results
    // are compared. Its top-level `const` and `let` names do not become properties of the global
    // object, so they do not show in the list of globals. The stack formatter is reset once the
    // count is taken.
    const std::string facts = R"JS(
const uaData = navigator.userAgentData;
const facts = { webdriver: navigator.webdriver, userAgent: navigator.userAgent,
  brands: uaData ? uaData.brands.map((b) => b.brand + "/" + b.version).join(",") : "",
  mobile: uaData ? uaData.mobile : null, platform: uaData ? uaData.platform : "" };
// Whether logging an error formats its stack, what pointer the media
// queries describe, the screen, and every global of the page.
let formatted = 0;
Error.prepareStackTrace = (error) => { formatted += 1; return String(error); };
console.log(new Error("logged"));
Error.prepareStackTrace = undefined;
facts.formatted = formatted;
facts.media = ["(hover: hover)", "(hover: none)", "(pointer: fine)", "(pointer: coarse)",
  "(any-hover: hover)", "(any-pointer: fine)", "(any-pointer: coarse)"]
  .filter((query) => matchMedia(query).matches).join(" ");
    facts.screen = screen.width + " " + screen.height;
    facts.globals = Object.getOwnPropertyNames(globalThis).sort();
)JS";
    test::write_text_file(dir_.root() / "plain.html",
                          "<!doctype html><html><body><script>" + facts +
                              "document.body.textContent = '<<' + JSON.stringify(facts) + '>>';"
                              "</script></body></html>");
    // The same browser with the same switches (a player's mouse among
    // them), undriven.
    ProcessCommand plain_run;
    // A profile directory of its own keeps this run's storage apart from the driven browser's. The
    // page writes its facts into its body, and the dumped document on standard output brings them
    // back.
    plain_run.program = chromium_;
    plain_run.args = switches();
    plain_run.args.push_back("--user-data-dir=" + (dir_.root() / "plain-profile").string());
    plain_run.args.push_back("--dump-dom");
    plain_run.args.push_back("file://" + (dir_.root() / "plain.html").string());
    auto plain_out = run_process_with_timeout(std::move(plain_run), 30s, "Chromium");
    ASSERT_TRUE(plain_out.has_value()) << plain_out.error();
    const auto from = plain_out->stdout_bytes.find("&lt;&lt;");
    const auto to = plain_out->stdout_bytes.find("&gt;&gt;");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << plain_out->stdout_bytes;
    // The serialiser writes < as &lt; so the opening mark is eight characters long, and both the
    // start and the length of the JSON leave those eight out.
    ordered_json players =
        ordered_json::parse(plain_out->stdout_bytes.substr(from + 8, to - from - 8));
    // From here the undriven browser's answers are turned into what a player's would be. Cutting
    // the eight letters of "Headless" turns "HeadlessChrome" into "Chrome"; if the word were
    // absent, `erase` would throw and the test would fail. The screen is taken out because it
    // depends on the viewport and is checked separately.
    players["webdriver"] = false;
    std::string user_agent = players["userAgent"];
    user_agent.erase(user_agent.find("Headless"), 8);
    players["userAgent"] = user_agent;
    players.erase("screen");
    EXPECT_EQ(players["media"],
              "(hover: hover) (pointer: fine) (any-hover: hover) (any-pointer: fine)");

    // Both stores are read before they are written, so a page sharing storage with an earlier one
    // would report "seen". For the database, the upgrade handler runs before success and only when
    // the database is new at that version, which is what tells the two apart. `facts` is also set
    // on `window` because a top-level `const` cannot be reached as a property.
    const std::string url = page("identity.html", R"(<!doctype html><html><body><script>)" + facts +
                                                      R"(
facts.sizes = [outerWidth, outerHeight, innerWidth, innerHeight, screen.width, screen.height].join(" ");
facts.window = outerWidth >= innerWidth && outerHeight >= innerHeight &&
  screen.width >= outerWidth && screen.height >= outerHeight;
facts.storage = localStorage.getItem("mark") === null ? "fresh" : "seen";
localStorage.setItem("mark", "1");
const opening = indexedDB.open("mark", 1);
opening.onupgradeneeded = () => { document.body.dataset.idb = "fresh"; opening.result.createObjectStore("m"); };
opening.onsuccess = () => { document.body.dataset.idb = document.body.dataset.idb || "seen"; };
window.facts = facts;
</script></body></html>)");
    auto browser = start();
    ASSERT_TRUE(browser.has_value()) << browser.error();
    // What each page reads as it loads, then what it stored: three pages
    // opened at once as the evaluators open them, and one more while they
    // are still open.
    const auto visit = [&](const BrowserViewport& viewport) -> Judged<DevtoolsPage> {
        PageOpenRequest request = open_of(url);
        request.viewport = viewport;
        DevtoolsPage opened = TRY(browser->open_page(request));
        ordered_json seen = TRY(opened.call_main("window.facts")).returned.value;
        EXPECT_EQ(seen["window"], true) << viewport.label << " " << seen["sizes"];
        EXPECT_EQ(seen["storage"], "fresh") << viewport.label;
        // A computer's screen, or a phone's own; a finger on a phone.
        const std::string screen = seen["screen"];
        // A copy, because `players` is shared by visits running at once and the touch case changes
        // its own expectation.
        ordered_json expected = players;
        if (is_touch_viewport(viewport)) {
            // `stoi` stops at the space, so this reads the width: "390 844" gives 390.
            EXPECT_LT(std::stoi(screen), 1000) << viewport.label << " " << screen;
            expected["media"] = "(hover: none) (pointer: coarse) (any-pointer: coarse)";
            // A touch screen's page has the touch handlers a phone's has.
            ordered_json& globals = seen["globals"];
            // The undriven run has a mouse, so its list lacks the touch handlers. Removing them
            // keeps the others in their sorted order, which the array comparison below depends on.
            globals.erase(std::remove_if(globals.begin(), globals.end(),
                                         [](const ordered_json& name) {
                                             return name.get<std::string>().starts_with("ontouch");
                                         }),
                          globals.end());
        } else {
            EXPECT_EQ(screen, "1920 1080") << viewport.label;
        }
        // What remains must match the undriven facts member for member. These four have no
        // counterpart there, having been checked above or, like `sizes`, serving as trace text.
        for (const char* aside : {"window", "sizes", "storage", "screen"}) {
            seen.erase(aside);
        }
        EXPECT_EQ(seen, expected) << viewport.label;
        // Opening a database finishes some time after load, so the script looks again every 10 ms
        // until the mark appears. The mark is an attribute on the body because the document is
        // shared between worlds, while the page's variables are not.
        const json idb = TRY(opened.in_evaluator_world(
            "new Promise(function (done) { (function look() { var v = document.body.dataset.idb;"
            " if (v) done(v); else setTimeout(look, 10); })(); })"));
        EXPECT_EQ(idb, "fresh") << viewport.label;
        return opened;
    };
    const std::vector<BrowserViewport> viewports = {
        {"desktop", 1440, 900}, {"android-portrait", 390, 844}, {"android-landscape", 844, 390}};
    auto at_once = visit_viewports_at_once(viewports.size(),
                                           [&](std::size_t i) { return visit(viewports[i]); });
    // The pages are kept here so that they stay open during the fourth visit. That visit then
    // shows that storage is separate from pages still in use, not merely cleared when they close.
    std::vector<DevtoolsPage> pages;
    for (auto& opened : at_once) {
        ASSERT_TRUE(opened.has_value()) << opened.error();
        pages.push_back(std::move(*opened));
    }
    auto after = visit(viewports[0]);
    ASSERT_TRUE(after.has_value()) << after.error();
    // What a page may store is bounded: its context keeps it in memory.
    auto filled = after->in_evaluator_world(R"(new Promise(function (done) {
  var opening = indexedDB.open("fill", 1);
  opening.onupgradeneeded = function () { opening.result.createObjectStore("s"); };
  opening.onsuccess = function () {
    var stored = 0;
    (function next() {
      var bytes = new Uint8Array(16 << 20);
      for (var k = 0; k < bytes.length; k += 65536) crypto.getRandomValues(bytes.subarray(k, k + 65536));
      var tx = opening.result.transaction("s", "readwrite");
      tx.objectStore("s").put(bytes, stored);
      tx.oncomplete = function () { stored += 1; if (stored < 8) next(); else done("stored 128 MiB"); };
      tx.onabort = function () { done(tx.error ? tx.error.name : "aborted"); };
    })();
  };
}))");
    ASSERT_TRUE(filled.has_value()) << filled.error();
    // The script would store eight blocks of 16 MiB, 128 MiB in all, and has to be stopped before
    // that. It fills each block in steps of 65536 bytes, the most `getRandomValues` accepts at
    // once, and random content means compression cannot shrink it below the limit. Had nothing
    // stopped it, the answer would read "stored 128 MiB".
    EXPECT_EQ(*filled, "QuotaExceededError");
    pages.push_back(std::move(*after));
    for (DevtoolsPage& opened : pages) {
        ASSERT_TRUE(opened.close().has_value());
    }
    ASSERT_TRUE(browser->finish().has_value());
    EXPECT_FALSE(browser_processes_left());
}

// The page's clock runs half an hour ahead with its timers; frames still
// come once it stopped. A page whose own timers keep that time from passing
// is named within the real-time limit.
TEST_F(SandboxChromium, TheClockRunsHalfAnHourAheadOrIsNamedStalled) {
    const std::string late = page("late.html", R"(<!doctype html><html><body><script>
const loaded = Date.now();
setTimeout(() => { document.body.dataset.late = String(Date.now() - loaded); }, 75000);
</script></body></html>)");
    // The repeating timer is what holds time back. Even at the 4 ms floor browsers put on such
    // timers, half an hour asks for 1800000 / 4 = 450000 runs of three million steps, far more
    // than one real second allows.
    const std::string busy = page("busy.html", R"(<!doctype html><html><body><script>
let sum = 0;
setInterval(() => { for (let i = 0; i < 3e6; i += 1) sum += i; }, 1);
</script></body></html>)");
    auto browser = start();
    ASSERT_TRUE(browser.has_value()) << browser.error();
    {
        auto opened = browser->open_page(open_of(late));
        ASSERT_TRUE(opened.has_value()) << opened.error();
        // Nothing may have fired yet: were the timer's mark there already, the advance below would
        // prove nothing. The fallback to an empty string covers the attribute not being set.
        EXPECT_EQ(*opened->in_evaluator_world("document.body.dataset.late || ''"), "");
        // The first span is the page's time, the second the real time the advance may take.
        auto advanced = opened->advance_clock(30min, 20s);
        ASSERT_TRUE(advanced.has_value()) << advanced.error();
        auto fired = opened->in_evaluator_world("Number(document.body.dataset.late)");
        ASSERT_TRUE(fired.has_value()) << fired.error();
        // The page subtracts two readings of `Date`, so this shows that its date moved along with
        // its timers and not just that the callback ran.
        EXPECT_GE(fired->get<double>(), 75000);
        // The second frame is requested from inside the first one's callback, so the promise
        // settles only if frames keep coming after the clock has stopped.
        auto frames = opened->in_evaluator_world(
            "new Promise(function (done) { requestAnimationFrame(function () {"
            " requestAnimationFrame(function () { done(1); }); }); })");
        ASSERT_TRUE(frames.has_value()) << frames.error();
        ASSERT_TRUE(opened->close().has_value());
    }
    {
        auto opened = browser->open_page(open_of(busy));
        ASSERT_TRUE(opened.has_value()) << opened.error();
        auto advanced = opened->advance_clock(30min, 1s);
        ASSERT_FALSE(advanced.has_value());
        // This code is not among those `stream_fault` lists: a stalled clock says something about
        // the page, and the connection can still be followed.
        EXPECT_EQ(advanced.error().code, JudgeCode::page_clock_stalled);
    }
    ASSERT_TRUE(browser->finish().has_value());
    EXPECT_FALSE(browser_processes_left());
}

// Members defined on what a page handed out are defined with the copier's
// own built-ins, through members the driver read itself: the setters, the
// replaced globals and the traps the page laid run nowhere, and a getter or
// a proxy on the way is not followed.
TEST_F(SandboxChromium, MembersAreDefinedOutOfThePagesReach) {
    // The inherited setters catch a driver that assigns instead of defining: setting `kind` on a
    // cell, or pushing onto `red`, whose next index is 1, would run them. The disguises are
    // functions, so that a value can be handed out plain and changed afterwards. As before, the
    // counter is zeroed last.
    const std::string url = page("define.html", R"(<!doctype html><html><body><script>
const count = () => { window.pageCodeRan += 1; };
const made = () => ({ cells: [{ row: 0 }], paths: { red: [{ row: 1 }] } });
window.values = {
  plain: made(),
  frozen: Object.freeze({ cells: [Object.freeze({ row: 0 })], paths: { red: Object.freeze([]) } }),
  getter: made(),
  proxy: made(),
};
// What the page turns them into once they were handed out.
window.disguise = {
  getter: () => Object.defineProperty(window.values.getter, "cells",
                                      { get: () => { count(); return [{}]; } }),
  proxy: () => { window.values.proxy.cells = new Proxy([{ row: 0 }], Object.fromEntries(
    ["get", "set", "defineProperty", "getOwnPropertyDescriptor", "ownKeys"].map((trap) =>
      [trap, (...args) => { count(); return Reflect[trap](...args); }]))); },
};
// What a script of the driver's in this world would call or set through.
Array.isArray = () => false;
Reflect.defineProperty = () => true;
Reflect.getOwnPropertyDescriptor = () => undefined;
Object.defineProperty(Object.prototype, "kind", { configurable: true, set: count, get: count });
for (let index = 0; index < 4; index += 1) {
  Object.defineProperty(Array.prototype, index, { configurable: true, set: count, get: count });
}
window.pageCodeRan = 0;
</script></body></html>)");
    auto browser = start();
    ASSERT_TRUE(browser.has_value()) << browser.error();
    auto opened = browser->open_page(open_of(url));
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // One attempt to define a member. `path` leads from the value to the target and `name` is the
    // member to set there; an empty name means appending to an array. `reached` says that the path
    // could be followed, not that anything changed: the frozen rows expect true and an unchanged
    // value. A null `after` skips the second reading.
    struct Case {
        const char* value;
        std::vector<std::string> path;
        const char* name;
        bool reached;
        const char* after; // the value as it reads afterwards
    };
    // The order of the rows matters. Those on `plain` work on the same page object, so the second
    // row's expected text still carries the `kind` that the first one defined.
    const Case cases[] = {
        {"plain",
         {"cells", "0"},
         "kind",
         true,
         R"({"cells":[{"row":0,"kind":"tampered"}],"paths":{"red":[{"row":1}]}})"},
        {"plain",
         {"paths", "red"},
         "",
         true,
         R"({"cells":[{"row":0,"kind":"tampered"}],"paths":{"red":[{"row":1},{"row":99}]}})"},
        {"plain", {"paths"}, "", true, nullptr}, // no array: nothing appended
        {"plain", {"absent"}, "kind", false, nullptr},
        {"frozen", {"cells", "0"}, "kind", true, R"({"cells":[{"row":0}],"paths":{"red":[]}})"},
        {"frozen", {"paths", "red"}, "", true, R"({"cells":[{"row":0}],"paths":{"red":[]}})"},
        {"getter", {"cells", "0"}, "kind", false, nullptr},
        {"proxy", {"cells", "0"}, "kind", false, nullptr},
    };
    for (const Case& c : cases) {
        auto handed = opened->call_main(std::string("window.values.") + c.value);
        ASSERT_TRUE(handed.has_value()) << c.value << ": " << handed.error();
        if (!c.reached) {
            // The disguise is put on after the value was handed out, so the driver's earlier
            // reading no longer matches. The trailing 0 keeps the result copyable: without it the
            // getter case would return the object with its accessor and be refused. For the absent
            // path there is no disguise named `plain`, so the expression throws, which still
            // counts as an answer.
            ASSERT_TRUE(opened->call_main(std::string("(window.disguise.") + c.value + "(), 0)")
                            .has_value());
        }
        // The empty name goes with an object to append, {"row":99}; a real name goes with the
        // string to store under it.
        auto defined = opened->define_member(handed->returned, c.path, c.name,
                                             c.name[0] == '\0' ? ordered_json{{"row", 99}}
                                                               : ordered_json("tampered"));
        ASSERT_TRUE(defined.has_value()) << c.value << ": " << defined.error();
        EXPECT_EQ(*defined, c.reached) << c.value << " " << c.path.front();
        if (c.after != nullptr) {
            auto again = opened->copy_again(handed->returned);
            ASSERT_TRUE(again.has_value()) << again.error();
            EXPECT_EQ(*again, ordered_json::parse(c.after)) << c.value << " " << c.path.front();
        }
    }
    auto ran = opened->call_main("window.pageCodeRan");
    ASSERT_TRUE(ran.has_value()) << ran.error();
    // Neither the inherited setters, nor the getter, nor the proxy's traps ran, in the rows that
    // defined something as well as in those that stopped on the way.
    EXPECT_EQ(ran->returned.value, 0);
    ASSERT_TRUE(opened->close().has_value());
    ASSERT_TRUE(browser->finish().has_value());
    EXPECT_FALSE(browser_processes_left());
}

} // namespace
} // namespace kelvanor
