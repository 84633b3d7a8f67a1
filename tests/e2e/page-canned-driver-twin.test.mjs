// The automation hook's runtime-and-driver, benchmark, install-preflight and
// upgrade-twin states on the built page in demo mode: what the doctor reads
// from made-up machines, what the benchmark panel says of a heavy WSL model's
// time-out, and which install preflight becomes the page's.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useDemoPage } from "./support/page-session.mjs";

const withPage = useDemoPage();
const HISTORY_KEY = "kelvanor.localTarvelo.benchmarkHistory.v1";

describe("runtime and driver reading", () => {
  test("eight made-up machines under three kinds of evidence, then three machines made current", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(() => {
        const r = window.__KELVANOR_TEST__.applyRuntimeDriverIntelligenceState();
        const readings = ["pascal", "pascalOldDriver", "pascalGpuProven", "rtx", "amdWindows", "strixWindows", "strixLinux", "intelArc", "cpuOnly", "pascalCpuFallback"];
        return {
          readings: Object.fromEntries(readings.map((key) => [key, [r[key].memory.vram_confidence, r[key].backend.recommended, r[key].verdict.key]])),
          strixMemory: [r.strixWindows.memory.dedicated_vram_gb, r.strixWindows.memory.shared_system_memory_gb],
          matrixMatches: r.pascal.matrix_version === r.matrix.version,
          cpuOnlyAction: r.cpuOnlyPrimaryAction.command,
          pascalAction: r.pascalPrimaryAction.command,
          pascalDoctorRuntime: r.pascalDoctor.runtime,
          pascalPanel: r.pascalPanel,
          rtxPanel: r.rtxGpuProvenPanel,
          current: window.__KELVANOR_TEST__.gpuDisplayLabel(),
          history: JSON.parse(localStorage.getItem("kelvanor.localTarvelo.benchmarkHistory.v1") ?? "[]"),
        };
      });
      assert.deepEqual(record.readings, {
        pascal: ["measured_nvidia_smi", "cuda", "legacy_supported"],
        pascalOldDriver: ["measured_nvidia_smi", "cuda", "driver_below_minimum"],
        pascalGpuProven: ["measured_nvidia_smi", "cuda", "gpu-proven"],
        rtx: ["estimated_win32_adapter_ram", "cuda", "supported_unverified"],
        amdWindows: ["estimated_win32_adapter_ram", "rocm", "api_reported_runtime_unverified"],
        strixWindows: ["unified_memory_not_dedicated_vram", "vulkan", "experimental_unverified"],
        strixLinux: ["unified_memory_not_dedicated_vram", "rocm", "api_reported_runtime_unverified"],
        intelArc: ["estimated_win32_adapter_ram", "vulkan", "experimental_unverified"],
        cpuOnly: ["unknown", "cpu", "cpu_path"],
        pascalCpuFallback: ["measured_nvidia_smi", "cuda", "cpu_fallback"],
      });
      // Shared memory is never claimed as dedicated VRAM.
      assert.deepEqual(record.strixMemory, [null, 128]);
      assert.ok(record.matrixMatches);
      // A GPU that ran the model on the processor sends the user to the
      // official driver page; a machine without GPU never does.
      assert.equal(record.pascalAction, "open-gpu-driver");
      assert.notEqual(record.cpuOnlyAction, "open-gpu-driver");
      assert.ok(record.pascalPanel.includes("0 % en VRAM"), record.pascalPanel);
      assert.ok(record.pascalPanel.includes("CPU observé malgré un GPU compatible"), record.pascalPanel);
      assert.ok(record.rtxPanel.includes("GPU réellement utilisé"), record.rtxPanel);
      assert.equal(record.current, "NVIDIA GeForce RTX 4080 SUPER");
      assert.deepEqual(
        record.history.map((run) => [run.model, run.runtime_processor, run.runtime_gpu_offload_percent]),
        [["qwen3:0.6b", "gpu", 100]],
      );
    });
  });
});

describe("benchmark truth", () => {
  test("a heavy WSL model's time-out is incomplete, not a failure, and the user's history is left alone", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(
        ([key]) => {
          const stored = [{ model: "phi4:14b", success: true, estimated_tokens_per_second: 12, created_at_ms: 1 }];
          localStorage.setItem(key, JSON.stringify(stored));
          const r = window.__KELVANOR_TEST__.applyBenchmarkTruthState();
          return { ...r, storedAfter: localStorage.getItem(key), storedBefore: JSON.stringify(stored) };
        },
        [HISTORY_KEY],
      );
      assert.deepEqual(
        [record.simplePreflight.runtime, record.simplePreflight.tone, record.simpleButtonText],
        ["wsl", "ready", "Tester · 45 s"],
      );
      assert.deepEqual(
        [record.heavyPreflight.runtime, record.heavyPreflight.tone, record.heavyPreflight.timeout_seconds, record.heavyButtonText],
        ["wsl", "warning", 120, "Test long · 120 s"],
      );
      assert.ok(record.heavyPreflightText.includes("offload vers les 64 Go de RAM"), record.heavyPreflightText);
      assert.deepEqual(record.modelOptions, ["hermes3:8b", "nous-hermes2-mixtral:8x7b"]);
      assert.equal(record.heavyOutcome, "Test incomplet · délai dépassé");
      assert.ok(record.heavyDiagnostic.includes("après 45 s"), record.heavyDiagnostic);
      assert.ok(record.heavyDiagnostic.includes("pas une preuve d'incompatibilité"), record.heavyDiagnostic);
      // A stopped run has no placement reading to show.
      assert.ok(!record.resultText.includes("Placement mesuré"), record.resultText);
      assert.ok(record.historyText.startsWith("Meilleur local · Hermes 3 8B"), record.historyText);
      assert.ok(record.historyText.includes("121,7 tok/s"), record.historyText);
      // The namespaced spelling of Hermes is the same model: one group of two.
      assert.equal(record.leaderCount, 2);
      assert.equal(record.storedAfter, record.storedBefore);
    });
  });
});

