// @ts-check
// The page's start-up: restore the stored interface state, draw every panel
// once, install the automation hook, then start (never await) the loads that
// fill the panels. Inside the shell it also keeps the two loopback servers'
// status fresh and stops them when the page goes away.
import { pageStore } from "./page-store.js";
import { backend } from "./shell/backend.js";
import { callFeature, callFeatureLogged, featureFunction } from "./feature-functions.js";
import { setStatus, installPanelStatusObserver } from "./shell/status.js";
import { restoreWorkspaceSectionState, restoreWorkspaceTab } from "./shell/navigation.js";
import { installTestHarness } from "./automation/test-hook.js";
import { listenForPageDownloads } from "./shell/download.js";
import { readTolvenarStackRuns } from "./tolvenar/tolvenar-slices.js";

export const DEMO_WARNING =
  "Mode navigateur démo: ouvrez l'application desktop Kelvanor Local Tarvelo pour scanner ce PC.";
export const BRIDGE_POLL_MS = 15_000;
export const LANE_POLL_MS = 2_000;
export const DEFAULT_STACK_PRESET = "kimi-grok-claude-grok";

export const FIRST_RENDERS = Object.freeze([
  "renderBenchmarkHistory",
  "applyMakerSiteLinks",
  "renderVelmoraBenchmarkHistory",
  "renderBenchmarkCommonsPanel",
  "renderBenchmarkModelOptions",
  "renderBenchmarkPreflight",
  "renderModelAutopilot",
  "renderFlightRecorder",
  "renderPrivateMachineComparison",
  "renderAgentRuntimeDoctor",
  "renderPromptLibrary",
  "renderChatHistory",
  "renderPrivateWorkloadPanel",
  "renderArenaPanel",
  "renderLocalCapabilityBridgePanel",
  "renderLocalActionLanePanel",
  "renderBoardObserverPanel",
  "renderWorkstackComposerPanel",
  "renderCapabilityRouterPanel",
  "renderTolvenarVaultPanel",
  "renderTolvenarPanel",
  "renderTolvenarSandboxPanel",
  "renderTolvenarIsolationPanel",
  "renderTolvenarRuntimePanel",
  "renderTolvenarRunnerPanel",
  "renderTolvenarCandidatePanel",
  "renderTolvenarStackArena",
  "renderWorkstackArenaPanel",
  "renderEvidenceLedgerPanel",
  "renderPreparePanel",
  "renderImageReadinessPanel",
  "renderImageRuntimeProbe",
  "renderImageBenchmark",
  "renderImageModelLibrary",
  "renderReadinessPanel",
  // The machine tab's panels say before a scan what the scan will bring,
  // with their selects filled, instead of standing empty.
  "renderFieldTestPanel",
  "renderUpgradeImpact",
  "renderPrimaryAction",
]);

// Starts a load without waiting for it; its failure is the load's own
// business (it reports in its panel), never the start-up's.
function start(name, ...args) {
  const fn = featureFunction(name);
  if (!fn) return;
  try {
    Promise.resolve(fn(...args)).catch(() => {});
  } catch {
    // A load that throws at once must not stop the rest of the sequence.
  }
}

// A status poll: a tick does nothing while the page believes the server
// stopped, or while the previous refresh has not answered yet, so a slow
// backend never piles up refresh calls.
export function installStatusPoll(field, name, intervalMs) {
  let inFlight = false;
  return setInterval(() => {
    const refresh = featureFunction(name);
    if (inFlight || !pageStore.slice(field).get() || !refresh) return;
    inFlight = true;
    let pending;
    try {
      pending = refresh(true);
    } catch {
      inFlight = false;
      return;
    }
    Promise.resolve(pending)
      .catch(() => {})
      .finally(() => {
        inFlight = false;
      });
  }, intervalMs);
}

function stopServersOnUnload() {
  callFeature("stopTolvenarStackTimerLoop");
  callFeature("clearImageModelDownloadPolling");
  // Unload goes on whatever the shell answers.
  for (const command of ["stop_local_capability_bridge", "stop_local_action_lane"]) backend.call(command).catch(() => {});
}

export function startPage() {
  if (backend.isDemo) setStatus(DEMO_WARNING, "warn");
  restoreWorkspaceSectionState();
  restoreWorkspaceTab();
  callFeatureLogged("restoreTolvenarStackRuns");
  callFeatureLogged("restoreTolvenarFinishReviews");
  callFeatureLogged("applyTolvenarStackPreset", DEFAULT_STACK_PRESET, true);
  installPanelStatusObserver();
  start("loadHistory");
  for (const name of FIRST_RENDERS) callFeatureLogged(name);
  installTestHarness();
  start("refreshAuthState");
  if (!backend.isDemo) {
    // The window saves the page's downloads itself and says where each went.
    listenForPageDownloads();
    start("loadImageModelCatalog", { silent: true });
    start("loadTolvenarVault", true);
    start("loadTolvenarSandbox", true);
    start("loadEvidenceLedger", true);
    start("refreshLocalCapabilityBridgeStatus", true);
    start("refreshLocalActionLaneStatus", true);
    start("refreshBenchmarkCommonsStatus", true);
    start("refreshVelmoraBenchmarkHistory", { migrateCache: true });
    if (readTolvenarStackRuns().length > 0) start("compileTolvenarStackScoreboard");
    installStatusPoll("localCapabilityBridge", "refreshLocalCapabilityBridgeStatus", BRIDGE_POLL_MS);
    installStatusPoll("localActionLane", "refreshLocalActionLaneStatus", LANE_POLL_MS);
    window.addEventListener("beforeunload", stopServersOnUnload);
  } else {
    start("loadImageModelCatalog", { silent: true });
  }
  // Build identity, desktop manifest, content signals, catalogue, release.
  start("initializeAppMetadata");
}
