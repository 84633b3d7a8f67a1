(() => {
  "use strict";

  const SIZE = 9;
  const COLORS = ["cyan", "magenta", "amber"];
  const COLOR_LABELS = { cyan: "cyan", magenta: "magenta", amber: "ambre" };
  const DEFAULT_SEED = 17011;
  const MAX_SEED = 4294967295;
  const CONTRACT_VERSION = "1.0.0";
  const SNAPSHOT_SCHEMA = "vodavo-dizu-visible-snapshot.v1";
  const SEED_ERROR = "Vodavo Dizu seed must be an integer between 0 and 4294967295.";

  const BASE_ENDPOINTS = [
    { role: 0, source: [1, 1], receiver: [3, 7] },
    { role: 1, source: [4, 1], receiver: [4, 7] },
    { role: 2, source: [7, 1], receiver: [5, 7] }
  ];
  const BASE_OBSTACLES = [
    [1, 4],
    [2, 2], [2, 3], [2, 4], [2, 5], [2, 6],
    [3, 2], [3, 3], [3, 4], [3, 5], [3, 6],
    [5, 2], [5, 3], [5, 4], [5, 5], [5, 6],
    [6, 2], [6, 3], [6, 4], [6, 5], [6, 6],
    [7, 4]
  ];
  const TRANSFORMS = [
    (row, column) => [row, column],
    (row, column) => [column, 8 - row],
    (row, column) => [8 - row, 8 - column],
    (row, column) => [8 - column, row],
    (row, column) => [row, 8 - column],
    (row, column) => [8 - column, 8 - row],
    (row, column) => [8 - row, column],
    (row, column) => [column, row]
  ];
  const KIND_LABELS = {
    obstacle: "Obstacle",
    source: "Source",
    receiver: "Récepteur",
    path: "Chemin",
    empty: "Case libre"
  };

  const root = document.getElementById("gameRoot");
  const board = document.getElementById("vodavoDizuBoard");
  const statusOutput = document.getElementById("gameStatus");
  const seedInput = document.getElementById("seedInput");
  const newGameButton = document.getElementById("newGameBtn");
  const resetButton = document.getElementById("resetBtn");
  const interactionStatus = document.getElementById("interactionStatus");

  let game = null;
  let pending = null;
  let focusIndex = null;

  function indexOf(row, column) {
    return row * SIZE + column;
  }

  function fnv1a(text) {
    let hash = 0x811c9dc5;
    for (let i = 0; i < text.length; i += 1) {
      hash ^= text.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
    return hash.toString(16).padStart(8, "0");
  }

  function checkSeed(seed) {
    if (!Number.isSafeInteger(seed) || seed < 0 || seed > MAX_SEED) {
      throw new RangeError(SEED_ERROR);
    }
  }

  function buildGame(seed) {
    checkSeed(seed);
    const seedU32 = seed >>> 0;
    const transform = seedU32 & 7;
    const colorOffset = Math.floor(seedU32 / 8) % 3;
    const move = TRANSFORMS[transform];
    const cells = [];
    for (let i = 0; i < SIZE * SIZE; i += 1) {
      cells.push({ kind: "empty", color: null });
    }
    for (const [row, column] of BASE_OBSTACLES) {
      const [r, c] = move(row, column);
      cells[indexOf(r, c)] = { kind: "obstacle", color: null };
    }
    const endpoints = new Map();
    for (const endpoint of BASE_ENDPOINTS) {
      const color = COLORS[(endpoint.role + colorOffset) % 3];
      const source = move(endpoint.source[0], endpoint.source[1]);
      const receiver = move(endpoint.receiver[0], endpoint.receiver[1]);
      cells[indexOf(source[0], source[1])] = { kind: "source", color };
      cells[indexOf(receiver[0], receiver[1])] = { kind: "receiver", color };
      endpoints.set(color, { source, receiver });
    }
    const tokens = cells.map((cell) => {
      if (cell.kind === "obstacle") return "#";
      if (cell.kind === "source") return "s:" + cell.color;
      if (cell.kind === "receiver") return "r:" + cell.color;
      return ".";
    });
    const signature = fnv1a(
      "vodavo-dizu-v1|" + seedU32 + "|" + transform + "|" + colorOffset + "|" + tokens.join(",")
    );
    const paths = new Map(COLORS.map((color) => [color, []]));
    return { seed, seedU32, transform, colorOffset, cells, endpoints, paths, signature };
  }

  function pathColorAt(index) {
    for (const color of COLORS) {
      if (game.paths.get(color).some(([r, c]) => indexOf(r, c) === index)) return color;
    }
    return null;
  }

  function cellView(index) {
    const base = game.cells[index];
    const pathColor = pathColorAt(index);
    let kind = base.kind;
    if (kind === "empty" && pathColor !== null) kind = "path";
    const color = kind === "source" || kind === "receiver" ? base.color : null;
    return { kind, color, pathColor };
  }

  function snapshot() {
    const connectedPairs = COLORS.filter((color) => game.paths.get(color).length > 0).length;
    const won = connectedPairs === COLORS.length;
    const paths = {};
    for (const color of COLORS) {
      paths[color] = game.paths.get(color).map(([row, column]) => ({ row, column }));
    }
    const cells = [];
    for (let index = 0; index < SIZE * SIZE; index += 1) {
      const view = cellView(index);
      cells.push({
        row: Math.floor(index / SIZE),
        column: index % SIZE,
        kind: view.kind,
        color: view.color,
        path_color: view.pathColor
      });
    }
    return {
      schema: SNAPSHOT_SCHEMA,
      contract_version: CONTRACT_VERSION,
      seed: game.seed,
      seed_u32: game.seedU32,
      rows: SIZE,
      columns: SIZE,
      board_signature: game.signature,
      state: won ? "won" : "playing",
      pairs_total: COLORS.length,
      connected_pairs: connectedPairs,
      won,
      colors: COLORS.slice(),
      endpoints: COLORS.map((color) => {
        const endpoint = game.endpoints.get(color);
        return {
          color,
          source: { row: endpoint.source[0], column: endpoint.source[1] },
          receiver: { row: endpoint.receiver[0], column: endpoint.receiver[1] }
        };
      }),
      paths,
      cells
    };
  }

  function readCell(cell) {
    if (cell === null || typeof cell !== "object") return null;
    if (!Number.isInteger(cell.row) || !Number.isInteger(cell.column)) return null;
    return [cell.row, cell.column];
  }

  function endpointColorAt(index) {
    const cell = game.cells[index];
    return cell.kind === "source" || cell.kind === "receiver" ? cell.color : null;
  }

  function pathRejection(color, cells) {
    if (!COLORS.includes(color)) return "unknown_color";
    if (!Array.isArray(cells) || cells.length < 2) return "path_too_short";
    const points = [];
    for (const cell of cells) {
      const point = readCell(cell);
      if (point === null) return "invalid_cell";
      if (point[0] < 0 || point[0] >= SIZE || point[1] < 0 || point[1] >= SIZE) {
        return "out_of_bounds";
      }
      points.push(point);
    }
    const seen = new Set(points.map(([r, c]) => indexOf(r, c)));
    if (seen.size !== points.length) return "repeated_cell";
    for (let i = 1; i < points.length; i += 1) {
      const step = Math.abs(points[i][0] - points[i - 1][0]) + Math.abs(points[i][1] - points[i - 1][1]);
      if (step !== 1) return "non_contiguous";
    }
    const endpoint = game.endpoints.get(color);
    const first = indexOf(points[0][0], points[0][1]);
    const last = indexOf(points[points.length - 1][0], points[points.length - 1][1]);
    const source = indexOf(endpoint.source[0], endpoint.source[1]);
    const receiver = indexOf(endpoint.receiver[0], endpoint.receiver[1]);
    const forward = first === source && last === receiver;
    const backward = first === receiver && last === source;
    if (!forward && !backward) return "endpoint_mismatch";
    for (let i = 0; i < points.length; i += 1) {
      const index = indexOf(points[i][0], points[i][1]);
      if (game.cells[index].kind === "obstacle") return "obstacle_collision";
      const endpointColor = endpointColorAt(index);
      const inside = i > 0 && i < points.length - 1;
      if (endpointColor !== null && (inside || endpointColor !== color)) return "endpoint_collision";
      const owner = pathColorAt(index);
      if (owner !== null && owner !== color) return "path_collision";
    }
    return null;
  }

  function applyPath(color, cells) {
    const reason = pathRejection(color, cells);
    if (reason !== null) {
      return { accepted: false, reason, snapshot: snapshot() };
    }
    game.paths.set(color, cells.map((cell) => [cell.row, cell.column]));
    render();
    return { accepted: true, reason: "accepted", snapshot: snapshot() };
  }

  function newGame(seed) {
    game = buildGame(seed);
    pending = null;
    render();
    return snapshot();
  }

  function reset() {
    return newGame(game.seed);
  }

  function say(text) {
    if (interactionStatus) interactionStatus.textContent = text;
  }

  function cellLabel(index, view) {
    const row = Math.floor(index / SIZE) + 1;
    const column = (index % SIZE) + 1;
    let label = KIND_LABELS[view.kind];
    const color = view.color || view.pathColor;
    if (color) label += " " + COLOR_LABELS[color];
    return label + ", ligne " + row + ", colonne " + column;
  }

  function render() {
    if (!board || game === null) return;
    const previews = new Map();
    if (pending) {
      for (const index of pending.cells) previews.set(index, pending.color);
    }
    const fragment = document.createDocumentFragment();
    for (let index = 0; index < SIZE * SIZE; index += 1) {
      const view = cellView(index);
      const button = document.createElement("button");
      button.type = "button";
      button.className = "maze-cell";
      button.setAttribute("role", "gridcell");
      button.dataset.cell = String(index);
      button.dataset.row = String(Math.floor(index / SIZE));
      button.dataset.column = String(index % SIZE);
      button.dataset.kind = view.kind;
      if (view.color) button.dataset.color = view.color;
      if (view.pathColor) button.dataset.pathColor = view.pathColor;
      if (previews.has(index)) button.dataset.previewColor = previews.get(index);
      button.tabIndex = index === (focusIndex === null ? 0 : focusIndex) ? 0 : -1;
      button.setAttribute("aria-label", cellLabel(index, view));
      fragment.appendChild(button);
    }
    const hadFocus = board.contains(document.activeElement);
    board.replaceChildren(fragment);
    if (hadFocus && focusIndex !== null) board.children[focusIndex].focus();
    const current = snapshot();
    if (root) {
      root.dataset.state = current.state;
      root.dataset.seed = String(current.seed);
    }
    if (statusOutput) {
      statusOutput.textContent = current.won
        ? "Circuit complet"
        : current.connected_pairs + "/3 signaux reliés";
    }
  }

  function startPending(index) {
    const color = endpointColorAt(index);
    if (color === null) return false;
    pending = { color, cells: [index] };
    say("Signal " + COLOR_LABELS[color] + " sélectionné");
    render();
    return true;
  }

  function extendPending(index) {
    if (!pending) return;
    const cells = pending.cells;
    const last = cells[cells.length - 1];
    if (index === last) return;
    if (cells.length > 1 && index === cells[cells.length - 2]) {
      cells.pop();
      render();
      return;
    }
    const rowStep = Math.abs(Math.floor(index / SIZE) - Math.floor(last / SIZE));
    const columnStep = Math.abs((index % SIZE) - (last % SIZE));
    if (rowStep + columnStep !== 1) return;
    if (game.cells[index].kind === "obstacle" || cells.includes(index)) return;
    const endpointColor = endpointColorAt(index);
    if (endpointColor !== null && endpointColor !== pending.color) return;
    const owner = pathColorAt(index);
    if (owner !== null && owner !== pending.color) return;
    cells.push(index);
    render();
  }

  function submitPending() {
    if (!pending) return;
    const { color, cells } = pending;
    pending = null;
    const result = applyPath(
      color,
      cells.map((index) => ({ row: Math.floor(index / SIZE), column: index % SIZE }))
    );
    say(result.accepted ? "Signal " + COLOR_LABELS[color] + " relié" : "Chemin refusé : " + result.reason);
    render();
  }

  function dropPending() {
    if (!pending) return;
    pending = null;
    say("");
    render();
  }

  // Synthetic and touch pointer events may reach the board rather than the
  // cell under the finger, so the cell is found from the event's position.
  function cellAtPoint(x, y) {
    for (const child of board.children) {
      const rect = child.getBoundingClientRect();
      if (x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom) {
        return Number(child.dataset.cell);
      }
    }
    return null;
  }

  function onPointerDown(event) {
    const index = cellAtPoint(event.clientX, event.clientY);
    if (index === null) return;
    event.preventDefault();
    focusIndex = index;
    startPending(index);
  }

  function onPointerMove(event) {
    if (!pending) return;
    const index = cellAtPoint(event.clientX, event.clientY);
    if (index !== null) extendPending(index);
  }

  function onPointerUp() {
    submitPending();
  }

  const STEPS = {
    ArrowUp: [-1, 0],
    ArrowDown: [1, 0],
    ArrowLeft: [0, -1],
    ArrowRight: [0, 1]
  };

  function onKeyDown(event) {
    const target = event.target;
    if (!target || !target.dataset || target.dataset.cell === undefined) return;
    const index = Number(target.dataset.cell);
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      focusIndex = index;
      if (pending) submitPending();
      else startPending(index);
      return;
    }
    if (event.key === "Escape") {
      dropPending();
      return;
    }
    const step = STEPS[event.key];
    if (!step) return;
    event.preventDefault();
    const row = Math.floor(index / SIZE) + step[0];
    const column = (index % SIZE) + step[1];
    if (row < 0 || row >= SIZE || column < 0 || column >= SIZE) return;
    focusIndex = indexOf(row, column);
    if (pending) extendPending(focusIndex);
    else render();
    board.children[focusIndex].focus();
  }

  function seedFromInput() {
    if (!seedInput) return game ? game.seed : DEFAULT_SEED;
    const text = String(seedInput.value).trim();
    return text === "" ? DEFAULT_SEED : Number(text);
  }

  if (board) {
    board.addEventListener("pointerdown", onPointerDown);
    board.addEventListener("pointermove", onPointerMove);
    board.addEventListener("pointerup", onPointerUp);
    board.addEventListener("pointercancel", dropPending);
    board.addEventListener("keydown", onKeyDown);
  }
  if (newGameButton) {
    newGameButton.addEventListener("click", () => {
      try {
        newGame(seedFromInput());
        say("Nouvelle grille prête");
      } catch (error) {
        say("Seed refusé : entier de 0 à 4294967295 attendu");
      }
    });
  }
  if (resetButton) {
    resetButton.addEventListener("click", () => {
      reset();
      say("Grille réinitialisée");
    });
  }

  globalThis.__VODAVO_DIZU_CANDIDATE__ = Object.freeze({
    benchmark: "vodavo-dizu-v1",
    implementation_started: true,
    implementation_kind: "visible_reference"
  });
  globalThis.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    newGame,
    snapshot,
    applyPath,
    reset
  });

  newGame(DEFAULT_SEED);
})();
