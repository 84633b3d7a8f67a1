// @ts-check
// The tolvenar feature's controls, bound by the feature once the page is composed.
import { bindControls, EVENT, VALUE } from "../shell/controls.js";
import { clearTolvenar, compileTolvenarExperiment, copyTolvenarJson, copyTolvenarProtocol } from "./experiment-view.js";
import { clearTolvenarVault, loadTolvenarVault, sealTolvenarVault } from "./vault-view.js";
import { editTolvenarStackStage, resetTolvenarCandidate, resetTolvenarExperiment, resetTolvenarFinishReviewError, resetTolvenarFinishReviewRun, resetTolvenarStackPlan, selectTolvenarStackTask } from "./input-resets.js";
import { clearTolvenarSandbox, loadTolvenarSandbox, prepareTolvenarSandbox } from "./sandbox-view.js";
import { probeTolvenarIsolation } from "./isolation-view.js";
import { copyTolvenarRuntimeCommand, probeTolvenarRuntime } from "./runtime-view.js";
import { runTolvenarReferencePilot } from "./runner-view.js";
import { runTolvenarOllamaCandidate } from "./candidate-view.js";
import { copyTolvenarFinishReview, recordTolvenarFinishReview } from "./finish-review-view.js";
import { applyTolvenarStackPreset, compileTolvenarStackPlan, copyTolvenarStackBrief, exportTolvenarStackStarter, markTolvenarStackCostFields } from "./stack-arena-view.js";
import { renderTolvenarStackTimer, resetTolvenarStackTimer, startTolvenarStackTimer, stopTolvenarStackTimer } from "./stack-runs-view.js";
import { clearTolvenarStackRuns, evaluateTolvenarStackArtifact } from "./stack-track-actions.js";
import { compileTolvenarStackCompass, copyTolvenarStackCompass, copyTolvenarStackRun, copyTolvenarStackScoreboard } from "./stack-results-view.js";
import { followRoutingStackDefaults, provideExperimentViewNeighbours, renderTolvenarPanel } from "./experiment-view.js";
import { provideCandidateViewNeighbours, renderTolvenarCandidatePanel } from "./candidate-view.js";

// The finish review's grades and acknowledgements: a change drops its failure.
const FINISH_REVIEW_FIELDS = [
  "tolvenarFinishVisualCoherence",
  "tolvenarFinishInteractionClarity",
  "tolvenarFinishDesktop",
  "tolvenarFinishMobile",
  "tolvenarFinishResponsiveness",
  "tolvenarFinishArtifactAck",
  "tolvenarFinishLimitsAck",
  "tolvenarFinishScoreAck",
];

// What the owner notes of a stack run: the stopwatch card redraws as they type.
const STACK_OBSERVATION_FIELDS = [
  "tolvenarStackInterventions",
  "tolvenarStackManualEdits",
  "tolvenarStackPermissionClicks",
  "tolvenarStackQuotaUnit",
  "tolvenarStackQuotaBefore",
  "tolvenarStackQuotaAfter",
  "tolvenarStackApiCost",
  "tolvenarStackEnergyWh",
  "tolvenarStackEnergyRate",
  "tolvenarStackArtifactConsent",
];

