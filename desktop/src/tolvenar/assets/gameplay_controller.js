(function () {
  "use strict";
  // Installed before any page code. The game under test shares this page, so
  // everything the checks rely on is taken now, while the built-ins are still
  // the browser's own, and the verdict leaves through a binding that the page
  // never sees: it is taken and deleted here, before the page's first script.
  var g = globalThis;
  var NONCE = "__TOLVENAR_NONCE__";
  var BINDING = "__TOLVENAR_BINDING__";
  var report = g[BINDING];
  try { delete g[BINDING]; } catch (_) { /* nothing to remove */ }
  if (typeof report !== "function" || g.top !== g) return;
  var CONTRACT = __TOLVENAR_VISIBLE_CONTRACT__;

  var apply = Reflect.apply;
  var stringifyFn = JSON.stringify;
  var keysFn = Object.keys;
  var isArray = Array.isArray;
  var sortFn = Array.prototype.sort;
  var joinFn = Array.prototype.join;
  var floor = Math.floor;
  var imul = Math.imul;
  var max = Math.max;
  var numberToString = Number.prototype.toString;
  var padStartFn = String.prototype.padStart;
  var charCodeAtFn = String.prototype.charCodeAt;
  var sliceFn = String.prototype.slice;
  var textOf = String;
  var ErrorC = Error;
  var setTimeoutFn = g.setTimeout;
  var rafFn = g.requestAnimationFrame;
  var addListenerFn = EventTarget.prototype.addEventListener;
  var dispatchFn = EventTarget.prototype.dispatchEvent;
  var getByIdFn = Document.prototype.getElementById;
  var queryAllFn = Element.prototype.querySelectorAll;
  var getAttrFn = Element.prototype.getAttribute;
  var setAttrFn = Element.prototype.setAttribute;
  var rectFn = Element.prototype.getBoundingClientRect;
  var focusFn = HTMLElement.prototype.focus;
  var clickFn = HTMLElement.prototype.click;
  var PointerEventC = g.PointerEvent;
  var KeyboardEventC = g.KeyboardEvent;
  var URLSearchParamsC = g.URLSearchParams;
  var searchParamGetFn = URLSearchParams.prototype.get;
  var doc = g.document;
  var pageErrors = g.__TOLVENAR_PAGE_ERRORS__;
  function getter(owner, name) {
    var d = Object.getOwnPropertyDescriptor(owner, name);
    return d && d.get;
  }
  var innerWidthGet = getter(g, "innerWidth") || getter(Window.prototype, "innerWidth");
  var innerHeightGet = getter(g, "innerHeight") || getter(Window.prototype, "innerHeight");
  var bodyGet = getter(Document.prototype, "body");
  var rootGet = getter(Document.prototype, "documentElement");
  var activeGet = getter(Document.prototype, "activeElement");
  var scrollWidthGet = getter(Element.prototype, "scrollWidth");
  var nodeListLengthGet = getter(NodeList.prototype, "length");
  var rectLeftGet = getter(DOMRectReadOnly.prototype, "left");
  var rectRightGet = getter(DOMRectReadOnly.prototype, "right");
  var rectTopGet = getter(DOMRectReadOnly.prototype, "top");
  var rectBottomGet = getter(DOMRectReadOnly.prototype, "bottom");
  var rectWidthGet = getter(DOMRectReadOnly.prototype, "width");
  var rectHeightGet = getter(DOMRectReadOnly.prototype, "height");
  // Location members are the object's own, unforgeable ones.
  var locationSearchGet = getter(g.location, "search");
  var pageLocation = g.location;
  var inputValueSet = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;

  var seeds = CONTRACT.visible_recipe.default_seeds;
  var colors = CONTRACT.board.colors;
  var layout = CONTRACT.base_layout;
  var exactFields = apply(sortFn, apply(Array.prototype.slice, CONTRACT.snapshot.exact_fields, []), []);
  var CELL_FIELDS = ["color", "column", "kind", "path_color", "row"];

  function failWith(text) { throw new ErrorC(text); }
  function stringify(value) { return apply(stringifyFn, JSON, [value]); }
  function same(a, b) { return stringify(a) === stringify(b); }
  function sortedKeys(value) { return apply(sortFn, keysFn(value), []); }
  function byId(id) { return apply(getByIdFn, doc, [id]); }
  function attr(element, name) { return apply(getAttrFn, element, [name]); }
  function api() { return g.__VODAVO_DIZU_VISIBLE_API__; }

  function transform(index, cell) {
    var r = cell[0], c = cell[1];
    switch (index) {
      case 0: return [r, c];
      case 1: return [c, 8 - r];
      case 2: return [8 - r, 8 - c];
      case 3: return [8 - c, r];
      case 4: return [r, 8 - c];
      case 5: return [8 - c, 8 - r];
      case 6: return [8 - r, c];
      default: return [c, r];
    }
  }
  function colorOffset(seed) { return floor(seed / 8) % 3; }
  function roleColor(role, seed) { return colors[(role + colorOffset(seed)) % 3]; }

  function visiblePaths(seed) {
    var out = [];
    var entries = layout.visible_solution_paths;
    for (var i = 0; i < entries.length; i += 1) {
      var cells = [];
      for (var j = 0; j < entries[i].cells.length; j += 1) {
        var t = transform(seed & 7, entries[i].cells[j]);
        cells[j] = { row: t[0], column: t[1] };
      }
      out[i] = { color: roleColor(entries[i].role, seed), cells: cells };
    }
    return out;
  }

  function expectedBoard(seed) {
    var index = seed & 7;
    var board = [];
    for (var k = 0; k < 81; k += 1) board[k] = { kind: "empty", color: null };
    for (var o = 0; o < layout.obstacles.length; o += 1) {
      var ob = transform(index, layout.obstacles[o]);
      board[ob[0] * 9 + ob[1]] = { kind: "obstacle", color: null };
    }
    for (var e = 0; e < layout.endpoints.length; e += 1) {
      var end = layout.endpoints[e];
      var color = roleColor(end.role, seed);
      var s = transform(index, end.source);
      var r = transform(index, end.receiver);
      board[s[0] * 9 + s[1]] = { kind: "source", color: color };
      board[r[0] * 9 + r[1]] = { kind: "receiver", color: color };
    }
    var tokens = [];
    for (var n = 0; n < 81; n += 1) {
      var cell = board[n];
      tokens[n] = cell.kind === "obstacle" ? "#" : cell.kind === "source" ? "s:" + cell.color
        : cell.kind === "receiver" ? "r:" + cell.color : ".";
    }
    var text = "vodavo-dizu-v1|" + seed + "|" + index + "|" + colorOffset(seed) + "|" +
      apply(joinFn, tokens, [","]);
    var hash = 0x811c9dc5;
    for (var i = 0; i < text.length; i += 1) {
      hash = imul(hash ^ apply(charCodeAtFn, text, [i]), 0x01000193) >>> 0;
    }
    return { cells: board, signature: apply(padStartFn, apply(numberToString, hash >>> 0, [16]), [8, "0"]) };
  }

  function checkSnapshot(snap, seed, initial) {
    if (typeof snap !== "object" || snap === null) failWith("snapshot_absent");
    if (!same(sortedKeys(snap), exactFields)) failWith("snapshot_fields");
    if (snap.schema !== CONTRACT.snapshot.schema || snap.contract_version !== CONTRACT.contract_version) {
      failWith("snapshot_contract");
    }
    if (snap.seed !== seed || snap.seed_u32 !== seed || snap.rows !== 9 || snap.columns !== 9) {
      failWith("snapshot_identity");
    }
    if (snap.pairs_total !== 3 || !same(snap.colors, colors) || !isArray(snap.cells) || snap.cells.length !== 81) {
      failWith("snapshot_topology");
    }
    var expected = expectedBoard(seed);
    if (snap.board_signature !== expected.signature) failWith("snapshot_signature");
    for (var p = 0; p < 81; p += 1) {
      var cell = snap.cells[p];
      if (typeof cell !== "object" || cell === null || !same(sortedKeys(cell), CELL_FIELDS)) failWith("cell_fields");
      if (cell.row !== floor(p / 9) || cell.column !== p % 9) failWith("cell_order");
      if (initial && (cell.kind !== expected.cells[p].kind || cell.color !== expected.cells[p].color ||
          cell.path_color !== null)) {
        failWith("initial_cell");
      }
    }
  }

  function cellElement(cell) {
    var board = byId("vodavoDizuBoard");
    var found = board ? apply(queryAllFn, board, ["[data-row=\"" + cell.row + "\"][data-column=\"" + cell.column + "\"]"]) : null;
    if (!found || apply(nodeListLengthGet, found, []) < 1) failWith("cell_missing");
    return found[0];
  }
  function centre(element) {
    var rect = apply(rectFn, element, []);
    return {
      x: apply(rectLeftGet, rect, []) + apply(rectWidthGet, rect, []) / 2,
      y: apply(rectTopGet, rect, []) + apply(rectHeightGet, rect, []) / 2
    };
  }
  function send(target, event) { apply(dispatchFn, target, [event]); }
  function pointer(type, target, point, kind, id) {
    send(target, new PointerEventC(type, {
      bubbles: true, cancelable: true, pointerId: id, pointerType: kind, isPrimary: true,
      buttons: type === "pointerup" ? 0 : 1, clientX: point.x, clientY: point.y
    }));
  }
  function key(target, name) {
    send(target, new KeyboardEventC("keydown", { key: name, bubbles: true, cancelable: true }));
  }
  function requireDrawn(path, failure) {
    var snap = api().snapshot();
    var drawn = snap && snap.paths ? snap.paths[path.color] : null;
    if (!snap || snap.connected_pairs !== 1 || !isArray(drawn) || drawn.length <= 1) failWith(failure);
  }
  function drawWithPointer(seed, path, kind, id) {
    api().newGame(seed);
    var board = byId("vodavoDizuBoard");
    var cells = path.cells;
    pointer("pointerdown", cellElement(cells[0]), centre(cellElement(cells[0])), kind, id);
    for (var i = 1; i < cells.length; i += 1) {
      pointer("pointermove", board, centre(cellElement(cells[i])), kind, id);
    }
    pointer("pointerup", board, centre(cellElement(cells[cells.length - 1])), kind, id);
    requireDrawn(path, kind + "_input");
  }
  function drawWithKeyboard(seed, path) {
    api().newGame(seed);
    var cells = path.cells;
    var first = cellElement(cells[0]);
    // Focus without scrolling: the layout check after the drawings measures
    // the page as it lays itself out, not a scroll position the checks made.
    apply(focusFn, first, [{ preventScroll: true }]);
    key(first, "Enter");
    for (var i = 1; i < cells.length; i += 1) {
      var dr = cells[i].row - cells[i - 1].row;
      var dc = cells[i].column - cells[i - 1].column;
      var name = dr === -1 ? "ArrowUp" : dr === 1 ? "ArrowDown" : dc === -1 ? "ArrowLeft" : "ArrowRight";
      key(apply(activeGet, doc, []), name);
    }
    key(apply(activeGet, doc, []), "Enter");
    requireDrawn(path, "keyboard_input");
  }

  // Checks 1 to 11, which need no rendering in between.
  function gameplayChecks() {
    var count = 0;
    var a = api();
    if (!a || typeof a !== "object" || !same(sortedKeys(a), ["applyPath", "newGame", "reset", "snapshot"])) {
      failWith("api_contract");
    }
    count += 1;

    var board = byId("vodavoDizuBoard");
    if (!board || apply(nodeListLengthGet, apply(queryAllFn, board, ["[data-cell]"]), []) !== 81) failWith("dom_cells");
    count += 1;

    var signatures = [];
    for (var s = 0; s < seeds.length; s += 1) {
      var first = api().newGame(seeds[s]);
      var second = api().newGame(seeds[s]);
      if (!same(first, second)) failWith("seed_nondeterministic");
      checkSnapshot(first, seeds[s], true);
      signatures[s] = first.board_signature;
    }
    if (signatures[0] === signatures[1] || signatures[0] === signatures[2] || signatures[1] === signatures[2]) {
      failWith("seed_signatures");
    }
    count += 1;

    var threw = false;
    try { api().newGame(-1); } catch (_) { threw = true; }
    if (!threw) failWith("invalid_seed_accepted");
    count += 1;

    api().newGame(seeds[0]);
    var before = stringify(api().snapshot());
    var rejected = api().applyPath("unknown", []);
    if (!rejected || rejected.accepted !== false || rejected.reason !== "unknown_color" ||
        stringify(api().snapshot()) !== before) {
      failWith("rejection_mutated");
    }
    count += 1;

    for (var w = 0; w < seeds.length; w += 1) {
      api().newGame(seeds[w]);
      var paths = visiblePaths(seeds[w]);
      for (var q = 0; q < paths.length; q += 1) {
        var answer = api().applyPath(paths[q].color, paths[q].cells);
        if (!answer || answer.accepted !== true || answer.reason !== "accepted") failWith("visible_path_rejected");
      }
      var won = api().snapshot();
      var root = byId("gameRoot");
      if (!won || won.won !== true || won.connected_pairs !== 3 || !root || attr(root, "data-state") !== "won") {
        failWith("win_state");
      }
    }
    count += 1;

    var fresh = api().newGame(seeds[1]);
    api().applyPath(visiblePaths(seeds[1])[0].color, visiblePaths(seeds[1])[0].cells);
    if (!same(api().reset(), fresh)) failWith("api_reset");
    count += 1;

    var untouched = stringify(api().snapshot());
    var copy = api().snapshot();
    try {
      copy.cells[0].kind = "tampered";
      var own = copy.paths[colors[0]];
      if (isArray(own)) own[own.length] = { row: 99, column: 99 };
    } catch (_) { /* a frozen copy is detached too */ }
    if (stringify(api().snapshot()) !== untouched) failWith("snapshot_attached");
    count += 1;

    var seedInput = byId("seedInput");
    if (seedInput) apply(inputValueSet, seedInput, [textOf(seeds[1])]);
    apply(clickFn, byId("newGameBtn"), []);
    var clicked = api().snapshot();
    var current = seedInput ? seeds[1] : (clicked && typeof clicked === "object" ? clicked.seed : undefined);
    checkSnapshot(clicked, current, true);
    count += 1;

    var currentPath = visiblePaths(current)[0];
    api().applyPath(currentPath.color, currentPath.cells);
    apply(clickFn, byId("resetBtn"), []);
    var afterReset = api().snapshot();
    if (!afterReset || afterReset.connected_pairs !== 0) failWith("button_reset");
    count += 1;

    var drawn = visiblePaths(seeds[0]);
    drawWithPointer(seeds[0], drawn[0], "mouse", 41);
    drawWithKeyboard(seeds[0], drawn[1]);
    drawWithPointer(seeds[0], drawn[2], "touch", 77);
    count += 1;

    return count;
  }

  function layoutCheck() {
    var width = apply(innerWidthGet, g, []);
    var height = apply(innerHeightGet, g, []);
    var body = apply(bodyGet, doc, []);
    var rootElement = apply(rootGet, doc, []);
    var scroll = max(body ? apply(scrollWidthGet, body, []) : 0, rootElement ? apply(scrollWidthGet, rootElement, []) : 0);
    if (scroll > width + 2) failWith("horizontal_overflow");
    var board = byId("vodavoDizuBoard");
    if (!board) failWith("board_clipped");
    var boardRect = apply(rectFn, board, []);
    if (apply(rectLeftGet, boardRect, []) < -1 || apply(rectRightGet, boardRect, []) > width + 1 ||
        apply(rectTopGet, boardRect, []) < -1) {
      failWith("board_clipped");
    }
    var params = new URLSearchParamsC(apply(locationSearchGet, pageLocation, []));
    if (apply(searchParamGetFn, params, ["tv_viewport"]) === "android-landscape" &&
        apply(rectBottomGet, boardRect, []) > height + 1) {
      failWith("landscape_clipped");
    }
  }

  // Callbacks only, through the timers taken at install: no promise of the
  // page's is ever awaited, so a replaced "then" can neither end a wait
  // early nor hand the checks a forged count.
  function runChecks(done) {
    var count;
    try {
      count = gameplayChecks();
    } catch (error) {
      done(false, describe(error));
      return;
    }
    apply(rafFn, g, [function () {
      apply(rafFn, g, [function () {
        try {
          layoutCheck();
          count += 1;
        } catch (error) {
          done(false, describe(error));
          return;
        }
        apply(setTimeoutFn, g, [function () {
          try {
            if (pageErrors && pageErrors.length > 0) failWith("page_error");
            count += 1;
            if (count !== 13) failWith("check_count");
          } catch (error) {
            done(false, describe(error));
            return;
          }
          done(true, textOf(count));
        }, 30]);
      }]);
    }]);
  }

  function finish(ok, text) {
    var verdict = ok ? NONCE + ":ok:" + text : NONCE + ":fail";
    try { apply(report, g, [verdict]); } catch (_) { /* the backend then sees no report */ }
    var root = apply(rootGet, doc, []);
    if (!root) return;
    apply(setAttrFn, root, ["data-tolvenar-result", verdict]);
    if (!ok) apply(setAttrFn, root, ["data-tolvenar-error", apply(sliceFn, text, [0, 80])]);
  }

  function describe(error) {
    try {
      if (error && typeof error.message === "string" && error.message !== "") return error.message;
      return textOf(error);
    } catch (_) {
      return "page_error";
    }
  }

  apply(addListenerFn, g, ["load", function () {
    apply(setTimeoutFn, g, [function () { runChecks(finish); }, 0]);
  }]);
})();
