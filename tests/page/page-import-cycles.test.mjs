// The main script's import graph, read from the bundler's own metafile with
// the bundle's own options, has no circle: a circle works only while every
// name it crosses is hoisted, and breaks start-up as soon as one is not.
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
