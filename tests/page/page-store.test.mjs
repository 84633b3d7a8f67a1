// The page store: a change of a slice redraws every view subscribed to it,
// once per batch and past a failing view; each slice has one writer, claimed
// by its owner, and the lint refuses a claim anywhere else; a page slice
// redraws the same views whoever changes it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { ESLint } from "eslint";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = { name: "policy" };
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
globalThis.window ??= new EventTarget();
const { createStore } = await import("../../src/app/shell/store.js");
await import("../../src/app/page-backend.js");
// The page as main.js composes it: the hook's table, the mounts, the
// delegated wiring and the start steps load every feature module.
await import("../../src/app/features.js");
const { mountFeatures } = await import("../../src/app/mounts.js");
mountFeatures();
await import("../../src/app/wiring.js");
await import("../../src/app/start-steps.js");
const { pageStore } = await import("../../src/app/page-store.js");
const { PAGE_SLICES } = await import("../../src/app/page-slices.js");

function quietly(fn) {
  const original = console.error;
  const logged = [];
  console.error = (error) => logged.push(error);
  try {
    return { value: fn(), logged };
  } finally {
    console.error = original;
  }
}

describe("slices", () => {
  test("a set calls each subscribed view once, in order, past a failing one, and not after it unsubscribed", () => {
    const store = createStore({ sample: { owner: "a", initial: 1 } });
    const writer = store.writer("sample");
    const seen = [];
    const slice = store.slice("sample");
    const first = () => seen.push(["first", slice.get()]);
    const broken = () => {
      throw new Error("draw failed");
    };
    const last = () => seen.push(["last", slice.get()]);
    slice.subscribe(first);
    slice.subscribe(first);
    slice.subscribe(broken);
    const stop = slice.subscribe(last);
    const { logged } = quietly(() => writer.set(2));
    stop();
    writer.set(3);
    assert.deepEqual(seen, [["first", 2], ["last", 2], ["first", 3]]);
    assert.equal(logged.length, 1);
    assert.deepEqual(slice.views(), ["first", "broken"]);
    assert.equal(slice.get(), 3);
  });

  test("a batch redraws each view once, after every change in it, and a view that writes another slice is followed", () => {
    const store = createStore({ a: { owner: "x", initial: 0 }, b: { owner: "x", initial: 0 }, c: { owner: "y", initial: "" } });
    const [a, b, c] = ["a", "b", "c"].map((name) => store.writer(name));
    const calls = [];
    const both = () => calls.push(`both ${a.get()}${b.get()}`);
    const onlyB = () => {
      calls.push(`onlyB ${b.get()}`);
      c.set(`from ${b.get()}`);
    };
    const onC = () => calls.push(`onC ${c.get()}`);
    store.slice("a").subscribe(both);
    store.slice("b").subscribe(both);
    store.slice("b").subscribe(onlyB);
    store.slice("c").subscribe(onC);
    const answer = store.batch(() => {
      a.set(1);
      b.set(2);
      assert.deepEqual(calls, [], "nothing redraws inside the batch");
      return "done";
    });
    assert.equal(answer, "done");
    assert.deepEqual(calls, ["both 12", "onlyB 2", "onC from 2"]);
  });

  test("a view that keeps rewriting the slice it draws is stopped", () => {
    const store = createStore({ loop: { owner: "x", initial: 0 } });
    const writer = store.writer("loop");
    store.slice("loop").subscribe(function redrawAndWrite() {
      writer.set(writer.get() + 1);
    });
    assert.throws(() => writer.set(1), /views keep changing the slices they draw/);
  });

  test("writers, names and first values", () => {
    let loads = 0;
    const store = createStore({
      kept: { owner: "x", load: () => ++loads },
      plain: { owner: "y", initial: null },
    });
    assert.equal(loads, 0, "a stored slice is read when first asked for");
    assert.equal(store.slice("kept").get(), 1);
    assert.equal(store.slice("kept").get(), 1);
    assert.deepEqual(store.names(), ["kept", "plain"]);
    const writer = store.writer("plain");
    assert.equal("set" in store.slice("plain"), false, "the read face has no setter");
    const cases = [
      [() => store.writer("plain"), /plain: its writer belongs to y and is already claimed/],
      [() => store.slice("missing"), /missing: not declared/],
      [() => store.slice("plain").subscribe(() => {}), /a view is a named function/],
      [() => createStore({ orphan: { initial: 1 } }), /orphan: no owner/],
    ];
    for (const [fn, error] of cases) assert.throws(fn, error);
    writer.set("x");
    assert.equal(store.slice("plain").get(), "x");
  });
});

