// The start-up sequence inside the shell: exact order, nothing awaited, the
// hook between the first drawing and the account state, the two status polls
// gated by state and by the previous tick, and the unload stops.
import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { START_NAMES, loadStartup } from "./support/page-shell-harness.mjs";
import { installFakeIntervals } from "./support/fake-intervals.mjs";

const clock = installFakeIntervals();
const page = await loadStartup({ shell: true });
const { calls, invoked, register, startup, steps } = page;
const { forgetLane, recordLaneStarted } = await import("../../src/app/lane/lane-record.js");
const { forgetBridge, recordBridge } = await import("../../src/app/mcp/bridge-record.js");
const { FIRST_RENDERS } = startup;
const reported = [];
console.error = (error) => reported.push(String(error?.message ?? error));

let hookAtLastRender = null;
let hookAtAuth = null;
let pendingLane = null;
const never = new Promise(() => {});
// The Tolvenar views are not loaded here, so the restore stand-in writes the attempts' slice.
const storedRuns = (await import("../../src/app/page-store.js")).pageStore.writer("tolvenarStackRuns");
for (const name of [...START_NAMES, ...FIRST_RENDERS]) register(name);
register("restoreTolvenarStackRuns", () => {
  storedRuns.set([{ id: "stored-run" }]);
});
register("loadHistory", () => never);
register("loadTolvenarVault", () => {
  throw new Error("vault broken");
});
register("loadEvidenceLedger", () => Promise.reject(new Error("ledger refused")));
register("renderPromptLibrary", () => {
  throw new Error("prompt library broken");
});
register("renderPrimaryAction", () => {
  hookAtLastRender = window.__KELVANOR_TEST__;
});
register("refreshAuthState", () => {
  hookAtAuth = window.__KELVANOR_TEST__;
});
register("refreshLocalActionLaneStatus", () => pendingLane?.promise);
startup.startPage(steps);
await new Promise(setImmediate);
const startCalls = calls.splice(0);
const startInvoked = invoked.splice(0);

function deferred() {
  let resolve;
  const promise = new Promise((done) => {
    resolve = done;
  });
  return { promise, resolve };
}

describe("start-up order inside the shell", () => {
  test("every step in its exact order, loads not awaited, a failing load or drawing stops nothing", () => {
    assert.deepEqual(startCalls, [
      ["restoreTolvenarStackRuns"],
      ["restoreTolvenarFinishReviews"],
      ["applyTolvenarStackPreset", "kimi-grok-claude-grok", true],
      ["restoreTolvenarStackArrangement"],
      ["loadHistory"],
      ...FIRST_RENDERS.map((name) => [name]),
      ["refreshAuthState"],
      ["loadImageModelCatalog", { silent: true }],
      ["resumeKeptJourney"],
      ["loadTolvenarVault", true],
      ["loadTolvenarSandbox", true],
      ["loadEvidenceLedger", true],
      ["refreshLocalCapabilityBridgeStatus", true],
      ["refreshLocalActionLaneStatus", true],
      ["refreshBenchmarkCommonsStatus", true],
      ["refreshVelmoraBenchmarkHistory", { migrateCache: true }],
      ["compileTolvenarStackScoreboard"],
      ["initializeAppMetadata"],
    ]);
  });

  test("a drawing that throws is reported, not swallowed silently", () => {
    assert.deepEqual(reported, ["prompt library broken"]);
  });

  test("the first drawing runs in table order and ends with the primary action", () => {
    assert.equal(FIRST_RENDERS.length, 38);
    assert.equal(FIRST_RENDERS[0], "renderBenchmarkHistory");
    assert.equal(FIRST_RENDERS.at(-1), "renderPrimaryAction");
  });

  test("the hook is installed after the last drawing and before the account state", () => {
    assert.equal(hookAtLastRender, undefined);
    assert.equal(typeof hookAtAuth, "object");
    assert.equal(typeof hookAtAuth.setWorkspaceTab, "function");
  });

  test("the shell itself sends nothing at start", () => {
    assert.deepEqual(startInvoked, []);
  });
});

describe("status polls", () => {
  beforeEach(() => {
    calls.length = 0;
    forgetLane();
    forgetBridge();
  });

  test("a tick while the server is believed stopped does nothing", () => {
    clock.tick(30_000);
    assert.deepEqual(calls, []);
  });

  test("the lane is refreshed every 2 s, the bridge every 15 s, silently", () => {
    recordLaneStarted({ running: true });
    recordBridge({ running: true });
    clock.tick(2_000);
    assert.deepEqual(calls, [["refreshLocalActionLaneStatus", true]]);
    calls.length = 0;
    clock.tick(13_000);
    assert.deepEqual(
      calls.filter(([name]) => name === "refreshLocalCapabilityBridgeStatus"),
      [["refreshLocalCapabilityBridgeStatus", true]],
    );
  });

  test("a tick is skipped while the previous refresh is still in flight", async () => {
    recordLaneStarted({ running: true });
    pendingLane = deferred();
    clock.tick(2_000);
    clock.tick(2_000);
    clock.tick(2_000);
    assert.equal(calls.length, 1);
    pendingLane.resolve();
    pendingLane = null;
    await new Promise(setImmediate);
    clock.tick(2_000);
    assert.equal(calls.length, 2);
  });

  test("a refresh that finds the server stopped ends the polling", () => {
    recordLaneStarted({ running: true });
    register("refreshLocalActionLaneStatus", () => {
      forgetLane();
    });
    clock.tick(2_000);
    clock.tick(10_000);
    assert.equal(calls.filter(([name]) => name === "refreshLocalActionLaneStatus").length, 1);
  });
});

describe("unload", () => {
  test("stops the timer loop and the download poll, then sends both stops in order", async () => {
    calls.length = 0;
    invoked.length = 0;
    window.dispatchEvent(new Event("beforeunload"));
    assert.deepEqual(calls, [["stopTolvenarStackTimerLoop"], ["clearImageModelDownloadPolling"]]);
    assert.deepEqual(invoked, ["stop_local_capability_bridge", "stop_local_action_lane"]);
  });
});
