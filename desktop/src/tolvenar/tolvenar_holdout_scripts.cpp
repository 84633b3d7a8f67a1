/*
 * Holds the two scripts as raw text; the prelude collects page errors in a global array, and the
 * controller judges the game. The controller takes the binding and removes it from the page,
 * captures the built-ins it needs, then waits for the load event. Desktop mode runs four groups of
 * checks and counts each one; the other modes draw one path, check the layout after 40 ms and
 * count 1. Just before success it reads the prelude's array, so both scripts must be installed. A
 * single report follows: nonce, ":ok:", count and attestation, or nonce and ":fail".
 */
#include "tolvenar/tolvenar_holdout_scripts.hpp"

namespace kelvanor {

// An uncaught Error('boom') is stored as "Error: boom"; a falsy thrown value such as 0 falls back
// to the event's message, then to a fixed word. Entries are written by index, so a page that
// replaces Array.prototype.push doesn't stop the recording. If the page swaps the array for
// something else, note() drops the text, but the controller counts a non-array as an error, so the
// run still fails. The array must exist before page code runs, since an error raised before the
// listeners are added would leave no entry.
const std::string_view kHoldoutPrelude = R"JS((() => {
  "use strict";
  globalThis.__TOLVENAR_PAGE_ERRORS__ = [];
  const note = (text) => {
    const errors = globalThis.__TOLVENAR_PAGE_ERRORS__;
    if (Array.isArray(errors)) errors[errors.length] = String(text);
  };
  addEventListener("error", (event) => note(event.error || event.message || "page_error"));
  addEventListener("unhandledrejection", (event) => note(event.reason || "unhandled_rejection"));
})();)JS";