describe("install safety preflight", () => {
  test("four store probes judged, the ready one becomes the page's and is sealed into the passport", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(async () => {
        const r = await window.__KELVANOR_TEST__.applyInstallSafetyPreflightState();
        return {
          verdicts: ["ready", "blocked", "unknown", "alreadyInstalled"].map((key) => [r[key].model, r[key].verdict, r[key].allowed, r[key].storage_path_exposed]),
          blockers: r.blocked.blockers,
          unknownRuntime: r.unknown.runtime,
          summary: r.summary,
          reportPreflight: r.report.install_safety_preflight,
          passportPreflight: r.passport?.install_safety_preflight,
          markdown: r.markdown,
          operation: r.operation,
          operationState: document.getElementById("operationState")?.textContent ?? "",
        };
      });
      assert.deepEqual(record.verdicts, [
        ["qwen3:14b", "ready", true, false],
        ["qwen3:70b", "blocked", false, false],
        ["qwen3-coder-next", "warning", true, false],
        ["qwen3:0.6b", "already_installed", true, false],
      ]);
      assert.deepEqual(record.blockers, ["20 Go libres mesurés, 62,9 Go requis avec réserve."]);
      assert.equal(record.unknownRuntime, "wsl");
      assert.equal(record.summary.model, "qwen3:14b");
      assert.equal(record.reportPreflight?.model, "qwen3:14b");
      assert.equal(record.passportPreflight?.model, "qwen3:14b");
      assert.ok(record.markdown.includes("Préflight installation: qwen3:14b · ready · 120 Go libres"), record.markdown);
      assert.ok(record.operation.includes("Préflight Ollama Linux: 120 Go libres"), record.operation);
      assert.equal(record.operationState, "préflight validé");
    });
  });
});

