// The start-up sequence in demo mode: the shared steps run, of the status
// loads only the image catalog, no poll and no unload handler.
import assert from "node:assert/strict";
import { test } from "node:test";
import { START_NAMES, loadStartup } from "./support/page-shell-harness.mjs";
import { installFakeIntervals } from "./support/fake-intervals.mjs";

const clock = installFakeIntervals();
const { calls, register, startup, steps } = await loadStartup({ shell: false });
const { recordLaneStarted } = await import("../../src/app/lane/lane-record.js");
const { recordBridge } = await import("../../src/app/mcp/bridge-record.js");
// The Tolvenar views are not loaded here, so the restore stand-in writes the attempts' slice.
const storedRuns = (await import("../../src/app/page-store.js")).pageStore.writer("tolvenarStackRuns");
for (const name of [...START_NAMES, ...startup.FIRST_RENDERS]) register(name);
register("restoreTolvenarStackRuns", () => {
  storedRuns.set([{ id: "stored-run" }]);
});
startup.startPage(steps);
await new Promise(setImmediate);

test("demo mode: shared steps, the image catalog, the metadata chain and nothing else", () => {
  assert.deepEqual(calls.splice(0), [
    ["restoreTolvenarStackRuns"],
    ["restoreTolvenarFinishReviews"],
    ["applyTolvenarStackPreset", "kimi-grok-claude-grok", true],
    ["restoreTolvenarStackArrangement"],
    ["loadHistory"],
    ...startup.FIRST_RENDERS.map((name) => [name]),
    ["refreshAuthState"],
    ["loadImageModelCatalog", { silent: true }],
    ["initializeAppMetadata"],
  ]);
});

test("demo mode: no poll runs and unload does nothing", () => {
  recordLaneStarted({ running: true });
  recordBridge({ running: true });
  clock.tick(60_000);
  window.dispatchEvent(new Event("beforeunload"));
  assert.deepEqual(calls, []);
});

test("a step the composition does not hand in is skipped, and the steps after it still run in order", () => {
  const partial = { loadHistory: steps.loadHistory, initializeAppMetadata: steps.initializeAppMetadata };
  calls.length = 0;
  startup.startPage(partial);
  assert.deepEqual(calls.splice(0), [["loadHistory"], ["initializeAppMetadata"]]);
});