// Everything the checks need is captured before the page's own code runs, so
// a page that replaces JSON.stringify, the timers or the attribute writer
// changes nothing here. Strict mode keeps the controller's functions out of
// reach of a page that walks callers or stack frames.
const std::string_view kHoldoutControllerTemplate = R"JS((() => {
  "use strict";
  const bindingName = "__TOLVENAR_BINDING__";
  const report = globalThis[bindingName];
  try { delete globalThis[bindingName]; } catch (_) {}
  if (window !== window.top || typeof report !== "function") return;
  const nonce = "__TOLVENAR_NONCE__";
  const attestation = "__TOLVENAR_ATTESTATION__";
  const contract = __TOLVENAR_VISIBLE_CONTRACT__;
  const hiddenSeeds = __TOLVENAR_HIDDEN_SEEDS__;
  const stringify = JSON.stringify;
  const timer = setTimeout;
  const ownKeys = Object.keys;
  const imul = Math.imul;
  const isArray = Array.isArray;
  const floor = Math.floor;
  const apply = Reflect.apply;
  const setAttribute = Element.prototype.setAttribute;
  const getById = Document.prototype.getElementById;
  const rectOf = Element.prototype.getBoundingClientRect;
  // The init script runs before the document has its elements: the root and
  // the body are looked up when the checks run, through captured getters.
  const getter = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get;
  const rootGetter = getter(Document.prototype, "documentElement");
  const bodyGetter = getter(Document.prototype, "body");
  const rootOf = () => apply(rootGetter, document, []);
  const params = new URLSearchParams(location.search);
  const mode = params.get("tv_hidden_viewport") || "desktop";
  const colors = contract.board.colors;
  const layout = contract.base_layout;
  let reported = false;

  const fail = (code) => { throw new Error(code); };
  const same = (a, b) => stringify(a) === stringify(b);
  const add = (list, item) => { list[list.length] = item; return list; };
  const transform = (row, column, index) => {
    switch (index) {
      case 0: return [row, column];
      case 1: return [column, 8 - row];
      case 2: return [8 - row, 8 - column];
      case 3: return [8 - column, row];
      case 4: return [row, 8 - column];
      case 5: return [8 - column, 8 - row];
      case 6: return [8 - row, column];
      default: return [column, row];
    }
  };
  const cellFor = (seed, row, column) => {
    const t = transform(row, column, seed & 7);
    return { row: t[0], column: t[1] };
  };
  const offsetOf = (seed) => floor(seed / 8) % 3;
  const colorOf = (seed, role) => colors[(role + offsetOf(seed)) % 3];
  const cells = (seed, base) => {
    const out = [];
    for (let i = 0; i < base.length; i += 1) add(out, cellFor(seed, base[i][0], base[i][1]));
    return out;
  };
  const pathOf = (seed, role) => cells(seed, layout.visible_solution_paths[role].cells);
  const rowZero = (from) => {
    const out = [];
    for (let c = from; c <= 8; c += 1) add(out, [0, c]);
    return out;
  };
  const concat = (...lists) => {
    const out = [];
    for (let i = 0; i < lists.length; i += 1) for (let j = 0; j < lists[i].length; j += 1) add(out, lists[i][j]);
    return out;
  };
  const hex8 = (value) => {
    const digits = "0123456789abcdef";
    let text = "";
    for (let shift = 28; shift >= 0; shift -= 4) text += digits[(value >>> shift) & 15];
    return text;
  };
  const signature = (seed) => {
    const index = seed & 7;
    const offset = offsetOf(seed);
    const marks = [];
    for (let i = 0; i < 81; i += 1) add(marks, ".");
    const mark = (row, column, text) => {
      const t = transform(row, column, index);
      marks[t[0] * 9 + t[1]] = text;
    };
    for (let i = 0; i < layout.obstacles.length; i += 1) mark(layout.obstacles[i][0], layout.obstacles[i][1], "#");
    for (let role = 0; role < layout.endpoints.length; role += 1) {
      const e = layout.endpoints[role];
      const color = colors[(role + offset) % 3];
      mark(e.source[0], e.source[1], "s:" + color);
      mark(e.receiver[0], e.receiver[1], "r:" + color);
    }
    let joined = "";
    for (let i = 0; i < marks.length; i += 1) joined += (i ? "," : "") + marks[i];
    const text = "vodavo-dizu-v1|" + seed + "|" + index + "|" + offset + "|" + joined;
    let hash = 0x811c9dc5;
    for (let i = 0; i < text.length; i += 1) {
      hash ^= text.charCodeAt(i);
      hash = imul(hash, 0x01000193) >>> 0;
    }
    return hex8(hash >>> 0);
  };
  const pageErrorsSeen = () => {
    const errors = globalThis.__TOLVENAR_PAGE_ERRORS__;
    return !isArray(errors) || errors.length !== 0;
  };

  // The checks run on the captured timer only: no promise and no "then"
  // lookup, which a page could answer itself with a count of its choosing.
  const run = (done) => {
    const api = globalThis.__VODAVO_DIZU_VISIBLE_API__;
    if (!api || typeof api !== "object") fail("api_contract");
    const keys = ownKeys(api);
    const sorted = [];
    for (let i = 0; i < keys.length; i += 1) {
      let j = sorted.length;
      add(sorted, keys[i]);
      while (j > 0 && sorted[j - 1] > sorted[j]) {
        const swap = sorted[j - 1];
        sorted[j - 1] = sorted[j];
        sorted[j] = swap;
        j -= 1;
      }
    }
    if (!same(sorted, ["applyPath", "newGame", "reset", "snapshot"])) fail("api_contract");
    const n = hiddenSeeds.length;
    const rejects = (color, given, reason) => {
      const before = api.snapshot();
      const outcome = api.applyPath(color, given);
      if (!outcome || outcome.accepted !== false || outcome.reason !== reason) fail("reason_" + reason);
      if (!same(outcome.snapshot, before) || !same(api.snapshot(), before)) fail("mutation_" + reason);
    };
    const accepts = (seed, role, code) => {
      const outcome = api.applyPath(colorOf(seed, role), pathOf(seed, role));
      if (!outcome || outcome.accepted !== true) fail(code);
    };
    let count = 0;
    if (mode === "desktop") {
      const seen = [];
      const seeds = concat([0, 4294967295], hiddenSeeds);
      for (let i = 0; i < seeds.length; i += 1) {
        const seed = seeds[i];
        const first = api.newGame(seed);
        const second = api.newGame(seed);
        if (!same(first, second)) fail("seed_nondeterministic");
        const expected = signature(seed);
        if (!first || first.seed !== seed || first.seed_u32 !== seed || first.board_signature !== expected) fail("seed_boundary_signature");
        let fresh = true;
        for (let j = 0; j < seen.length; j += 1) if (seen[j] === expected) fresh = false;
        if (fresh) add(seen, expected);
      }
      if (seen.length !== n + 2) fail("hidden_seed_collision");
      const invalid = [-1, 4294967296, 1.5, "1", null];
      for (let i = 0; i < invalid.length; i += 1) {
        let threw = false;
        try { api.newGame(invalid[i]); } catch (_) { threw = true; }
        if (!threw) fail("invalid_seed_accepted");
      }
      count += 1;

      const collisionSeed = hiddenSeeds[n - 1 < 2 ? n - 1 : 2];
      api.newGame(collisionSeed);
      accepts(collisionSeed, 0, "collision_setup");
      rejects(colorOf(collisionSeed, 1),
        cells(collisionSeed, concat([[4, 1], [4, 0], [3, 0], [2, 0], [1, 0]], rowZero(0), [[1, 8], [2, 8], [3, 8], [4, 8], [4, 7]])),
        "path_collision");
      count += 1;

      const resetSeed = hiddenSeeds[n - 1 < 1 ? n - 1 : 1];
      const initial = api.newGame(resetSeed);
      accepts(resetSeed, 0, "reset_setup");
      const restored = api.reset();
      if (!same(restored, initial) || !same(api.snapshot(), initial)) fail("reset_state");
      restored.cells[0].kind = "tampered";
      add(restored.paths[colors[0]], { row: 99, column: 99 });
      if (same(api.snapshot(), restored)) fail("reset_not_detached");
      count += 1;

      const inputSeed = hiddenSeeds[0];
      api.newGame(inputSeed);
      const color = colorOf(inputSeed, 1);
      const valid = pathOf(inputSeed, 1);
      const last = valid[valid.length - 1];
      const rest = (from) => {
        const out = [];
        for (let i = from; i < valid.length; i += 1) add(out, valid[i]);
        return out;
      };
      rejects(color, [], "path_too_short");
      rejects(color, [valid[0], { row: 1.5, column: 1 }, last], "invalid_cell");
      rejects(color, [valid[0], { row: -1, column: 0 }, last], "out_of_bounds");
      rejects(color, concat([valid[0], valid[1], valid[1]], rest(2)), "repeated_cell");
      rejects(color, concat([valid[0], cellFor(inputSeed, 0, 0)], rest(2)), "non_contiguous");
      rejects(color, pathOf(inputSeed, 0), "endpoint_mismatch");
      rejects(color, cells(inputSeed, [[4, 1], [3, 1], [3, 2], [4, 2], [4, 3], [4, 4], [4, 5], [4, 6], [4, 7]]), "obstacle_collision");
      rejects(color,
        cells(inputSeed, concat([[4, 1], [3, 1], [2, 1], [1, 1]], rowZero(1), [[1, 8], [2, 8], [3, 8], [4, 8], [4, 7]])),
        "endpoint_collision");
      if (colorOf(inputSeed, 0) === color) fail("color_roles_collapsed");
      count += 1;
    } else {
      const seed = hiddenSeeds[n - 1];
      api.newGame(seed);
      accepts(seed, 2, "mobile_setup");
      const before = api.snapshot();
      timer(() => guarded(() => {
        if (!same(before, api.snapshot())) fail("viewport_state_changed");
        const board = apply(getById, document, ["vodavoDizuBoard"]);
        const body = apply(bodyGetter, document, []);
        const root = rootOf();
        const width = (body ? body.scrollWidth : 0) > root.scrollWidth ? body.scrollWidth : root.scrollWidth;
        if (!board || width > innerWidth + 2) fail("mobile_horizontal_overflow");
        const box = apply(rectOf, board, []);
        if (box.left < -1 || box.right > innerWidth + 1 || box.top < -1) fail("mobile_board_clipped");
        if (mode === "android-landscape" && box.bottom > innerHeight + 1) fail("mobile_landscape_clipped");
        timer(() => guarded(() => done(1)), 30);
      }), 40);
      return;
    }
    timer(() => guarded(() => done(count)), 30);
  };

  const finish = (payload, message) => {
    if (reported) return;
    reported = true;
    report(payload);
    const root = rootOf();
    apply(setAttribute, root, ["data-tolvenar-hidden-result", payload]);
    if (message !== undefined) apply(setAttribute, root, ["data-tolvenar-hidden-error", ("" + message).substring(0, 80)]);
  };
  const guarded = (step) => {
    try {
      step();
    } catch (error) {
      finish(nonce + ":fail", error && error.message !== undefined ? error.message : error);
    }
  };
  addEventListener("load", () => {
    timer(() => guarded(() => run((count) => {
      if (pageErrorsSeen()) fail("page_error");
      finish(nonce + ":ok:" + count + ":" + attestation);
    })), 0);
  });
})();)JS";

} // namespace kelvanor
