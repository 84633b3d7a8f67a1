// The main script's import graph, read from the bundler's own metafile with
// the bundle's own options, has no circle and no import against its floors:
// a circle works only while every name it crosses is hoisted, and breaks
// start-up as soon as one is not.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { build } from "esbuild";
import { mainScriptOptions } from "../../scripts/build-web.mjs";

// Strongly connected components (Tarjan) with more than one file, or a file
// importing itself: each one is a circle.
export function importCycles(graph) {
  let counter = 0;
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const cycles = [];
  const visit = (node) => {
    index.set(node, counter);
    low.set(node, counter);
    counter += 1;
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) || []) {
      if (!index.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node), low.get(next)));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node), index.get(next)));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const component = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      component.push(member);
    } while (member !== node);
    if (component.length > 1 || (graph.get(node) || []).includes(node)) cycles.push(component.sort());
  };
  for (const node of graph.keys()) if (!index.has(node)) visit(node);
  return cycles;
}

// The page is built in floors, each importing only its own floor and those
// below: the shell and the page-wide leaves, the feature folders (ordered
// among themselves by src/app/floors.js, which the lint holds), and the
// composition root (the files directly under src/app that wire, start and
// compose the page). A shell that imported a feature, or a feature that
// imported the composition, would tie the bottom to the top.
const FLOOR_NAMES = ["shell", "features", "composition root"];
const PAGE_LEAVES = new Set(["bootstrap.js", "bootstrap-core.js", "constants.js", "escape.js", "feature-functions.js", "page-store.js", "page-slices.js", "page-facts.js"]);

export function floorOf(file) {
  const match = /^src\/app\/(.+)$/.exec(file);
  if (!match) return 0;
  const inner = match[1];
  if (inner.startsWith("shell/") || PAGE_LEAVES.has(inner)) return 0;
  if (!inner.includes("/")) return 2;
  return 1;
}

export function importsAgainstFloors(graph) {
  const wrong = [];
  for (const [file, imports] of graph) {
    for (const target of imports) {
      if (floorOf(target) > floorOf(file)) {
        wrong.push(`${file} (${FLOOR_NAMES[floorOf(file)]}) -> ${target} (${FLOOR_NAMES[floorOf(target)]})`);
      }
    }
  }
  return wrong;
}

async function mainScriptGraph() {
  const result = await build({ ...mainScriptOptions({ outfile: "app.js" }), write: false, metafile: true });
  const graph = new Map();
  for (const [file, input] of Object.entries(result.metafile.inputs)) {
    graph.set(
      file,
      input.imports.filter((entry) => !entry.external).map((entry) => entry.path),
    );
  }
  return graph;
}

describe("import circles", () => {
  test("the detector finds circles and names their files, and passes a tree", () => {
    const cases = [
      { graph: [["a", ["b"]], ["b", ["c"]], ["c", []]], cycles: [] },
      { graph: [["a", ["b"]], ["b", ["a"]]], cycles: [["a", "b"]] },
      { graph: [["a", ["a"]]], cycles: [["a"]] },
      { graph: [["a", ["b", "c"]], ["b", ["c"]], ["c", ["d"]], ["d", ["b"]], ["e", ["a"]]], cycles: [["b", "c", "d"]] },
    ];
    for (const { graph, cycles } of cases) assert.deepEqual(importCycles(new Map(graph)), cycles);
  });

  test("the main script has none", async () => {
    const graph = await mainScriptGraph();
    assert.ok(graph.size > 50, "the metafile lists the page's modules");
    const cycles = importCycles(graph);
    assert.equal(cycles.length, 0, `import circles:\n${cycles.map((files) => files.join(" -> ")).join("\n")}`);
  });
});

describe("import floors", () => {
  test("files fall on their floor, and an import upward is named", () => {
    const cases = [
      ["src/app/shell/backend.js", 0],
      ["src/app/feature-functions.js", 0],
      ["src/modules/benchmark-proof-engine/core.js", 0],
      ["src/app/automation/demo-fixtures.js", 1],
      ["src/app/benchmark/benchmark-view.js", 1],
      ["src/app/features.js", 2],
    ];
    for (const [file, floor] of cases) assert.equal(floorOf(file), floor, file);
    const graph = new Map([
      ["src/app/shell/a.js", ["src/app/automation/demo-fixtures.js"]],
      ["src/app/arena/a.js", ["src/app/shell/b.js", "src/app/benchmark/b.js"]],
      ["src/app/automation/demo-fixtures.js", ["src/app/startup.js"]],
    ]);
    assert.deepEqual(importsAgainstFloors(graph), [
      "src/app/shell/a.js (shell) -> src/app/automation/demo-fixtures.js (features)",
      "src/app/automation/demo-fixtures.js (features) -> src/app/startup.js (composition root)",
    ]);
  });

  test("the main script imports only downward or level", async () => {
    const wrong = importsAgainstFloors(await mainScriptGraph());
    assert.deepEqual(wrong, []);
  });
});
