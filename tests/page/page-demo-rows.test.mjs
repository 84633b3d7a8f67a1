// Every page function that behaves differently outside the window, one row
// each: the function is exported by its module; a command it replaces by a fixture is
// answered by the demo table, a command it replaces by the browser or by a
// refusal is not; a function that only returns calls no command and leaves
// the page state as it was. What the drawn panels and warnings show is
// checked on the built page (tests/e2e/page-demo-rows.test.mjs).
import assert from "node:assert/strict";
import { inspect } from "node:util";
import { describe, test } from "node:test";
import * as engine from "../../src/modules/benchmark-proof-engine/core.js";
import * as policy from "../../src/modules/release-update-policy/core.js";

globalThis.__KELVANOR_RELEASE_UPDATE_POLICY__ = policy;
globalThis.__KELVANOR_BENCHMARK_PROOF_ENGINE__ = engine;
globalThis.window ??= new EventTarget();

// The demo table behind a recorder: every command the page asks for is noted
// before the demo answers or refuses it.
const asked = [];
const { DEMO_COMMANDS } = await import("../../src/app/automation/demo-commands.js");
const { createBackend, installBackend } = await import("../../src/app/shell/backend.js");
const recordingDemo = new Proxy(DEMO_COMMANDS, {
  getOwnPropertyDescriptor(target, name) {
    asked.push(String(name));
    return Reflect.getOwnPropertyDescriptor(target, name);
  },
});
installBackend(createBackend({ invoke: undefined, demo: recordingDemo }));
await import("../../src/app/features.js");
// What the features read from above is handed in their mounts.
const { mountFeatures } = await import("../../src/app/mounts.js");
mountFeatures();
const { pageStore } = await import("../../src/app/page-store.js");
const { imageValues } = await import("../../src/app/image/image-values.js");

// The workstack and Tolvenar panels keep their run flags and failures in
// their own modules.
const panelModules = await Promise.all(
  [
    "workstack/board-observer-view.js",
    "workstack/composer-view.js",
    "workstack/arena-view.js",
    "workstack/review-view.js",
    "tolvenar/experiment-view.js",
    "tolvenar/vault-view.js",
    "tolvenar/sandbox-view.js",
    "tolvenar/isolation-view.js",
    "tolvenar/runtime-view.js",
    "tolvenar/runner-view.js",
    "tolvenar/candidate-view.js",
    "tolvenar/finish-review-view.js",
    "tolvenar/stack-results-view.js",
  ].map((path) => import(`../../src/app/${path}`)),
);
const stackStatus = await import("../../src/app/tolvenar/stack-status.js");
function panelStatuses() {
  const panels = {};
  for (const module of panelModules) {
    for (const [name, reader] of Object.entries(module)) if (name.endsWith("PanelStatus")) panels[name] = { ...reader() };
  }
  const stack = { busy: stackStatus.tolvenarStackBusy(), error: stackStatus.tolvenarStackError(), stagesDraft: stackStatus.tolvenarStackStagesDraft() };
  return { ...panels, stack };
}

