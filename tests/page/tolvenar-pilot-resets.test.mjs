// The pilot result that the page keeps goes stale when what it was proved
// on changes: a new or cleared hidden suite, a suite status naming another
// receipt than the compiled one, a new or cleared sandbox batch, and the
// start of an isolation probe each drop it, with the candidate result and
// the pilot and candidate error texts. A check that finds the same suite
// or batch keeps it. The page runs here against a recording stand-in of the
// shell's invoke; the documents are answers the backend wrote.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";

const fixture = (name) => JSON.parse(readFileSync(new URL(`./fixtures/${name}`, import.meta.url), "utf8"));
const COMPILED = fixture("tolvenar-compiled-experiment.json");
const PREPARED = fixture("tolvenar-sandbox-prepared.json");
const SANDBOX_STATUS = fixture("tolvenar-sandbox-status.json");
const SANDBOX_CLEARED = fixture("tolvenar-sandbox-cleared.json");
const VAULT_STATUS = fixture("tolvenar-vault-status.json");
const VAULT_SEALED = fixture("tolvenar-vault-sealed.json");
const VAULT_CLEARED = fixture("tolvenar-vault-cleared.json");
const ISOLATION = fixture("tolvenar-isolation-ready.json");
const PILOT = fixture("tolvenar-reference-pilot.json");
const ROUTED = JSON.parse(readFileSync(new URL("../../desktop/tests/fixtures/agents/capability-router-result.json", import.meta.url), "utf8"));

// The panels redraw for real, the candidate panel through the release policy.
await import("../../src/modules/release-update-policy.js");
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
globalThis.window ??= new EventTarget();
globalThis.window.confirm = () => true;

// Each command answers a copy of its document, or rejects with the text
// when the document is a string.
const answers = {};
const { createBackend, installBackend } = await import("../../src/app/shell/backend.js");
installBackend(
  createBackend({
    invoke: async (name) => {
      if (!Object.hasOwn(answers, name)) throw `Commande inattendue : ${name}`;
      const answer = answers[name];
      if (typeof answer === "string") throw answer;
      return structuredClone(answer);
    },
    demo: {},
  }),
);
await import("../../src/app/features.js");
// What the features read from above is handed in their mounts.
const { mountFeatures } = await import("../../src/app/mounts.js");
mountFeatures();
const { loadTolvenarVault, sealTolvenarVault, clearTolvenarVault } = await import("../../src/app/tolvenar/vault-view.js");
const { prepareTolvenarSandbox, clearTolvenarSandbox, loadTolvenarSandbox } = await import("../../src/app/tolvenar/sandbox-view.js");
const { probeTolvenarIsolation } = await import("../../src/app/tolvenar/isolation-view.js");
const { runTolvenarReferencePilot } = await import("../../src/app/tolvenar/runner-view.js");
const { tolvenarReferencePilotResult } = await import("../../src/app/tolvenar/admitted.js");
const { els } = await import("../../src/app/shell/elements.js");
const { buildTestHarness } = await import("../../src/app/automation/test-hook.js");
const { routeWorkstackCapabilities } = await import("../../src/app/router/router-view.js");
const { compileTolvenarExperiment } = await import("../../src/app/tolvenar/experiment-view.js");
const { tolvenarRunnerPanelStatus } = await import("../../src/app/tolvenar/runner-view.js");
const { tolvenarCandidatePanelStatus } = await import("../../src/app/tolvenar/candidate-view.js");

// The experiment panel's two ticked stacks, as its check boxes would give them.
els.tolvenarStacks = {
  querySelectorAll: () => ["codex-solo", "claude-solo"].map((value) => ({ checked: true, value })),
};

function another(document, edit) {
  const copy = structuredClone(document);
  edit(copy);
  return copy;
}

// The canned plan routed and compiled into the experiment, its suite and
// batch held, the isolation probed and a pilot run: the page keeps the
// pilot, and holds error texts that the resets must clear.
async function pilotKept() {
  Object.assign(answers, {
    route_workstack_capabilities: ROUTED,
    compile_tolvenar_experiment: COMPILED,
    get_tolvenar_hidden_suite_status: VAULT_STATUS,
    prepare_tolvenar_worker_sandbox: PREPARED,
    get_tolvenar_worker_sandbox_status: SANDBOX_STATUS,
    probe_tolvenar_isolation: ISOLATION,
    run_tolvenar_reference_pilot: PILOT,
  });
  buildTestHarness().applyWorkstackComposerState();
  await routeWorkstackCapabilities();
  assert.ok(await compileTolvenarExperiment(), "the experiment was compiled");
  await loadTolvenarVault(true);
  await prepareTolvenarSandbox();
  await probeTolvenarIsolation();
  await runTolvenarReferencePilot();
  assert.ok(tolvenarReferencePilotResult(), "the pilot was kept");
  tolvenarRunnerPanelStatus().error = "ancienne erreur du pilote";
  tolvenarCandidatePanelStatus().error = "ancienne erreur du candidat";
}

const dropped = () =>
  tolvenarReferencePilotResult() === null && tolvenarRunnerPanelStatus().error === "" && tolvenarCandidatePanelStatus().error === "";

