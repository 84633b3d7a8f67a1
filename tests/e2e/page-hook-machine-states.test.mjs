// The automation hook's machine and model states on the built page in demo
// mode: what a script reads back is what the panels show, and the arena
// harness always hands the page its own confirmation back.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

async function openPage() {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.goto(server.url, { waitUntil: "load" });
  await page.waitForFunction(() => typeof window.__KELVANOR_TEST__?.applyScanFailureState === "function");
  return { page, errors };
}

describe("machine and model states", () => {
  test("the demo session, and the states built on it through the hook", async () => {
    const { page, errors } = await openPage();
    try {
      const demo = await page.evaluate(() => window.__KELVANOR_TEST__.applyDemoState());
      assert.equal(demo.wsl.applicable, false);
      assert.equal(demo.wsl.detail, "WSL non applicable sous Linux.");
      assert.ok(demo.memory.includes("qwen3:0.6b"), demo.memory);
      assert.notEqual(demo.quick.action, "Scanner ce PC");
      const stored = await page.evaluate(() => ({
        arena: JSON.parse(localStorage.getItem("kelvanor.localTarvelo.lastArenaRun.v1") ?? "null"),
        memoryText: document.getElementById("memoryText").value,
        copyDisabled: document.getElementById("copyBtn").disabled,
      }));
      assert.equal(stored.arena?.id, "arena-test-harness");
      assert.deepEqual(
        stored.arena.results.map((result) => result.model),
        ["qwen3:0.6b", "hermes3:8b"],
      );
      assert.equal(stored.arena.results[1].estimated_tokens_per_second, 28.4);
      assert.equal(stored.memoryText, demo.memory);
      assert.equal(stored.copyDisabled, false);

      const truth = await page.evaluate(() => window.__KELVANOR_TEST__.applyHardwareTruthState());
      assert.deepEqual([truth.unknownUi.gpu, truth.unknownUi.topGpu], ["GPU non déterminé", "GPU non déterminé"]);
      assert.ok(truth.unknownUi.doctor.includes("le scan ne conclut pas que la machine est CPU-only"), truth.unknownUi.doctor);
      assert.ok(truth.fourModuleUi.doctor.includes("4 barrettes détectées · 6000 MT/s"), truth.fourModuleUi.doctor);
      const field = await page.evaluate(() => window.__KELVANOR_TEST__.applyFieldTestReadyState());
      assert.ok(JSON.stringify(field).includes("RTX 4080 SUPER"));
      const detached = await page.evaluate(() => {
        const { applyFieldTestReadyState } = window.__KELVANOR_TEST__;
        try {
          applyFieldTestReadyState();
          return "ran";
        } catch (error) {
          return error.constructor.name;
        }
      });
      assert.equal(detached, "TypeError");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a CUDA failure, its CPU retry, and a measured machine that needs the prompt tool or the report", async () => {
    const { page, errors } = await openPage();
    try {
      const states = await page.evaluate(() => {
        const hook = window.__KELVANOR_TEST__;
        const cpu = hook.applyCpuFallbackSuccessState();
        const nivalune = hook.applyNivaluneNeededState();
        const prompt = { input: document.getElementById("nivaluneInput").value, chat: document.getElementById("chatResult").textContent };
        const report = hook.applyReportNeededState();
        return { cpu, nivalune, prompt, report };
      });
      const { previous } = states.cpu;
      assert.equal(previous.action.key, "benchmark-test-cpu");
      assert.equal(previous.runtime.key, "cuda-blocked");
      assert.equal(previous.cpuRetryVisible, true);
      assert.equal(states.cpu.runtime.key, "cpu-only");
      assert.ok(states.cpu.runtime.detail.startsWith("5,4 tok/s sans GPU"), states.cpu.runtime.detail);
      assert.equal(states.cpu.action.key, "open-gpu-driver");
      assert.equal(states.nivalune.action.key, "benchmark-recommended");
      assert.deepEqual(states.prompt, { input: "", chat: "Interroge un modèle Ollama installé directement depuis l'app." });
      assert.equal(states.report.action.key, "report");
      assert.equal(states.report.reportReady, false);
      assert.equal(states.report.readinessVisible, true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("runtimes of each model on dual-runtime machines, a pull the scan has not seen, and measured placements", async () => {
    const { page, errors } = await openPage();
    try {
      const states = await page.evaluate(() => {
        const hook = window.__KELVANOR_TEST__;
        return {
          dual: hook.applyDualRuntimeWslModelState(),
          rtx: hook.applyRtx4080WslModelState(),
          pulled: hook.applyComputerUseRegressionState(),
          placement: hook.applyBenchmarkPlacementState(),
        };
      });
      const { dual, rtx, pulled, placement } = states;
      assert.deepEqual(
        [dual.qwenRuntime, dual.qwenDefault, dual.qwenPayload, dual.qwenCommand],
        ["wsl", "wsl", { runtime: "wsl" }, "wsl.exe ollama"],
      );
      assert.deepEqual([dual.hermesRuntime, dual.hermesDefault, dual.hermesPayload, dual.hermesCommand], ["native", "native", {}, "ollama"]);
      assert.deepEqual([rtx.hermesRuntime, rtx.mixtralRuntime, rtx.mixtralTimeout, rtx.mixtralSize], ["wsl", "wsl", 120, "26 Go (Q4_0)"]);
      assert.equal(rtx.mixtralBudget.source, "installed_model_size");
      assert.deepEqual([pulled.modelInstalled, pulled.modelInstalledInScan], [true, false]);
      assert.ok(pulled.firstTest.includes("394,2 tok/s"), pulled.firstTest);
      assert.ok(placement.hybrid.placement.startsWith("Placement mesuré : hybride GPU + RAM · 33,3 % du modèle sur le GPU"), placement.hybrid.placement);
      assert.ok(placement.gpu.placement.includes("100 % du modèle sur le GPU"), placement.gpu.placement);
      assert.ok(placement.cpu.quality.startsWith("Verdict d'usage : exécution CPU confirmée"), placement.cpu.quality);
      assert.equal(placement.unproven.placement, "");
      assert.ok(placement.rendered.includes("4,1 tok/s"), placement.rendered);
      assert.ok(placement.history.includes("- Tests locaux: 3"), placement.history);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a pull in progress shows its monitor, its console line and its cancel control", async () => {
    const { page, errors } = await openPage();
    try {
      const outcome = await page.evaluate(() => {
        const record = window.__KELVANOR_TEST__.applyInstallProgressState();
        const cancel = document.getElementById("cancelOperationPanelBtn");
        return { record, cancel: [cancel.disabled, cancel.getAttribute("data-cancel-install-model")] };
      });
      const { record } = outcome;
      assert.equal(record.operationState, "téléchargement");
      assert.ok(record.operationLines.includes("[étape] Commande : ollama pull phi4:14b"), record.operationLines);
      assert.ok(record.operationLines.includes("49 %") && record.operationLines.includes("8m23s"), record.operationLines);
      assert.deepEqual([record.monitorLive, record.panelVisible, record.installing, record.installed], [true, true, true, false]);
      assert.deepEqual(outcome.cancel, [false, "phi4:14b"]);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a machine replay starts from a clean page and snapshots only the machine given", async () => {
    const { page, errors } = await openPage();
    try {
      const outcome = await page.evaluate(() => {
        const hook = window.__KELVANOR_TEST__;
        hook.applyDemoState();
        const snapshot = hook.applyMachineReplayScenario({ scan: { name: "Vieux portable", machine_key: "replay-old", gpu_name: null, vram_gb: 0, ram_gb: 8 }, key: "old-laptop" });
        const stored = Object.fromEntries(Object.keys(localStorage).filter((key) => key.startsWith("kelvanor.localTarvelo.")).map((key) => [key, localStorage.getItem(key)]));
        return { snapshot, stored, empty: hook.applyMachineReplayScenario().scenario_key };
      });
      assert.equal(outcome.snapshot.scenario_key, "old-laptop");
      assert.deepEqual([outcome.snapshot.machine.machine_key, outcome.snapshot.machine.ram_gb], ["replay-old", 8]);
      assert.deepEqual(outcome.stored, {
        "kelvanor.localTarvelo.fieldTestProfile.v1": "auto",
        "kelvanor.localTarvelo.benchmarkHistory.v1": "[]",
      });
      assert.equal(outcome.empty, "");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("a failed analysis shows without the user's folder, and clears", async () => {
    const { page, errors } = await openPage();
    try {
      const failed = await page.evaluate(() => {
        window.__KELVANOR_TEST__.setWorkspaceTab("tests");
        const record = window.__KELVANOR_TEST__.applyScanFailureState();
        return { ...record, tab: document.querySelector(".app-shell")?.getAttribute("data-workspace-tab") };
      });
      assert.equal(failed.error, "dossier utilisateur n'a pas répondu dans le délai prévu.");
      assert.ok(!failed.panel.includes("Users"), failed.panel);
      assert.ok(failed.panel.includes("dossier utilisateur n'a pas répondu"), failed.panel);
      assert.equal(failed.tab, "overview");
      const cleared = await page.evaluate(() => {
        window.__KELVANOR_TEST__.clearScanFailureState();
        return document.querySelector(".readiness-panel").textContent;
      });
      assert.ok(!cleared.includes("dossier utilisateur"), cleared);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the arena preflight of a WSL machine, then the harness declined and accepted", async () => {
    const { page, errors } = await openPage();
    try {
      const preflight = await page.evaluate(() => window.__KELVANOR_TEST__.applyArenaPreflightState());
      assert.deepEqual(preflight.preferred.refs, ["qwen3:0.6b", "hermes3:8b", "qwen3:14b"]);
      assert.equal(preflight.preferred.canRun, true);
      assert.deepEqual(
        preflight.heavy.details.map(({ ref, runtime }) => [ref, runtime]),
        [
          ["qwen3:0.6b", "wsl"],
          ["hermes3:8b", "wsl"],
          ["nous-hermes2-mixtral:8x7b", "wsl"],
        ],
      );
      assert.ok(preflight.confirmation.includes("nous-hermes2-mixtral:8x7b"), preflight.confirmation);

      const harness = await page.evaluate(async () => {
        const own = window.confirm;
        const record = await window.__KELVANOR_TEST__.runArenaPreflightHarness();
        return { ...record, ownBack: window.confirm === own };
      });
      assert.equal(harness.confirmations.length, 2);
      assert.ok(harness.confirmations[0].startsWith("Lancer la même épreuve sur 3 modèles installés ?"), harness.confirmations[0]);
      assert.equal(harness.cancelledRun, null);
      assert.equal(harness.acceptedRun.results.length, 3);
      assert.equal(harness.busy, false);
      assert.equal(harness.buttonDisabled, false);
      assert.equal(harness.ownBack, true);
      assert.ok(harness.markdown.includes("qwen3:0.6b"), harness.markdown);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the objective arena scores the right answer 6/6 and the wrong memory and sum 4/6", async () => {
    const { page, errors } = await openPage();
    try {
      const outcome = await page.evaluate(() => {
        const record = window.__KELVANOR_TEST__.applyObjectiveArenaState();
        const run = JSON.parse(localStorage.getItem("kelvanor.localTarvelo.lastArenaRun.v1"));
        return { record, id: run.id, scores: run.results.map((result) => [result.model, result.arena_objective.summary]) };
      });
      assert.equal(outcome.id, "arena-objective-test-harness");
      assert.deepEqual(outcome.scores, [
        ["qwen3:0.6b", "6/6 preuves objectives validées"],
        ["hermes3:8b", "4/6 preuves objectives validées"],
      ]);
      assert.ok(outcome.record.arena.includes("Meilleur compromis : qwen3:0.6b"), outcome.record.arena);
      assert.ok(outcome.record.memory.includes("qwen3:0.6b"), outcome.record.memory);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("an arena that throws still gives the confirmation back and leaves the arena usable", async () => {
    const { page } = await openPage();
    try {
      const outcome = await page.evaluate(async () => {
        const hook = window.__KELVANOR_TEST__;
        const own = window.confirm;
        const status = document.getElementById("statusText");
        let failure = "";
        // The status line breaks once the preflight is drawn, so the arena
        // throws while the harness's answers stand in for the page's.
        const sabotaged = {
          applyArenaPreflightState() {
            hook.applyArenaPreflightState();
            Object.defineProperty(status, "textContent", {
              configurable: true,
              set() {
                throw new Error("arena cassée");
              },
            });
          },
        };
        try {
          await hook.runArenaPreflightHarness.call(sabotaged);
        } catch (error) {
          failure = error.message;
        } finally {
          delete status.textContent;
        }
        const again = hook.applyArenaPreflightState();
        return { failure, ownBack: window.confirm === own, button: again.button, disabled: document.getElementById("runArenaBtn").disabled };
      });
      assert.equal(outcome.failure, "arena cassée");
      assert.equal(outcome.ownBack, true);
      assert.ok(outcome.button.startsWith("Lancer Arena"), outcome.button);
      assert.equal(outcome.disabled, false);
    } finally {
      await page.close();
    }
  });

  test("the autopilot campaign state recommends, applies and rolls back a profile, with a passport that verifies", async () => {
    const { page, errors } = await openPage();
    try {
      const record = await page.evaluate(() => window.__KELVANOR_TEST__.applyModelAutopilotState());
      assert.deepEqual(
        record.measuredSnapshot.results.map((result) => [result.key, result.tokens_per_second, result.prompt_tokens_per_second]),
        [
          ["fast", 129.6, 180],
          ["balanced", 120, 165],
          ["quality", 105.6, 150],
        ],
      );
      assert.equal(record.measuredSnapshot.active, null);
      assert.equal(record.appliedSnapshot.active.key, record.measuredSnapshot.recommended.key);
      assert.equal(record.rolledBackSnapshot.active, null);
      assert.equal(record.passportVerified, true);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the autopilot in demo mode measures 40.5, 37.5 and 33 tokens per second", async () => {
    const { page, errors } = await openPage();
    page.on("dialog", (dialog) => dialog.accept());
    try {
      await page.evaluate(() => document.getElementById("scanBtn").click());
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Scan"));
      await page.evaluate(() => {
        window.__KELVANOR_TEST__.setWorkspaceTab("tests");
        document.getElementById("benchmarkModelInput").value = "qwen3:0.6b";
        document.getElementById("benchmarkModelInput").dispatchEvent(new Event("input", { bubbles: true }));
      });
      await page.waitForFunction(() => !document.getElementById("runModelAutopilotBtn").disabled);
      await page.evaluate(() => document.getElementById("runModelAutopilotBtn").click());
      await page.waitForFunction(() => window.__KELVANOR_TEST__.modelAutopilotSnapshot()?.results?.length === 3);
      const speeds = await page.evaluate(() =>
        Object.fromEntries(window.__KELVANOR_TEST__.modelAutopilotSnapshot().results.map((result) => [result.key, result.tokens_per_second])),
      );
      assert.deepEqual(speeds, { fast: 40.5, balanced: 37.5, quality: 33 });
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});