// [function, form, command]. Forms: "answer" (the demo table answers the
// command), "browser" (the browser does it, or the page refuses: the demo
// table must not answer), "return" (no command, no change), "page" (drawn or
// warned on the page).
const ROWS = [
  // machine and models
  ["scanMachine", "answer", "scan_machine"],
  ["checkCompatibility", "answer", "check_compatibility"],
  ["generateMemory", "answer", "generate_sarvolen"],
  ["runBenchmark", "answer", "benchmark_ollama"],
  ["runLocalChat", "answer", "chat_ollama"],
  ["runModelAutopilot", "answer", "benchmark_ollama"],
  ["runAutomaticArena", "answer", "benchmark_ollama"],
  ["runPrivateWorkloadPack", "answer", "benchmark_ollama"],
  ["runRecommendationEngine", "answer", "benchmark_ollama"],
  ["runInstallSafetyPreflight", "answer", "preflight_ollama_install"],
  ["installRecommendedModel", "answer", "install_ollama_model"],
  ["cancelActiveInstall", "answer", "cancel_ollama_install"],
  ["deleteInstalledModel", "answer", "delete_ollama_model"],
  ["installOllamaRuntime", "answer", "install_ollama_runtime"],
  ["installWslRuntime", "answer", "install_wsl_runtime"],
  ["runPrimaryCommand", "browser", "open_external_url"],
  // evidence ledger
  ["renderEvidenceLedgerPanel", "page"],
  ["loadEvidenceLedger", "return"],
  ["appendSelectedEvidence", "return"],
  ["clearEvidenceLedger", "return"],
  // proofs and history
  ["renderVelmoraProofExport", "page"],
  ["exportVelmoraProofBundle", "return"],
  ["verifyVelmoraProofFile", "return"],
  ["refreshVelmoraBenchmarkHistory", "page"],
  ["migrateVelmoraBenchmarkCache", "return"],
  ["archiveVelmoraBenchmarkEntry", "return"],
  ["clearVelmoraBenchmarkHistory", "page"],
  ["invalidateCapabilityPassport", "page"],
  // commons
  ["renderBenchmarkCommonsPanel", "page"],
  ["refreshBenchmarkCommonsStatus", "page"],
  ["prepareBenchmarkCommons", "page"],
  ["submitBenchmarkCommonsNetwork", "page"],
  ["revokeBenchmarkCommonsRemote", "page"],
  ["approveBenchmarkCommons", "return"],
  ["exportBenchmarkCommons", "return"],
  ["revokeBenchmarkCommons", "return"],
  ["rotateBenchmarkCommonsPseudonym", "return"],
  // release, account, history and exports
  ["loadAppBuildInfo", "answer", "get_app_build_info"],
  ["loadDesktopManifest", "answer", "fetch_desktop_manifest"],
  ["loadContentSignals", "answer", "fetch_content_signals"],
  ["loadReleaseMetadata", "browser", "fetch_release_metadata"],
  ["runBetaSelfTest", "answer", "fetch_desktop_manifest"],
  ["openKelvanorUrl", "browser", "open_external_url"],
  ["refreshAuthState", "answer", "get_desktop_auth"],
  ["handleTopAccountClick", "answer", "get_desktop_auth"],
  ["startPairing", "answer", "start_pairing"],
  ["claimPairing", "answer", "claim_pairing"],
  ["disconnectDesktop", "browser", "revoke_desktop_auth"],
  ["disconnectDesktop", "browser", "clear_desktop_auth"],
  ["syncDesktop", "answer", "sync_desktop_with_token"],
  ["syncBenchmarkValue", "answer", "sync_benchmark_with_token"],
  ["createShareReport", "answer", "create_share_report_with_token"],
  ["revokeShareReport", "answer", "revoke_machine_share_with_token"],
  ["deleteSyncedMachine", "answer", "delete_machine_with_token"],
  ["sendFeedback", "answer", "send_feedback_with_token"],
  ["refreshDesktopUpdates", "answer", "fetch_desktop_updates_with_token"],
  ["saveLocalSnapshot", "answer", "save_local_snapshot"],
  ["loadHistory", "answer", "list_local_snapshots"],
  ["deleteLocalHistoryItem", "answer", "delete_local_snapshot"],
  ["clearLocalHistory", "answer", "clear_local_snapshots"],
  ["exportVault", "answer", "export_obsidian_vault"],
  ["openVault", "browser", "open_obsidian_vault"],
  ["queueWindowsRecipeAutosave", "browser", "write_windows_recipe_file"],
  ["queueWindowsRecipeAutosave", "return"],
  ["downloadWindowsRecipeEvidence", "browser", "write_windows_recipe_file"],
  // image readiness, probe and benchmark
  ["assessImageReadiness", "answer", "assess_image_readiness"],
  ["prepareImageInstallHandoff", "answer", "prepare_image_install_handoff"],
  ["launchImageInstallHandoff", "browser", "launch_official_comfyui_handoff"],
  ["probeImageRuntime", "answer", "probe_comfyui_runtime"],
  ["prepareImageBenchmark", "answer", "prepare_comfyui_image_benchmark"],
  ["runImageBenchmark", "answer", "start_comfyui_image_benchmark"],
  ["scheduleImageBenchmarkPoll", "browser", "get_comfyui_image_benchmark"],
  ["scheduleImageBenchmarkPoll", "return"],
  ["pollImageBenchmark", "return"],
  ["cancelPendingImageBenchmark", "browser", "cancel_pending_comfyui_image_benchmark"],
  ["cancelPendingImageBenchmark", "return"],
  // image model library
  ["loadImageModelCatalog", "answer", "get_comfyui_model_catalog"],
  ["inspectImageModelLibrary", "answer", "inspect_comfyui_model_library"],
  ["prepareImageModelInstall", "answer", "prepare_comfyui_model_install"],
  ["startImageModelInstall", "answer", "start_comfyui_model_install"],
  ["scheduleImageModelDownloadPoll", "browser", "get_comfyui_model_download"],
  ["scheduleImageModelDownloadPoll", "return"],
  ["pollImageModelDownload", "return"],
  ["cancelImageModelDownload", "browser", "cancel_comfyui_model_download"],
  ["cancelImageModelDownload", "return"],
  ["removeImageCatalogModel", "browser", "remove_comfyui_catalog_model"],
  ["verifyImageCatalogModel", "answer", "verify_comfyui_catalog_model"],
  ["exportImageWorkflowPack", "answer", "export_comfyui_workflow_pack"],
  // loopback server and action lane
  ["renderLocalCapabilityBridgePanel", "page"],
  ["startLocalCapabilityBridge", "page"],
  ["stopLocalCapabilityBridge", "browser", "stop_local_capability_bridge"],
  ["refreshLocalCapabilityBridgeStatus", "return"],
  ["currentBridgeSummary", "page"],
  ["renderLocalActionLanePanel", "page"],
  ["startLocalActionLane", "page"],
  ["stopLocalActionLane", "browser", "stop_local_action_lane"],
  ["refreshLocalActionLaneStatus", "browser", "get_local_action_lane_status"],
  ["refreshLocalActionLaneStatus", "return"],
  ["approveLocalActionRequest", "page"],
  ["rejectLocalActionRequest", "page"],
  ["executeLocalActionRequest", "page"],
  // workstack, routing and agents
  ["renderBoardObserverPanel", "page"],
  ["renderWorkstackComposerPanel", "page"],
  ["renderWorkstackArenaPanel", "page"],
  ["renderWorkstackHumanReviewPanel", "page"],
  ["observePlankaBoard", "return"],
  ["compileSelectedWorkstack", "return"],
  ["runWorkstackArenaCodexPilot", "return"],
  ["recordWorkstackHumanReview", "return"],
  ["inspectAgentRuntime", "answer", "inspect_agent_runtime"],
  ["renderCapabilityRouterPanel", "page"],
  ["routeWorkstackCapabilities", "return"],
  // Tolvenar
  ["renderTolvenarVaultPanel", "page"],
  ["renderTolvenarPanel", "page"],
  ["loadTolvenarVault", "return"],
  ["sealTolvenarVault", "return"],
  ["clearTolvenarVault", "return"],
  ["compileTolvenarExperiment", "return"],
  ["renderTolvenarSandboxPanel", "page"],
  ["renderTolvenarIsolationPanel", "page"],
  ["renderTolvenarRuntimePanel", "page"],
  ["loadTolvenarSandbox", "return"],
  ["prepareTolvenarSandbox", "return"],
  ["clearTolvenarSandbox", "return"],
  ["probeTolvenarIsolation", "return"],
  ["probeTolvenarRuntime", "return"],
  ["renderTolvenarRunnerPanel", "page"],
  ["renderTolvenarCandidatePanel", "page"],
  ["renderTolvenarFinishReviewPanel", "page"],
  ["runTolvenarReferencePilot", "return"],
  ["runTolvenarOllamaCandidate", "return"],
  ["recordTolvenarFinishReview", "return"],
  ["renderTolvenarStackArena", "page"],
  ["renderTolvenarStackTimer", "page"],
  ["renderTolvenarStackCompass", "page"],
  ["compileTolvenarStackScoreboard", "page"],
  ["compileTolvenarStackPlan", "return"],
  ["exportTolvenarStackStarter", "return"],
  ["evaluateTolvenarStackArtifact", "return"],
  ["compileTolvenarStackCompass", "return"],
];

