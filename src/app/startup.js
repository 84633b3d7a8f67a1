// @ts-check
// The page's start-up: restore the stored interface state, draw every panel
// once, install the automation hook, then start (never await) the loads that
// fill the panels. Inside the shell it also keeps the two loopback servers'
// status fresh and stops them when the page goes away. It calls its steps by
// name from the table the composition hands it (start-steps.js): a name the
// table does not hold is skipped, so a panel not in this build starts nothing.
import { pageStore } from "./page-store.js";
import { backend } from "./shell/backend.js";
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

/** @typedef {Readonly<Record<string, (...args: any[]) => unknown>>} StartSteps */

// Calls a step where its failure must not stop the sequence: a throw is
// reported on the console and swallowed.
function runLogged(steps, name, ...args) {
  const fn = steps[name];
  if (!fn) return undefined;
  try {
    return fn(...args);
  } catch (error) {
    console.error(error);
    return undefined;
  }
}

// Starts a load without waiting for it; its failure is the load's own
// business (it reports in its panel), never the start-up's.
function start(steps, name, ...args) {
  const fn = steps[name];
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
/** @param {StartSteps} steps */
export function installStatusPoll(steps, field, name, intervalMs) {
  let inFlight = false;
  return setInterval(() => {
    const refresh = steps[name];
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

function stopServersOnUnload(steps) {
  steps.stopTolvenarStackTimerLoop?.();
  steps.clearImageModelDownloadPolling?.();
  // Unload goes on whatever the shell answers.
  for (const command of ["stop_local_capability_bridge", "stop_local_action_lane"]) backend.call(command).catch(() => {});
}

/** @param {StartSteps} steps */
export function startPage(steps) {
  if (backend.isDemo) setStatus(DEMO_WARNING, "warn");
  restoreWorkspaceSectionState();
  restoreWorkspaceTab();
  runLogged(steps, "restoreTolvenarStackRuns");
  runLogged(steps, "restoreTolvenarFinishReviews");
  runLogged(steps, "applyTolvenarStackPreset", DEFAULT_STACK_PRESET, true);
  runLogged(steps, "restoreTolvenarStackArrangement");
  installPanelStatusObserver();
  start(steps, "loadHistory");
  for (const name of FIRST_RENDERS) runLogged(steps, name);
  installTestHarness();
  start(steps, "refreshAuthState");
  if (!backend.isDemo) {
    // The window saves the page's downloads itself and says where each went.
    listenForPageDownloads();
    start(steps, "loadImageModelCatalog", { silent: true });
    // What the user made before the last restart comes back first.
    start(steps, "resumeKeptJourney");
    start(steps, "loadTolvenarVault", true);
    start(steps, "loadTolvenarSandbox", true);
    start(steps, "loadEvidenceLedger", true);
    start(steps, "refreshLocalCapabilityBridgeStatus", true);
    start(steps, "refreshLocalActionLaneStatus", true);
    start(steps, "refreshBenchmarkCommonsStatus", true);
    start(steps, "refreshVelmoraBenchmarkHistory", { migrateCache: true });
    if (readTolvenarStackRuns().length > 0) start(steps, "compileTolvenarStackScoreboard");
    installStatusPoll(steps, "localCapabilityBridge", "refreshLocalCapabilityBridgeStatus", BRIDGE_POLL_MS);
    installStatusPoll(steps, "localActionLane", "refreshLocalActionLaneStatus", LANE_POLL_MS);
    window.addEventListener("beforeunload", () => stopServersOnUnload(steps));
  } else {
    start(steps, "loadImageModelCatalog", { silent: true });
  }
  // Build identity, desktop manifest, content signals, catalogue, release.
  start(steps, "initializeAppMetadata");
}