describe("upgrade digital twin", () => {
  test("twelve scenario steps on a Z97 machine end with the saved candidate active and sealed into the passport", async () => {
    await withPage(async (page) => {
      const record = await page.evaluate(async () => {
        const hook = window.__KELVANOR_TEST__;
        localStorage.setItem("kelvanor.localTarvelo.upgradeDigitalTwin.v1", JSON.stringify({ schema: "kelvanor.upgrade_digital_twin.v1", scenarios: [{ id: "old", binding: { machine_key: "demo-z97-1080ti" }, result: {} }], active_by_machine: {} }));
        const r = await hook.applyUpgradeDigitalTwinState();
        const verdict = (run) => [run.draft.name, run.decision.key];
        const checks = (run) => Object.fromEntries(run.compatibility.checks.map((item) => [item.key, item.status]));
        return {
          verdicts: ["beforeBenchmark", "afterBenchmark", "afterCompatibility", "blocked", "candidate", "noChange", "restored", "missingModules", "unifiedMemoryTarget", "downgrade"].map((key) => [key, ...verdict(r[key])]),
          noBuyIsDowngrade: r.noBuy === r.downgrade,
          transition: [r.transitionTestModel, r.transitionBenchmark?.model, r.transitionBenchmark?.success],
          blockedChecks: checks(r.blocked),
          missingChecks: checks(r.missingModules),
          unknownChecks: checks(r.unknownResources),
          costs: [r.candidate.impact.cost_eur.max, r.purchaseBudget.impact.cost_eur.max],
          purchaseBudgetKept: r.purchaseBudget.draft.psu_purchase_required && r.purchaseBudget.draft.cooling_purchase_required,
          saved: [r.savedCandidate?.result?.draft?.name, r.savedNoChange?.result?.draft?.name],
          afterUi: r.afterCompatibilityUi,
          candidateUi: r.candidateVisibleUi,
          noBuyUi: r.noBuyVisibleUi,
          noBuyPack: [r.noBuyPack?.machine?.gpu, r.noBuyReport.purchases_suppressed_by_digital_twin],
          noBuyPdf: r.noBuyPdf.includes("NVIDIA GeForce RTX 3090"),
          recalculated: r.recalculatedAfterRescan,
          final: {
            summary: r.summary.decision,
            active: r.exportDocument.active.draft.name,
            history: r.exportDocument.history.map((scenario) => scenario.result.draft.name),
            passport: r.passport?.upgrade_digital_twin?.decision?.key,
            report: r.report.upgrade_digital_twin?.decision?.key,
            field: r.field.upgrade_digital_twin_decision,
            simulationOnly: [r.exportDocument.simulation_only, r.exportDocument.physical_field_proof],
          },
          markdown: r.markdown,
          panel: r.panel,
          current: hook.gpuDisplayLabel(),
        };
      });
      assert.deepEqual(record.verdicts, [
        // Without a measurement the twin asks for one; after it, keeping the
        // machine is a decision.
        ["beforeBenchmark", "Conserver sans preuve", "measure_first"],
        ["afterBenchmark", "Conserver sans preuve", "no_buy"],
        ["afterCompatibility", "Conserver sans preuve", "no_buy"],
        ["blocked", "RTX 3090 + 64 Go sur Z97", "blocked"],
        ["candidate", "RTX 3090 + 32 Go DDR3 à vérifier", "candidate"],
        ["noChange", "Conserver la machine", "no_buy"],
        ["restored", "RTX 3090 + 32 Go DDR3 à vérifier", "candidate"],
        ["missingModules", "RAM sans comptage modules", "candidate"],
        ["unifiedMemoryTarget", "Strix Halo vers RTX 3090", "measure_first"],
        ["downgrade", "Downgrade 24 vers 12 Go", "no_buy"],
      ]);
      assert.ok(record.noBuyIsDowngrade);
      assert.deepEqual(record.transition, ["qwen3:0.6b", "qwen3:0.6b", true]);
      // 64 GB on a 32 GB board, a 650 W supply and a 300 mm case each block.
      assert.deepEqual([record.blockedChecks.ram_capacity, record.blockedChecks.psu, record.blockedChecks.case_clearance], ["blocked", "blocked", "blocked"]);
      assert.equal(record.missingChecks.ram_slots, "unknown");
      assert.deepEqual([record.unknownChecks.ram_baseline, record.unknownChecks.gpu_baseline, record.unknownChecks.storage_baseline], ["unknown", "unknown", "unknown"]);
      assert.ok(record.costs[1] > record.costs[0], `${record.costs}`);
      assert.ok(record.purchaseBudgetKept);
      assert.deepEqual(record.saved, ["RTX 3090 + 32 Go DDR3 à vérifier", "Conserver la machine"]);
      // A twin that says keep the machine silences the buying advice.
      for (const ui of [record.afterUi, record.noBuyUi]) {
        assert.ok(ui.buying.startsWith("Aucun guide d'achat"), ui.buying);
        assert.ok(ui.upgrades.startsWith("N'achetez rien"), ui.upgrades);
      }
      assert.ok(record.candidateUi.upgrades.includes("Gros LLM 24 Go"), record.candidateUi.upgrades);
      assert.ok(!record.candidateUi.buying.startsWith("Aucun guide d'achat"), record.candidateUi.buying);
      assert.deepEqual(record.noBuyPack, ["NVIDIA GeForce RTX 3090", true]);
      assert.ok(record.noBuyPdf);
      assert.equal(record.recalculated?.decision, "candidate");
      // The stale scenario stored before the state ran is gone.
      assert.deepEqual(record.final, {
        summary: "candidate",
        active: "RTX 3090 + 32 Go DDR3 à vérifier",
        history: ["Conserver la machine", "RTX 3090 + 32 Go DDR3 à vérifier"],
        passport: "candidate",
        report: "candidate",
        field: "candidate",
        simulationOnly: [true, false],
      });
      assert.ok(record.markdown.includes("- Scénario: RTX 3090 + 32 Go DDR3 à vérifier"), record.markdown);
      assert.ok(record.panel.includes("NVIDIA GeForce GTX 1080 Ti 11 Go → RTX 3090 24 Go 24 Go"), record.panel);
      assert.equal(record.current, "NVIDIA GeForce GTX 1080 Ti");
    });
  });
});

describe("called detached from the hook", () => {
  test("the twin and preflight states reject at once and leave the stored scenarios alone", async () => {
    await withPage(async (page) => {
      const outcome = await page.evaluate(async () => {
        const key = "kelvanor.localTarvelo.upgradeDigitalTwin.v1";
        const stored = JSON.stringify({ schema: "kelvanor.upgrade_digital_twin.v1", scenarios: [], active_by_machine: {} });
        localStorage.setItem(key, stored);
        const { applyUpgradeDigitalTwinState, applyInstallSafetyPreflightState } = window.__KELVANOR_TEST__;
        const errors = [];
        for (const detached of [applyUpgradeDigitalTwinState, applyInstallSafetyPreflightState]) {
          try {
            await detached();
            errors.push("ran");
          } catch (error) {
            errors.push(error.constructor.name);
          }
        }
        return { errors, kept: localStorage.getItem(key) === stored };
      });
      assert.deepEqual(outcome, { errors: ["TypeError", "TypeError"], kept: true });
    });
  });
});
