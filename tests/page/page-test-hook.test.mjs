// The automation hook: its members are exactly the names scripts are promised,
// each the feature table's own function object, and it never replaces a
// value stored under its name before start-up.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";
import * as policy from "../../src/modules/release-update-policy/core.js";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = policy;
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
globalThis.window ??= new EventTarget();
const { featureFunction } = await import("../../src/app/feature-functions.js");
await import("../../src/app/page-backend.js");
await import("../../src/app/features.js");
// What the features read from above is handed in their mounts.
const { mountFeatures } = await import("../../src/app/mounts.js");
mountFeatures();
const confirmationModule = await import("../../src/app/arena/confirmation-harness.js");
const machineSlices = await import("../../src/app/machine/machine-slices.js");
const { HOOK_MEMBER_GROUPS, HOOK_NAME, buildTestHarness, installTestHarness } = await import("../../src/app/automation/test-hook.js");

const SHELL = ["demoScan", "demoCompatibility", "demoBenchmark", "setWorkspaceTab", "setWorkspaceSection", "setViewMode"];

// Every name scripts may find on the hook, written out here apart from the
// hook's own lists so that a stray or a lost name shows.
const PROMISED = {
  handOuts: `compatibilityUpgradesForCurrentDecision benchmarkMatchesCurrentMachine proofBenchmarkFingerprint
    journeyProofBenchmark essentialJourneyState renderEssentialJourney doctorRuntimeEvidence gpuProbeIsUnknown
    gpuDisplayLabel memoryChannelLabel hardwareDoctorAnalysis hardwareDoctorSnapshot machineReplaySnapshot
    runtimeDriverIntelligence runtimeDriverAccelerationExpected primaryActionState defaultOllamaRuntime
    ollamaRuntimePayload ollamaRuntimeCommandLabel installedOllamaRuntimeFor buildUpgradeDigitalTwin
    digitalTwinSummary digitalTwinExportDocument digitalTwinMarkdown simulateUpgradeDigitalTwin
    saveUpgradeDigitalTwinScenario restorePreviousUpgradeDigitalTwinScenario wslRuntimeInfo setFieldTestProfile
    evaluateArenaObjective evaluateRecommendationProof recommendationEnginePrompt recommendationDecision
    recommendationEngineCandidates demoRecommendationOutput arenaObjectiveProfileScore prepareBenchmarkForConsent
    localChatOutput localChatIsIncomplete renderLocalChat nivaluneOptimize renderNivalune modelInstallSizeBudget
    evaluateInstallSafetyPreflight installSafetyPreflightSummary modelAutopilotCandidates scoreModelAutopilotResults
    modelAutopilotSnapshot privateWorkloadPolicy privateWorkloadPacks privateWorkloadPack
    privateWorkloadInstalledModels evaluatePrivateWorkloadPack privateWorkloadPackSummary privateWorkloadMarkdown
    flightRecorderCapture flightRecorderCaptureFromBenchmark performanceTrendForBenchmark
    performanceEpisodeForBaseline compareFlightRecorderCaptures flightRecorderSummary flightRecorderExportDocument
    flightRecorderMarkdown saveFlightRecorderReference restorePreviousFlightRecorderReference
    applyModelAutopilotRecommendation rollbackModelAutopilotProfile arenaWinners arenaWinner arenaDisplayScore
    benchmarkProtocolV2 bottleneckForBenchmark measuredDecisionForBenchmark proofCardDraft finalizedProofCard
    proofCardMarkdown renderVelmoraProofExport validatePrivateMachineProofCard setPrivateMachineComparisonCard
    comparePrivateMachines privateMachineComparisonMarkdown resetPrivateMachineComparison velmoraBenchmarkSeries
    velmoraBenchmarkHistoryMarkdown buildCapabilityPassport verifyCapabilityPassportIntegrity
    capabilityPassportSummary drelmontReadiness drelmontBridgeMarkdown generateFinalTarveloReport
    recordActivationMilestone resetActivationFunnel imageReadinessRequest demoImageReadiness imageReadinessSummary
    renderImageReadinessPanel imageInstallHandoffRequest demoImageInstallHandoff imageInstallHandoffSummary
    renderImageInstallHandoff imageRuntimeProbeRequest demoImageRuntimeProbe imageRuntimeProbeSummary
    renderImageRuntimeProbe prepareLocalCapabilityBridgeSnapshot localCapabilityBridgePayload demoAgentRuntimeDoctor
    agentRuntimeDoctorSummary agentRuntimeDoctorMarkdown renderAgentRuntimeDoctor applyAgentRuntimeDoctorState`,
  states: `applyDemoState applyScanFailureState applyRuntimeDriverIntelligenceState applyHardwareTruthState
    applyFieldTestReadyState applyMachineReplayScenario applyUpgradeDigitalTwinState applyCudaFailureState
    applyCpuFallbackSuccessState applyComputerUseRegressionState applyDualRuntimeWslModelState
    applyRtx4080WslModelState applyBenchmarkTruthState applyBenchmarkPlacementState applyInstallProgressState
    applyInstallSafetyPreflightState applyModelAutopilotState applyFlightRecorderState
    applyRegressionConfirmationState applyObjectiveArenaState applyArenaPreflightState
    applyRecommendationEngineState applyPrivateWorkloadPackState applyNivaluneNeededState applyReportNeededState
    applyBenchmarkProofState applyProofShareFlow applyCapabilityPassportState applyPrivateMachineComparisonState
    applyVelmoraProofExportState applyBenchmarkCommonsState applyLocalCapabilityBridgeState
    applyLocalActionLaneState applyImageReadinessState applyImageRuntimeProbeState applyImageBenchmarkState
    applyImageModelLibraryState applyBoardObserverState applyWorkstackComposerState applyCapabilityRouterState
    applyEvidenceLedgerState applyTolvenarState applyTolvenarRuntimeMissingState applyWorkstackArenaState
    applyWorkstackHumanReviewState applyTolvenarStackArenaState applyTolvenarStackCompassState`,
  getters: `privateMachineComparisonState memoryMarkdown drelmontBridge readiness effectiveFieldTestProfile
    fieldTestEntry fieldTestPayload activationFunnel pdfHtml`,
  actions: `clearScanFailureState revokeProofShareFlow invalidateLocalActionLaneState
    invalidateLocalCapabilityBridgeState setBenchmarkCommonsNetworkConsent runArenaPreflightHarness`,
};
const promised = Object.fromEntries(Object.entries(PROMISED).map(([group, text]) => [group, text.trim().split(/\s+/)]));
const allPromised = new Set([...SHELL, ...Object.values(promised).flat()]);
const STATE_GROUPS = ["MACHINE_STATES", "PROOF_STATES", "WORKSTACK_STATES"];