// Each row's function, from the module that exports it.
const ROW_MODULES = [
  ["account/account-view.js", "openKelvanorUrl refreshAuthState handleTopAccountClick startPairing claimPairing disconnectDesktop"],
  ["account/benchmark-sync-view.js", "syncBenchmarkValue"],
  ["account/feedback-view.js", "sendFeedback"],
  ["account/machines-view.js", "syncDesktop createShareReport revokeShareReport deleteSyncedMachine refreshDesktopUpdates"],
  ["agents/doctor-view.js", "inspectAgentRuntime"],
  ["arena/arena-view.js", "runAutomaticArena"],
  ["autopilot/autopilot-view.js", "runModelAutopilot"],
  ["benchmark/benchmark-view.js", "runBenchmark"],
  ["beta/recipe-view.js", "queueWindowsRecipeAutosave downloadWindowsRecipeEvidence"],
  ["beta/self-test-view.js", "runBetaSelfTest"],
  ["chat/chat-view.js", "runLocalChat"],
  ["commons/commons-view.js", "renderBenchmarkCommonsPanel refreshBenchmarkCommonsStatus prepareBenchmarkCommons submitBenchmarkCommonsNetwork revokeBenchmarkCommonsRemote approveBenchmarkCommons exportBenchmarkCommons revokeBenchmarkCommons rotateBenchmarkCommonsPseudonym"],
  ["evidence/ledger-view.js", "renderEvidenceLedgerPanel loadEvidenceLedger appendSelectedEvidence clearEvidenceLedger"],
  ["history/history-view.js", "refreshVelmoraBenchmarkHistory migrateVelmoraBenchmarkCache archiveVelmoraBenchmarkEntry clearVelmoraBenchmarkHistory"],
  ["image/image-benchmark-view.js", "prepareImageBenchmark runImageBenchmark scheduleImageBenchmarkPoll pollImageBenchmark cancelPendingImageBenchmark"],
  ["image/library-download.js", "startImageModelInstall scheduleImageModelDownloadPoll pollImageModelDownload cancelImageModelDownload"],
  ["image/library-flow.js", "loadImageModelCatalog inspectImageModelLibrary prepareImageModelInstall removeImageCatalogModel verifyImageCatalogModel exportImageWorkflowPack"],
  ["image/probe-view.js", "probeImageRuntime"],
  ["image/readiness-flow.js", "assessImageReadiness prepareImageInstallHandoff launchImageInstallHandoff"],
  ["journey/primary-action-view.js", "runPrimaryCommand"],
  ["lane/lane-view.js", "renderLocalActionLanePanel startLocalActionLane stopLocalActionLane refreshLocalActionLaneStatus approveLocalActionRequest rejectLocalActionRequest executeLocalActionRequest"],
  ["local-exports/vault-view.js", "generateMemory exportVault openVault"],
  ["local-history/local-history-view.js", "saveLocalSnapshot loadHistory deleteLocalHistoryItem clearLocalHistory"],
  ["machine-panel/scan-actions.js", "scanMachine checkCompatibility"],
  ["mcp/bridge-view.js", "renderLocalCapabilityBridgePanel startLocalCapabilityBridge stopLocalCapabilityBridge refreshLocalCapabilityBridgeStatus"],
  ["private-tests/private-workload-view.js", "runPrivateWorkloadPack"],
  ["proof/export-panel-view.js", "renderVelmoraProofExport exportVelmoraProofBundle verifyVelmoraProofFile"],
  ["readiness/passport-live.js", "invalidateCapabilityPassport"],
  ["recommendation/recommendation-view.js", "runRecommendationEngine"],
  ["release/app-metadata-view.js", "loadAppBuildInfo loadDesktopManifest loadContentSignals"],
  ["release/release-view.js", "loadReleaseMetadata"],
  ["router/router-view.js", "renderCapabilityRouterPanel routeWorkstackCapabilities"],
  ["runtime/install-flow.js", "runInstallSafetyPreflight installRecommendedModel cancelActiveInstall"],
  ["runtime/model-removal.js", "deleteInstalledModel"],
  ["runtime/runtime-install.js", "installOllamaRuntime installWslRuntime"],
  ["tolvenar/candidate-view.js", "renderTolvenarCandidatePanel runTolvenarOllamaCandidate"],
  ["tolvenar/experiment-view.js", "renderTolvenarPanel compileTolvenarExperiment"],
  ["tolvenar/finish-review-view.js", "renderTolvenarFinishReviewPanel recordTolvenarFinishReview"],
  ["tolvenar/isolation-view.js", "renderTolvenarIsolationPanel probeTolvenarIsolation"],
  ["tolvenar/runner-view.js", "renderTolvenarRunnerPanel runTolvenarReferencePilot"],
  ["tolvenar/runtime-view.js", "renderTolvenarRuntimePanel probeTolvenarRuntime"],
  ["tolvenar/sandbox-view.js", "renderTolvenarSandboxPanel loadTolvenarSandbox prepareTolvenarSandbox clearTolvenarSandbox"],
  ["tolvenar/stack-arena-view.js", "renderTolvenarStackArena compileTolvenarStackPlan exportTolvenarStackStarter"],
  ["tolvenar/stack-results-view.js", "renderTolvenarStackCompass compileTolvenarStackCompass"],
  ["tolvenar/stack-runs-view.js", "renderTolvenarStackTimer"],
  ["tolvenar/stack-track-actions.js", "compileTolvenarStackScoreboard evaluateTolvenarStackArtifact"],
  ["tolvenar/vault-view.js", "renderTolvenarVaultPanel loadTolvenarVault sealTolvenarVault clearTolvenarVault"],
  ["workstack/arena-view.js", "renderWorkstackArenaPanel runWorkstackArenaCodexPilot"],
  ["workstack/board-observer-view.js", "renderBoardObserverPanel observePlankaBoard"],
  ["workstack/composer-view.js", "renderWorkstackComposerPanel compileSelectedWorkstack"],
  ["workstack/review-view.js", "renderWorkstackHumanReviewPanel recordWorkstackHumanReview"],
  ["mcp/bridge-summary.js", "currentBridgeSummary"],
];
const PAGE_FUNCTIONS = {};
for (const [path, names] of ROW_MODULES) {
  const module = await import(`../../src/app/${path}`);
  for (const name of names.split(" ")) PAGE_FUNCTIONS[name] = module[name];
}
const pageFunction = (name) => (Object.hasOwn(PAGE_FUNCTIONS, name) ? PAGE_FUNCTIONS[name] : undefined);

