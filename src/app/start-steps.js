// @ts-check
// The functions the start-up sequence calls, each under the name start-up
// knows it by: the loads that fill the panels, their first drawings and the
// stops on unload. Composed here so that start-up imports no feature and its
// tests can hand it recorders instead.
import { applyMakerSiteLinks, refreshAuthState } from "./account/account-view.js";
import { renderAgentRuntimeDoctor } from "./agents/doctor-view.js";
import { renderArenaPanel } from "./arena/arena-view.js";
import { renderModelAutopilot } from "./autopilot/autopilot-view.js";
import { renderBenchmarkHistory } from "./benchmark/benchmark-history-view.js";
import { renderBenchmarkModelOptions, renderBenchmarkPreflight } from "./benchmark/preflight-view.js";
import { renderChatHistory } from "./chat/chat-view.js";
import { refreshBenchmarkCommonsStatus, renderBenchmarkCommonsPanel } from "./commons/commons-view.js";
import { loadEvidenceLedger, renderEvidenceLedgerPanel } from "./evidence/ledger-view.js";
import { renderFieldTestPanel } from "./field-test/field-test-view.js";
import { renderFlightRecorder } from "./flight-recorder/flight-recorder-view.js";
import { refreshVelmoraBenchmarkHistory, renderVelmoraBenchmarkHistory } from "./history/history-view.js";
import { renderImageBenchmark } from "./image/image-benchmark-view.js";
import { loadImageModelCatalog } from "./image/library-flow.js";
import { clearImageModelDownloadPolling, renderImageModelLibrary } from "./image/library-view.js";
import { renderImageRuntimeProbe } from "./image/probe-view.js";
import { renderImageReadinessPanel } from "./image/readiness-view.js";
import { resumeKeptJourney } from "./journey/kept-journey.js";
import { renderPreparePanel } from "./journey/prepare-view.js";
import { refreshLocalActionLaneStatus, renderLocalActionLanePanel } from "./lane/lane-view.js";
import { loadHistory } from "./local-history/local-history-view.js";
import { renderPrimaryAction } from "./machine-panel/render-pass.js";
import { refreshLocalCapabilityBridgeStatus, renderLocalCapabilityBridgePanel } from "./mcp/bridge-view.js";
import { renderPromptLibrary } from "./nivalune/prompt-library-view.js";
import { renderPrivateWorkloadPanel } from "./private-tests/private-workload-view.js";
import { renderPrivateMachineComparison } from "./proof/comparison-view.js";
import { renderReadinessPanel } from "./readiness/panel-view.js";
import { initializeAppMetadata } from "./release/app-metadata-view.js";
import { renderCapabilityRouterPanel } from "./router/router-view.js";
import { renderTolvenarCandidatePanel } from "./tolvenar/candidate-view.js";
import { renderTolvenarPanel } from "./tolvenar/experiment-view.js";
import { restoreTolvenarFinishReviews } from "./tolvenar/finish-review-view.js";
import { renderTolvenarIsolationPanel } from "./tolvenar/isolation-view.js";
import { renderTolvenarRunnerPanel } from "./tolvenar/runner-view.js";
import { renderTolvenarRuntimePanel } from "./tolvenar/runtime-view.js";
import { loadTolvenarSandbox, renderTolvenarSandboxPanel } from "./tolvenar/sandbox-view.js";
import { applyTolvenarStackPreset, renderTolvenarStackArena, restoreTolvenarStackArrangement } from "./tolvenar/stack-arena-view.js";
import { restoreTolvenarStackRuns, stopTolvenarStackTimerLoop } from "./tolvenar/stack-runs-view.js";
import { compileTolvenarStackScoreboard } from "./tolvenar/stack-track-actions.js";
import { loadTolvenarVault, renderTolvenarVaultPanel } from "./tolvenar/vault-view.js";
import { renderUpgradeImpact } from "./twin/twin-view.js";
import { renderWorkstackArenaPanel } from "./workstack/arena-view.js";
import { renderBoardObserverPanel } from "./workstack/board-observer-view.js";
import { renderWorkstackComposerPanel } from "./workstack/composer-view.js";

/** @type {Readonly<Record<string, (...args: any[]) => unknown>>} */
export const START_STEPS = Object.freeze({
  restoreTolvenarStackRuns,
  restoreTolvenarFinishReviews,
  applyTolvenarStackPreset,
  restoreTolvenarStackArrangement,
  loadHistory,
  renderBenchmarkHistory,
  applyMakerSiteLinks,
  renderVelmoraBenchmarkHistory,
  renderBenchmarkCommonsPanel,
  renderBenchmarkModelOptions,
  renderBenchmarkPreflight,
  renderModelAutopilot,
  renderFlightRecorder,
  renderPrivateMachineComparison,
  renderAgentRuntimeDoctor,
  renderPromptLibrary,
  renderChatHistory,
  renderPrivateWorkloadPanel,
  renderArenaPanel,
  renderLocalCapabilityBridgePanel,
  renderLocalActionLanePanel,
  renderBoardObserverPanel,
  renderWorkstackComposerPanel,
  renderCapabilityRouterPanel,
  renderTolvenarVaultPanel,
  renderTolvenarPanel,
  renderTolvenarSandboxPanel,
  renderTolvenarIsolationPanel,
  renderTolvenarRuntimePanel,
  renderTolvenarRunnerPanel,
  renderTolvenarCandidatePanel,
  renderTolvenarStackArena,
  renderWorkstackArenaPanel,
  renderEvidenceLedgerPanel,
  renderPreparePanel,
  renderImageReadinessPanel,
  renderImageRuntimeProbe,
  renderImageBenchmark,
  renderImageModelLibrary,
  renderReadinessPanel,
  renderFieldTestPanel,
  renderUpgradeImpact,
  renderPrimaryAction,
  refreshAuthState,
  loadImageModelCatalog,
  loadTolvenarVault,
  loadTolvenarSandbox,
  loadEvidenceLedger,
  resumeKeptJourney,
  refreshLocalCapabilityBridgeStatus,
  refreshLocalActionLaneStatus,
  refreshBenchmarkCommonsStatus,
  refreshVelmoraBenchmarkHistory,
  compileTolvenarStackScoreboard,
  initializeAppMetadata,
  stopTolvenarStackTimerLoop,
  clearImageModelDownloadPolling,
});
