// The stack arena's stored attempts through the page's own restore and
// persist: whatever page storage holds or refuses, the attempts' slice gets
// a list of checked documents and the page goes on. The attempts are the
// backend's owner fixtures.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";

const KEY = "kelvanor.localTarvelo.tolvenarStackRuns.v1";
const owner = (name) => {
  const doc = JSON.parse(readFileSync(new URL(`../../desktop/tests/fixtures/evidence/owners/${name}.json`, import.meta.url), "utf8"));
  doc.integrity = { digest: "ab".repeat(32), kind: "integrity_digest_not_signature", provenance_authenticated: false, algorithm: "sha256" };
  return doc;
};
const RUN = owner("stack_run_result");
const RECEIPT = owner("stack_failure_receipt");

// Page storage whose reads and writes each test decides.
const storage = { items: new Map(), refuse: false };
globalThis.localStorage = {
  getItem(key) {
    if (storage.refuse) throw new Error("SecurityError: The operation is insecure.");
    return storage.items.has(key) ? storage.items.get(key) : null;
  },
  setItem(key, value) {
    if (storage.refuse) throw new Error("QuotaExceededError");
    storage.items.set(key, String(value));
  },
  removeItem(key) {
    storage.items.delete(key);
  },
};

await import("../../src/modules/release-update-policy.js");
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
globalThis.window ??= new EventTarget();
await import("../../src/app/features.js");
// What the features read from above is handed in their mounts.
const { mountFeatures } = await import("../../src/app/mounts.js");
mountFeatures();
const { pageStore } = await import("../../src/app/page-store.js");
const { persistTolvenarStackRuns, restoreTolvenarStackRuns } = await import("../../src/app/tolvenar/stack-runs-view.js");

const attempts = () => pageStore.slice("tolvenarStackRuns").get();

function restoreFrom(stored, refuse = false) {
  storage.items.clear();
  if (stored !== undefined) storage.items.set(KEY, stored);
  storage.refuse = refuse;
  try {
    restoreTolvenarStackRuns();
  } finally {
    storage.refuse = false;
  }
  return attempts();
}

describe("restoring the attempts", () => {
  const UNREADABLE = [
    ["storage refuses every read", JSON.stringify([RUN]), true],
    ["no stored key", undefined, false],
    ["text that is not JSON", "[{", false],
    ["an object instead of a list", JSON.stringify({ 0: RUN }), false],
    ["a list larger than the read cap", JSON.stringify([RUN, "x".repeat(4 * 1024 * 1024)]), false],
  ];
  for (const [name, stored, refuse] of UNREADABLE) {
    test(`${name}: an empty attempt list`, () => {
      restoreFrom(JSON.stringify([RECEIPT]));
      assert.equal(attempts().length, 1, "a list to replace");
      assert.deepEqual(restoreFrom(stored, refuse), []);
    });
  }

  test("only entries passing a check stay, the last hundred, oldest first", () => {
    const runs = Array.from({ length: 100 }, (_, i) => ({ ...RUN, run_id: `tvsr-${i}` }));
    const leaking = { ...RECEIPT, plan_ref: { ...RECEIPT.plan_ref, label: "/home/ana" } };
    const restored = restoreFrom(JSON.stringify([RECEIPT, { schema: "other" }, leaking, ...runs, null]));
    assert.equal(restored.length, 100);
    assert.equal(restored[0].run_id, "tvsr-0");
    assert.equal(restored.at(-1).run_id, "tvsr-99");
  });
});

describe("storing the attempts", () => {
  test("a refused write loses nothing in memory; an accepted one round-trips", () => {
    restoreFrom(JSON.stringify([RUN, RECEIPT]));
    storage.refuse = true;
    try {
      assert.doesNotThrow(() => persistTolvenarStackRuns());
    } finally {
      storage.refuse = false;
    }
    assert.equal(attempts().length, 2);
    storage.items.clear();
    persistTolvenarStackRuns();
    assert.deepEqual(JSON.parse(storage.items.get(KEY)), [RUN, RECEIPT]);
  });
});
