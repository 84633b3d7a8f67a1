// The page after a restart: what the backend kept comes back in the order
// its steps rest on each other, each through its owner's own check; a step
// that fails it is said, and what rests on it stays away; every later change
// is kept again. The page runs against a recording stand-in of the shell's
// invoke; the Tolvenar documents are answers the backend wrote.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";

const fixture = (name) => JSON.parse(readFileSync(new URL(`./fixtures/${name}`, import.meta.url), "utf8"));
const COMPILED = fixture("tolvenar-compiled-experiment.json");
const VAULT_STATUS = fixture("tolvenar-vault-status.json");
const ROUTED = JSON.parse(readFileSync(new URL("../../desktop/tests/fixtures/agents/capability-router-result.json", import.meta.url), "utf8"));

await import("../../src/modules/release-update-policy.js");
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
globalThis.window ??= new EventTarget();
globalThis.window.confirm = () => true;

const answers = {};
const kept = [];
const { createBackend, installBackend } = await import("../../src/app/shell/backend.js");
installBackend(
  createBackend({
    invoke: async (name, args) => {
      if (name === "keep_journey_record") {
        kept.push(structuredClone(args));
        return { name: args.name, saved_at_ms: 1 };
      }
      if (!Object.hasOwn(answers, name)) throw `Commande inattendue : ${name}`;
      const answer = answers[name];
      if (typeof answer === "string") throw answer;
      return structuredClone(answer);
    },
    demo: {},
  }),
);
await import("../../src/app/features.js");
const { mountFeatures } = await import("../../src/app/mounts.js");
mountFeatures();
const { els } = await import("../../src/app/shell/elements.js");
const { buildTestHarness } = await import("../../src/app/automation/test-hook.js");
const { compileTolvenarExperiment, keptTolvenarExperiment } = await import("../../src/app/tolvenar/experiment-view.js");
const { clearBoardObserver } = await import("../../src/app/workstack/board-observer-view.js");
const { keptWorkstackPlan } = await import("../../src/app/workstack/composer-view.js");
const { keptCapabilityRouting } = await import("../../src/app/router/router-view.js");
const { readBoardObserver, readWorkstackComposer } = await import("../../src/app/workstack/workstack-slices.js");
const { readCapabilityRouter } = await import("../../src/app/router/router-proposal.js");
const { readTolvenarExperiment } = await import("../../src/app/tolvenar/tolvenar-slices.js");
const { resumeKeptJourney } = await import("../../src/app/journey/kept-journey.js");

els.tolvenarStacks = {
  querySelectorAll: () => ["codex-solo", "claude-solo"].map((value) => ({ checked: true, value })),
};
const status = { textContent: "", setAttribute() {}, removeAttribute() {} };
els.statusText = status;

// The chain made once, as the user made it, then read as the keeper keeps it.
async function madeChain() {
  Object.assign(answers, { route_workstack_capabilities: ROUTED, compile_tolvenar_experiment: COMPILED });
  buildTestHarness().applyCapabilityRouterState();
  assert.ok(await compileTolvenarExperiment());
  const records = {
    board_observer: readBoardObserver(),
    workstack_composer: keptWorkstackPlan(),
    capability_router: keptCapabilityRouting(),
    tolvenar_experiment: keptTolvenarExperiment(),
  };
  for (const [name, value] of Object.entries(records)) assert.ok(value, name);
  clearBoardObserver();
  assert.equal(readTolvenarExperiment(), null, "a cleared board takes the chain with it");
  return structuredClone(records);
}

const loadAnswer = (records, refused = {}) => ({
  schema: "kelvanor.kept_journey.v1",
  records: Object.fromEntries(Object.entries(records).map(([name, value]) => [name, { saved_at_ms: 5, value }])),
  refused,
});

describe("the journey taken back after a restart", () => {
  test("the board, the plan, the routing and the experiment come back as they were made", async () => {
    const records = await madeChain();
    answers.load_kept_journey = loadAnswer(records);
    const outcome = await resumeKeptJourney();
    assert.deepEqual(outcome.restored, ["board_observer", "workstack_composer", "capability_router", "tolvenar_experiment"]);
    assert.deepEqual(readBoardObserver(), records.board_observer);
    assert.deepEqual(readWorkstackComposer(), records.workstack_composer.result);
    assert.deepEqual(readCapabilityRouter(), records.capability_router.result);
    assert.deepEqual(readTolvenarExperiment(), records.tolvenar_experiment.result);
    assert.equal(
      status.textContent,
      "Parcours repris après redémarrage : l'observation du board, le plan compilé, le routage et l'expérience Tolvenar et son choix de stacks.",
    );
    await new Promise((resolve) => {
      setTimeout(resolve, 400);
    });
    assert.deepEqual(kept, [], "what came back is not written again");
  });

  test("a refused record is said, what rests on it stays away, and later changes are kept", async () => {
    const records = await madeChain();
    kept.length = 0;
    // The plan's record was damaged on disk: the plan, and the routing and
    // experiment made on it, stay away; the board comes back.
    const damaged = { ...records, workstack_composer: { source_key: records.workstack_composer.source_key, result: { schema: "autre" } } };
    answers.load_kept_journey = loadAnswer(damaged, { scan: "Le dernier scan n'est pas gardé : scan illisible." });
    const outcome = await resumeKeptJourney();
    assert.deepEqual(outcome.restored, ["board_observer"]);
    assert.deepEqual(readBoardObserver(), records.board_observer);
    assert.equal(readWorkstackComposer(), null);
    assert.equal(readCapabilityRouter(), null);
    assert.equal(readTolvenarExperiment(), null);
    assert.match(status.textContent, /^Parcours repris après redémarrage : l'observation du board\. Non repris : Le dernier scan n'est pas gardé : scan illisible\. Refusé par sa vérification, à refaire : le plan compilé\./);


    // A change made after the start is kept, and a clear forgets it.
    clearBoardObserver();
    await new Promise((resolve) => {
      setTimeout(resolve, 400);
    });
    const board = kept.filter((call) => call.name === "board_observer");
    assert.deepEqual(board[board.length - 1], { name: "board_observer", value: null });
  });

  test("the experiment stays only while the hidden suite it names is the one held", async () => {
    const other = structuredClone(VAULT_STATUS);
    other.receipt.integrity.digest = "f".repeat(64);
    for (const [suite, stays] of [
      [VAULT_STATUS, true],
      [other, false],
    ]) {
      const records = await madeChain();
      answers.get_tolvenar_hidden_suite_status = suite;
      answers.load_kept_journey = loadAnswer(records);
      const outcome = await resumeKeptJourney();
      assert.ok(outcome.restored.includes("tolvenar_experiment"));
      await new Promise((resolve) => {
        setTimeout(resolve, 50);
      });
      assert.equal(readTolvenarExperiment() !== null, stays, JSON.stringify(suite.receipt.integrity.digest));
      assert.deepEqual(readCapabilityRouter(), records.capability_router.result);
    }
  });
});