/** @type {import("../shell/controls.js").ControlRow[]} */
export const TOLVENAR_CONTROLS = [
  [["compileTolvenarBtn"], "click", compileTolvenarExperiment],
  [["copyTolvenarJsonBtn"], "click", copyTolvenarJson],
  [["copyTolvenarProtocolBtn"], "click", copyTolvenarProtocol],
  [["clearTolvenarBtn"], "click", [clearTolvenar, false]],
  [["sealTolvenarVaultBtn"], "click", sealTolvenarVault],
  [["refreshTolvenarVaultBtn"], "click", [loadTolvenarVault, false]],
  [["clearTolvenarVaultBtn"], "click", clearTolvenarVault],
  [["tolvenarBenchmark", "tolvenarClaimLevel", "tolvenarSeedCount", "tolvenarStacks", "tolvenarCandidateModel"], "change", [resetTolvenarExperiment, EVENT]],
  [["prepareTolvenarSandboxBtn"], "click", prepareTolvenarSandbox],
  [["refreshTolvenarSandboxBtn"], "click", [loadTolvenarSandbox, false]],
  [["clearTolvenarSandboxBtn"], "click", clearTolvenarSandbox],
  [["probeTolvenarIsolationBtn"], "click", probeTolvenarIsolation],
  [["probeTolvenarRuntimeBtn"], "click", probeTolvenarRuntime],
  [["copyTolvenarRuntimeCommandBtn"], "click", copyTolvenarRuntimeCommand],
  [["runTolvenarPilotBtn"], "click", runTolvenarReferencePilot],
  [["runTolvenarCandidateBtn"], "click", runTolvenarOllamaCandidate],
  [["tolvenarCandidateDuration"], "change", resetTolvenarCandidate],
  [["recordTolvenarFinishReviewBtn"], "click", recordTolvenarFinishReview],
  [["copyTolvenarFinishReviewBtn"], "click", copyTolvenarFinishReview],
  [["tolvenarFinishReviewRun"], "change", resetTolvenarFinishReviewRun],
  [FINISH_REVIEW_FIELDS, "change", resetTolvenarFinishReviewError],
  [["tolvenarStackTask"], "change", selectTolvenarStackTask],
  [["tolvenarStackPreset"], "change", [applyTolvenarStackPreset, VALUE]],
  [["tolvenarStackLabel", "tolvenarStackTargetRuns", "tolvenarStackMonthlyCost", "tolvenarStackHardwareCost"], "change", resetTolvenarStackPlan],
  [["tolvenarStackMonthlyCost", "tolvenarStackHardwareCost"], "input", markTolvenarStackCostFields],
  [["tolvenarStackStages"], "change", [editTolvenarStackStage, EVENT]],
  [["compileTolvenarStackBtn"], "click", compileTolvenarStackPlan],
  [["exportTolvenarStackBtn"], "click", exportTolvenarStackStarter],
  [["copyTolvenarStackBriefBtn"], "click", copyTolvenarStackBrief],
  [["startTolvenarStackTimerBtn"], "click", startTolvenarStackTimer],
  [["stopTolvenarStackTimerBtn"], "click", stopTolvenarStackTimer],
  [["resetTolvenarStackTimerBtn"], "click", resetTolvenarStackTimer],
  [STACK_OBSERVATION_FIELDS, "input", renderTolvenarStackTimer],
  [STACK_OBSERVATION_FIELDS, "change", renderTolvenarStackTimer],
  [["evaluateTolvenarStackBtn"], "click", evaluateTolvenarStackArtifact],
  [["copyTolvenarStackRunBtn"], "click", copyTolvenarStackRun],
  [["copyTolvenarStackScoreboardBtn"], "click", copyTolvenarStackScoreboard],
  [["compileTolvenarStackCompassBtn"], "click", compileTolvenarStackCompass],
  [["copyTolvenarStackCompassBtn"], "click", copyTolvenarStackCompass],
  [["clearTolvenarStackRunsBtn"], "click", clearTolvenarStackRuns],
];

/** @param {Record<string, any>} handed what the composition hands this feature (hand-ins.js) */
export function mountTolvenar(handed) {
  bindControls(TOLVENAR_CONTROLS);
  provideExperimentViewNeighbours(handed.experimentView);
  provideCandidateViewNeighbours(handed.candidateView);
  // The experiment compiles from the accepted routing; a new routing changes
  // the models the candidate's select offers and the default stacks ticked.
  handed.watchCapabilityRouter(followRoutingStackDefaults);
  handed.watchCapabilityRouter(renderTolvenarPanel);
  handed.watchCapabilityRouter(renderTolvenarCandidatePanel);
}