const hook = buildTestHarness();

describe("hook members", () => {
  test("every listed member is the feature table's own function object, none missing", () => {
    for (const [group, names] of Object.entries(HOOK_MEMBER_GROUPS)) {
      for (const name of names) {
        assert.equal(typeof featureFunction(name), "function", `${group}: ${name} is listed but registered by no feature`);
        assert.equal(hook[name], featureFunction(name), `${name} is not handed out by reference`);
      }
    }
  });

  test("the hook holds the shell's six and its lists, and only names scripts are promised", () => {
    const listed = Object.values(HOOK_MEMBER_GROUPS).flat();
    assert.deepEqual(Object.keys(hook).sort(), [...SHELL, ...listed].sort());
    assert.deepEqual(listed.filter((name) => !allPromised.has(name)), []);
    assert.equal(new Set(listed).size, listed.length, "a name listed twice");
  });

  test("the hand-out list, the getters and the small actions are complete", () => {
    assert.deepEqual(HOOK_MEMBER_GROUPS.HAND_OUTS, promised.handOuts);
    assert.deepEqual([...HOOK_MEMBER_GROUPS.GETTERS].sort(), [...promised.getters].sort());
    assert.deepEqual([...HOOK_MEMBER_GROUPS.ACTIONS].sort(), [...promised.actions].sort());
  });

  test("canned states are listed only among the states", () => {
    const states = new Set(promised.states);
    for (const group of STATE_GROUPS) for (const name of HOOK_MEMBER_GROUPS[group]) assert.ok(states.has(name), name);
  });

  test("the demo fixtures and the navigation are the shell's own", async () => {
    const fixtures = await import("../../src/app/automation/demo-fixtures.js");
    const navigation = await import("../../src/app/shell/navigation.js");
    assert.equal(hook.demoScan, fixtures.demoScan);
    assert.equal(hook.setWorkspaceTab, navigation.setWorkspaceTab);
  });
});