const label = ([fn, form, command]) => `${fn} (${form}${command ? ` ${command}` : ""})`;

// Everything a page function could change without a document: the store's
// slices, the image panel's values and the panels' run flags and failures.
function pageImage() {
  const slices = Object.fromEntries(pageStore.names().map((name) => [name, pageStore.slice(name).get()]));
  // The poll timers are the polls' own business, checked below.
  const { benchmarkPollTimer: _benchmark, downloadPollTimer: _download, ...image } = imageValues;
  return inspect({ slices, image, panels: panelStatuses() }, { depth: Infinity, sorted: true, getters: true });
}

describe("demo rows", () => {
  test("every row names a page function", () => {
    const missing = ROWS.filter(([fn]) => typeof pageFunction(fn) !== "function").map(label);
    assert.deepEqual(missing, [], `not a page function: ${missing.join(", ")}`);
  });

  test("a command replaced by a fixture is answered by the demo table; one the browser replaces or refuses is not", () => {
    for (const row of ROWS.filter(([, form]) => form === "answer" || form === "browser")) {
      const [, form, command] = row;
      assert.equal(typeof DEMO_COMMANDS[command] === "function", form === "answer", label(row));
    }
  });

  test("the loopback server's summary outside the window reads unsupported and not running", () => {
    const summary = pageFunction("currentBridgeSummary")();
    assert.deepEqual([summary.supported, summary.running], [false, false]);
  });

  test("a function that only returns calls no command and changes no page state", async () => {
    // Pending polls of a transfer and of an image benchmark, which a
    // returning poll must not leave queued either.
    let fired = 0;
    for (const [fn, form] of ROWS) {
      if (form !== "return") continue;
      imageValues.benchmarkPollTimer = setTimeout(() => fired++, 5);
      imageValues.downloadPollTimer = setTimeout(() => fired++, 5);
      const pollsBefore = [imageValues.benchmarkPollTimer, imageValues.downloadPollTimer];
      const before = pageImage();
      asked.length = 0;
      await pageFunction(fn)();
      assert.deepEqual(asked, [], `${fn} asked the backend`);
      assert.equal(pageImage(), before, `${fn} changed the page state`);
      if (/Poll/.test(fn)) {
        const polls = [imageValues.benchmarkPollTimer, imageValues.downloadPollTimer];
        assert.ok(polls.some((timer, index) => timer === 0 && pollsBefore[index] !== 0), `${fn} left its pending poll queued`);
      }
      clearTimeout(imageValues.benchmarkPollTimer);
      clearTimeout(imageValues.downloadPollTimer);
      imageValues.benchmarkPollTimer = 0;
      imageValues.downloadPollTimer = 0;
    }
    await new Promise((resolve) => {
      setTimeout(resolve, 20);
    });
    assert.equal(fired, 0, "a poll cleared by a returning function still fired");
  });
});