describe("page slices", () => {
  // What each slice redraws when it changes, whoever changes it.
  const SLICE_VIEWS = {
    ollamaSilent: ["drawTopRuntimeLine"],
    analysisError: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderPrimaryAction",
      "renderReadinessPanel",
    ],
    scan: [
      "drawImagePanelForScan",
      "queueWindowsRecipeAutosave",
      "renderArenaPanel",
      "renderBenchmarkCommonsPanel",
      "renderBenchmarkModelOptions",
      "renderBenchmarkPreflight",
      "renderCapabilityPassportPanel",
      "renderChatPresets",
      "renderCommands",
      "renderDrelmontBridgePanel",
      "renderFieldTestPanel",
      "renderFirstTestPanel",
      "renderModelAutopilot",
      "renderPreparePanel",
      "renderPrimaryAction",
      "renderPrivateWorkloadPanel",
      "renderReadinessPanel",
      "renderWorkspacePrerequisite",
    ],
    compatibility: [
      "renderArenaPanel",
      "renderBenchmarkModelOptions",
      "renderBenchmarkPreflight",
      "renderChatPresets",
      "renderCommands",
      "renderDrelmontBridgePanel",
      "renderFieldTestPanel",
      "renderFirstTestPanel",
      "renderPreparePanel",
      "renderPrimaryAction",
    ],
    currentBenchmark: [
      "drawBenchmarkSyncControl",
      "queueWindowsRecipeAutosave",
      "renderArenaPanel",
      "renderBenchmarkCommonsPanel",
      "renderBenchmarkPreflight",
      "renderCapabilityPassportPanel",
      "renderChatPresets",
      "renderCurrentBenchmark",
      "renderDrelmontBridgePanel",
      "renderFieldTestPanel",
      "renderFirstTestPanel",
      "renderFlightRecorder",
      "renderModelAutopilot",
      "renderPreparePanel",
      "renderPrimaryAction",
      "renderPrivateWorkloadPanel",
      "renderReadinessPanel",
    ],
    benchmarkHistory: ["renderBenchmarkCommonsPanel", "renderBenchmarkHistory"],
    memoryMarkdown: ["renderNoteArea", "renderPreparePanel", "renderPrimaryAction"],
    reportGeneratedAt: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderPreparePanel",
      "renderPrimaryAction",
      "renderReadinessPanel",
    ],
    evidenceLedger: ["renderEvidenceLedgerPanel", "renderVelmoraProofExport", "renderWorkstackArenaPanel"],
    modelInstalls: [
      "redrawVerdict",
      "renderBenchmarkModelOptions",
      "renderBenchmarkPreflight",
      "renderChatPresets",
      "renderCommands",
      "renderFirstTestPanel",
      "renderPreparePanel",
      "renderPrimaryAction",
    ],
    capabilityPassport: ["queueWindowsRecipeAutosave", "renderCapabilityPassportPanel", "renderDrelmontBridgePanel", "renderReadinessPanel"],
    proofExportReceipt: ["renderVelmoraProofExport"],
    capabilityRouter: [
      "followRoutingStackDefaults",
      "renderCapabilityRouterPanel",
      "renderEvidenceLedgerPanel",
      "renderTolvenarCandidatePanel",
      "renderTolvenarPanel",
      "renderWorkstackArenaPanel",
      "renderWorkstackHumanReviewPanel",
    ],
    boardObserver: ["renderBoardObserverPanel", "renderEvidenceLedgerPanel"],
    workstackSelectedCard: ["renderWorkstackComposerPanel"],
    workstackComposer: [
      "dropRoutingOfOldPlan",
      "renderCapabilityRouterPanel",
      "renderEvidenceLedgerPanel",
      "renderTolvenarPanel",
      "renderWorkstackArenaPanel",
      "renderWorkstackComposerPanel",
      "renderWorkstackHumanReviewPanel",
    ],
    workstackArena: [
      "dropReviewOfOldReceipt",
      "renderEvidenceLedgerPanel",
      "renderWorkstackArenaPanel",
      "renderWorkstackHumanReviewPanel",
    ],
    workstackHumanReview: ["renderEvidenceLedgerPanel", "renderWorkstackHumanReviewPanel"],
    tolvenarHiddenSuite: ["renderEvidenceLedgerPanel", "renderTolvenarCandidatePanel", "renderTolvenarStackArena", "renderTolvenarVaultPanel"],
    tolvenarExperiment: [
      "renderEvidenceLedgerPanel",
      "renderTolvenarCandidatePanel",
      "renderTolvenarIsolationPanel",
      "renderTolvenarPanel",
      "renderTolvenarRunnerPanel",
      "renderTolvenarSandboxPanel",
      "renderWorkstackArenaPanel",
      "renderWorkstackHumanReviewPanel",
    ],
    tolvenarWorkerSandbox: [
      "renderTolvenarCandidatePanel",
      "renderTolvenarIsolationPanel",
      "renderTolvenarRunnerPanel",
      "renderTolvenarSandboxPanel",
      "renderWorkstackArenaPanel",
      "renderWorkstackHumanReviewPanel",
    ],
    tolvenarIsolation: [
      "renderEvidenceLedgerPanel",
      "renderTolvenarCandidatePanel",
      "renderTolvenarIsolationPanel",
      "renderTolvenarRunnerPanel",
      "renderTolvenarRuntimePanel",
      "renderWorkstackArenaPanel",
      "renderWorkstackHumanReviewPanel",
    ],
    tolvenarRuntime: [
      "renderTolvenarCandidatePanel",
      "renderTolvenarRuntimePanel",
      "renderWorkstackArenaPanel",
      "renderWorkstackHumanReviewPanel",
    ],
    tolvenarReferencePilot: [
      "renderEvidenceLedgerPanel",
      "renderTolvenarCandidatePanel",
      "renderTolvenarRunnerPanel",
      "renderWorkstackArenaPanel",
      "renderWorkstackHumanReviewPanel",
    ],
    tolvenarOllamaCandidate: ["renderEvidenceLedgerPanel", "renderTolvenarCandidatePanel"],
    tolvenarStackPlan: ["renderTolvenarStackArena"],
    tolvenarStackExport: ["renderTolvenarStackArena"],
    tolvenarStackRuns: ["renderEvidenceLedgerPanel", "renderTolvenarStackArena"],
    tolvenarStackTiming: ["renderTolvenarStackArena"],
    tolvenarStackFinishReviews: ["renderEvidenceLedgerPanel"],
    tolvenarFinishReviewRun: ["renderEvidenceLedgerPanel"],
    tolvenarStackTask: ["renderEvidenceLedgerPanel", "renderTolvenarStackArena"],
    benchmarkModel: [
      "queueWindowsRecipeAutosave",
      "renderBenchmarkPreflight",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderFlightRecorder",
      "renderModelAutopilot",
      "renderReadinessPanel",
    ],
    tolvenarStackCompass: ["renderEvidenceLedgerPanel", "renderTolvenarStackCompass"],
    tolvenarStackScoreboard: ["renderEvidenceLedgerPanel", "renderTolvenarStackCompass", "renderTolvenarStackResults"],
    imageReadiness: ["renderImageReadinessPanel"],
    imageRuntimeProbe: ["renderImageRuntimeProbe"],
    imageBenchmarkRun: ["renderImageBenchmark"],
    chatResult: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderChatPresets",
      "renderDrelmontBridgePanel",
      "renderLocalChat",
      "renderPreparePanel",
      "renderPrimaryAction",
      "renderReadinessPanel",
    ],
    localCapabilityBridge: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderLocalCapabilityBridgePanel",
      "renderReadinessPanel",
    ],
    localActionLane: ["renderLocalActionLanePanel"],
    localActionRequests: ["renderLocalActionLanePanel"],
    localActionOutcome: ["renderLocalActionLanePanel"],
    accountLink: [
      "drawBenchmarkSyncControl",
      "queueWindowsRecipeAutosave",
      "renderBenchmarkCommonsPanel",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderPrimaryAction",
      "renderReadinessPanel",
    ],
    readinessProof: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderPrimaryAction",
      "renderReadinessPanel",
    ],
    recommendationRun: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderChatPresets",
      "renderDrelmontBridgePanel",
      "renderFieldTestPanel",
      "renderFirstTestPanel",
      "renderPreparePanel",
      "renderPrimaryAction",
      "renderReadinessPanel",
    ],
    usageProfile: ["renderBenchmarkPreflight", "renderChatPresets", "renderPreparePanel", "renderPrimaryAction"],
    recommendationEngineBusy: ["renderPreparePanel"],
    primaryAnalysisBusy: ["renderPrimaryAction"],
    arenaRun: [
      "queueWindowsRecipeAutosave",
      "renderArenaPanel",
      "renderCapabilityPassportPanel",
      "renderChatPresets",
      "renderDrelmontBridgePanel",
      "renderFieldTestPanel",
      "renderFirstTestPanel",
      "renderPreparePanel",
      "renderPrimaryAction",
      "renderReadinessPanel",
    ],
    desktopManifest: ["drawCatalogForManifest", "drawDesktopManifestLine", "drawReleaseStrip"],
    release: ["drawReleaseStrip"],
    privateWorkloadRun: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderPrivateWorkloadPanel",
      "renderReadinessPanel",
    ],
    nivaluneResult: ["drawNivalune", "renderPreparePanel", "renderPrimaryAction"],
    flightRecorderReferences: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderFieldTestPanel",
      "renderFlightRecorder",
      "renderReadinessPanel",
    ],
    modelAutopilotRun: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderFlightRecorder",
      "renderModelAutopilot",
      "renderReadinessPanel",
    ],
    modelAutopilotProfiles: [
      "queueWindowsRecipeAutosave",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderFlightRecorder",
      "renderModelAutopilot",
      "renderReadinessPanel",
    ],
    fieldTestProfile: ["renderFieldTestPanel"],
    contentSignals: ["renderCatalogStatus"],
    catalogUpdates: ["drawCatalogForUpdates"],
    upgradeDigitalTwinRun: [
      "queueWindowsRecipeAutosave",
      "redrawUpgradePlans",
      "renderCapabilityPassportPanel",
      "renderDrelmontBridgePanel",
      "renderFieldTestPanel",
      "renderPrimaryAction",
      "renderReadinessPanel",
      "renderUpgradeImpact",
    ],
  };

  test("each slice redraws its views", () => {
    for (const name of pageStore.names()) {
      assert.deepEqual([...pageStore.slice(name).views()].sort(), SLICE_VIEWS[name] ?? [], name);
    }
  });

  test("every declared slice's writer is already claimed by its owner once the features are loaded", () => {
    for (const [name, { owner }] of Object.entries(PAGE_SLICES)) {
      assert.throws(() => pageStore.writer(name), new RegExp(`${name}: its writer belongs to ${owner} and is already claimed`));
    }
  });

  test("the lint refuses a writer claimed outside the slice's owner", async () => {
    const eslint = new ESLint({ cwd: process.env.KELVANOR_SOURCE_DIR || process.cwd() });
    const messages = async (code, filePath) => {
      const [result] = await eslint.lintText(`import { pageStore } from "../page-store.js";\n${code}\n`, { filePath });
      return result.messages.filter((message) => message.ruleId === "page-store/writer-in-owner").map((message) => message.message);
    };
    const cases = [
      ['pageStore.writer("currentBenchmark");', "src/app/benchmark/x.js", []],
      ['pageStore.writer("currentBenchmark");', "src/app/arena/x.js", ["The slice currentBenchmark is written by src/app/benchmark/ only: call that feature's function."]],
      ['pageStore.writer("evidenceLedger");', "src/app/evidence/ledger-view.js", []],
      ["const name = 'x'; pageStore.writer(name);", "src/app/evidence/x.js", ["pageStore.writer takes the literal name of a declared slice."]],
      ['pageStore.writer("nothing");', "src/app/evidence/x.js", ["pageStore.writer takes the literal name of a declared slice."]],
    ];
    for (const [code, file, expected] of cases) assert.deepEqual(await messages(code, file), expected, `${file}: ${code}`);
  });
});