describe("hand-outs built for scripts", () => {
  const { restoreScan } = machineSlices;
  const wslScan = (os_name) => {
    const scan = structuredClone(hook.demoScan());
    scan.os_name = os_name;
    scan.runtimes.wsl = { ...scan.runtimes.wsl, applicable: true, installed: true, version: "WSL 2", default_distribution: "Ubuntu", ollama_ready: true };
    scan.installed_models.push({ model_name: "mixtral", model_tag: "8x7b", size_gb: 26, source: "ollama-wsl" });
    return scan;
  };

  test("the runtime whose models hold a reference, or null", () => {
    restoreScan(wslScan("Windows 11"));
    for (const [ref, runtime] of [
      ["qwen3:0.6b", "native"],
      ["mixtral:8x7b", "wsl"],
      ["phi4:14b", null],
      ["", null],
    ]) {
      assert.equal(hook.installedOllamaRuntimeFor(ref), runtime, ref);
    }
    restoreScan(null);
    assert.equal(hook.installedOllamaRuntimeFor("qwen3:0.6b"), null);
  });

  test("WSL facts are the scan's on Windows and not applicable on Linux, whatever the scan says", () => {
    const windows = hook.wslRuntimeInfo(wslScan("Windows 11"));
    assert.equal(windows.applicable, true);
    assert.equal(windows.installed, true);
    assert.equal(windows.default_distribution, "Ubuntu");
    assert.equal(windows.ollama_ready, true);
    const linux = hook.wslRuntimeInfo(wslScan("Linux (demo)"));
    assert.deepEqual(linux, {
      state: "WSL non applicable",
      detail: "WSL non applicable sous Linux.",
      applicable: false,
      installed: false,
      version: null,
      default_distribution: null,
      ollama_ready: false,
      gpu_bridge: "unknown",
    });
  });

  test("the arena's objective profile score is the arena's profile score on the page's models", async () => {
    const { arenaProfileScore } = await import("../../src/app/arena/arena-scoring.js");
    const { modelFacts } = await import("../../src/app/page-facts.js");
    restoreScan(hook.demoScan());
    const estimated = { success: true, model: "qwen3:0.6b", estimated_tokens_per_second: 42, elapsed_ms: 900, output_preview: "La VRAM garde le modèle entier sur la carte." };
    for (const profile of ["compromise", "speed", "quality"]) {
      assert.deepEqual(hook.arenaObjectiveProfileScore(estimated, profile), arenaProfileScore(estimated, profile, modelFacts()), profile);
    }
    restoreScan(null);
  });
});

describe("getters", () => {
  test("ignore what they are passed and answer the current document", () => {
    const junk = [{ schema: "junk", report: "autre" }, "profil", 7];
    // The documents carry their time of making: both calls see one clock.
    const RealDate = Date;
    globalThis.Date = class extends RealDate {
      constructor(...args) {
        super(...(args.length ? args : [1_800_000_000_000]));
      }
      static now() {
        return 1_800_000_000_000;
      }
    };
    try {
      for (const name of HOOK_MEMBER_GROUPS.GETTERS) assert.deepEqual(hook[name](...junk), hook[name](), name);
    } finally {
      globalThis.Date = RealDate;
    }
  });

  test("the comparison memory comes as a copy the script cannot change the page through", () => {
    const copy = hook.privateMachineComparisonState();
    copy.cards.a = { forged: true };
    assert.equal(hook.privateMachineComparisonState().cards.a, null);
  });
});

describe("chained states", () => {
  test("called detached from the hook they fail at once", async () => {
    for (const name of ["applyHardwareTruthState", "applyFieldTestReadyState", "applyCpuFallbackSuccessState", "applyBenchmarkPlacementState"]) {
      const detached = hook[name];
      assert.throws(() => detached(), TypeError, name);
    }
    const { runArenaPreflightHarness } = hook;
    const ownConfirm = window.confirm;
    await assert.rejects(() => runArenaPreflightHarness(), TypeError);
    assert.equal(window.confirm, ownConfirm);
  });
});

describe("arena confirmation harness", () => {
  const { confirmationHarness } = confirmationModule;
  const own = () => "own";
  const cases = [
    { name: "declines, then accepts", fails: null },
    { name: "the arena throws", fails: "arena" },
    { name: "the preparation throws", fails: "prepare" },
  ];
  for (const { name, fails } of cases) {
    test(`${name}: the page's confirmation comes back and the arena is released`, async () => {
      const page = { confirm: own };
      let stored = null;
      let released = 0;
      const edges = {
        page,
        prepare: () => {
          if (fails === "prepare") throw new Error("préparation cassée");
        },
        readRun: () => stored,
        runArena: async () => {
          if (page.confirm("Lancer ?")) {
            if (fails === "arena") throw new Error("arena cassée");
            stored = { id: "arena-run" };
          }
        },
        release: () => released++,
      };
      const run = confirmationHarness(edges);
      if (fails) await assert.rejects(run, /cassée/);
      else assert.deepEqual(await run, { confirmations: ["Lancer ?", "Lancer ?"], cancelledRun: null, acceptedRun: { id: "arena-run" } });
      assert.equal(page.confirm, own);
      assert.equal(released, 1);
    });
  }
});

describe("installation", () => {
  test("a value stored before start-up stays, and a second install keeps the first hook", () => {
    const stored = { fromScript: true };
    window[HOOK_NAME] = stored;
    installTestHarness();
    assert.equal(window[HOOK_NAME], stored);
    delete window[HOOK_NAME];
    installTestHarness();
    const first = window[HOOK_NAME];
    assert.equal(typeof first.setViewMode, "function");
    installTestHarness();
    assert.equal(window[HOOK_NAME], first);
  });

  test("a false value stored before start-up is replaced by the hook", () => {
    window[HOOK_NAME] = 0;
    installTestHarness();
    assert.equal(typeof window[HOOK_NAME].demoScan, "function");
  });
});