describe("the kept pilot result", () => {
  test("the backend's documents make one consistent chain", () => {
    assert.equal(COMPILED.experiment.protocol.hidden_suite.receipt_digest, VAULT_STATUS.receipt.integrity.digest);
    assert.equal(PREPARED.receipt.experiment_digest, COMPILED.experiment.integrity.digest);
  });

  const drops = [
    ["the suite is sealed again", () => Object.assign(answers, { seal_tolvenar_hidden_suite: VAULT_SEALED }), sealTolvenarVault],
    ["the suite is cleared", () => Object.assign(answers, { clear_tolvenar_hidden_suite: VAULT_CLEARED }), clearTolvenarVault],
    [
      "the suite's status names another receipt",
      () => Object.assign(answers, { get_tolvenar_hidden_suite_status: another(VAULT_STATUS, (s) => (s.receipt.integrity.digest = "f".repeat(64))) }),
      loadTolvenarVault,
    ],
    ["the sandbox batch is replaced", () => {}, prepareTolvenarSandbox],
    ["the sandbox is cleared", () => Object.assign(answers, { clear_tolvenar_worker_sandbox: SANDBOX_CLEARED }), clearTolvenarSandbox],
    ["an isolation probe starts, even one that fails", () => Object.assign(answers, { probe_tolvenar_isolation: "Un test d'isolation Tolvenar est deja en cours." }), probeTolvenarIsolation],
  ];
  for (const [name, answer, action] of drops) {
    test(`is dropped when ${name}`, async () => {
      await pilotKept();
      answer();
      await action();
      assert.ok(dropped(), name);
    });
  }

  const keeps = [
    ["the suite's status names the compiled receipt", loadTolvenarVault],
    ["the sandbox check finds the same batch", loadTolvenarSandbox],
  ];
  for (const [name, action] of keeps) {
    test(`is kept when ${name}`, async () => {
      await pilotKept();
      await action();
      assert.deepEqual(tolvenarReferencePilotResult(), PILOT, name);
    });
  }
});

// A step taken in one panel that takes the prepared experiment away says so
// where it was taken, and the panels that would only ask for an experiment
// say why it is gone.
const { tolvenarExperimentResult } = await import("../../src/app/tolvenar/experiment-view.js");
const { tolvenarExperimentDroppedBecause } = await import("../../src/app/tolvenar/experiment-dropped.js");
const { resetTolvenarExperiment } = await import("../../src/app/tolvenar/input-resets.js");
const { sandboxPanelView } = await import("../../src/app/tolvenar/sandbox-text.js");

describe("a step that takes the prepared experiment away", () => {
  const status = { textContent: "", setAttribute() {}, removeAttribute() {} };
  els.statusText = status;
  const sandboxLines = () =>
    sandboxPanelView({ native: true, busy: false, error: "", status: null, compileResult: tolvenarExperimentResult(), droppedBecause: tolvenarExperimentDroppedBecause() }).lines;

  const cases = [
    [
      "sealing the suite",
      () => Object.assign(answers, { seal_tolvenar_hidden_suite: VAULT_SEALED }),
      sealTolvenarVault,
      /^Suite cachée scellée localement · Expérience Tolvenar retirée avec son pilote et ses runs : elle a été préparée avant la suite cachée scellée/,
    ],
    [
      "clearing the suite",
      () => Object.assign(answers, { clear_tolvenar_hidden_suite: VAULT_CLEARED }),
      clearTolvenarVault,
      /^Suite cachée locale effacée · Expérience Tolvenar retirée .*Scelle une suite, puis prépare l'expérience à nouveau\.$/,
    ],
    ["changing the Ollama model", () => {}, () => resetTolvenarExperiment({ currentTarget: { id: "tolvenarCandidateModel" } }), /^Modèle Ollama changé : l'expérience Tolvenar préparée est retirée/],
  ];
  for (const [name, answer, action, said] of cases) {
    test(name, async () => {
      await pilotKept();
      answer();
      await action();
      assert.equal(tolvenarExperimentResult(), null, name);
      assert.match(status.textContent, said);
      const because = tolvenarExperimentDroppedBecause();
      assert.ok(status.textContent.endsWith(because), status.textContent);
      assert.match(because, /« Préparer l'expérience »|prépare l'expérience à nouveau/);
      assert.deepEqual(sandboxLines(), [because]);
      // Preparing it again ends the note.
      assert.ok(await compileTolvenarExperiment());
      assert.equal(tolvenarExperimentDroppedBecause(), "");
    });
  }

  test("a change with no experiment prepared says nothing", async () => {
    await pilotKept();
    await compileTolvenarExperiment();
    resetTolvenarExperiment({ currentTarget: { id: "tolvenarSeedCount" } });
    status.textContent = "";
    resetTolvenarExperiment({ currentTarget: { id: "tolvenarSeedCount" } });
    assert.equal(status.textContent, "");
    assert.match(tolvenarExperimentDroppedBecause(), /^Nombre de seeds changé/);
  });
});
